#pragma once
// The process-wide list of session components. The first session added is
// the default one, named "Default", made when the list is first asked for.
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace orrisel::engine {

class TDbSession;

class TDbSessionList {
public:
    TDbSessionList() = default;
    ~TDbSessionList();
    TDbSessionList(const TDbSessionList&) = delete;
    TDbSessionList& operator=(const TDbSessionList&) = delete;

    // An empty name gives the default session; else the first session of
    // that name, letter case aside; nullptr when none.
    TDbSession* FindSession(std::string_view name) const;
    // As FindSession; "Session name %s is not valid." when none.
    TDbSession& GetSession(std::string_view name) const;
    TDbSession* DefaultSession() const { return sessions_.empty() ? nullptr : sessions_.front(); }
    int Count() const { return static_cast<int>(sessions_.size()); }
    TDbSession* Sessions(int index) const { return sessions_.at(static_cast<std::size_t>(index)); }

    // Serialises activation, private directories, passwords, database
    // connection and automatic numbering.
    std::recursive_mutex& Lock() { return lock_; }
    // The lowest free automatic session number, marked used.
    int TakeAutoNumber();
    void ReleaseAutoNumber(int number);

    // Session components register themselves.
    void Add(TDbSession* session);
    void Remove(TDbSession* session);

    // The list of the process (without making the default session).
    static TDbSessionList& Instance();
    // Makes the default session once.
    void EnsureDefaultSession();

private:
    std::vector<TDbSession*> sessions_;
    std::vector<bool> autoNumbers_;
    std::recursive_mutex lock_;
    std::unique_ptr<TDbSession> default_;
    bool defaultMade_ = false;
};

// The process's session list, with its default session.
TDbSessionList& Sessions();
// The default session.
TDbSession& Session();

}  // namespace orrisel::engine
