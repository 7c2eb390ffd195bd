#pragma once
// The process-wide list of session components. The first session added is
// the default one, made when the list is first asked for. The list knows
// sessions as links; the session component's module, as it starts, tells
// the list how the default session is made.
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "engine/dataset/DbSessionLink.h"

namespace orrisel::engine {

class TDbSessionList {
public:
    TDbSessionList() = default;
    ~TDbSessionList();
    TDbSessionList(const TDbSessionList&) = delete;
    TDbSessionList& operator=(const TDbSessionList&) = delete;

    // An empty name gives the default session; else the first session of
    // that name, letter case aside; nullptr when none.
    TDbSessionLink* FindSession(std::string_view name) const;
    // As FindSession; "Session name %s is not valid." when none.
    TDbSessionLink& GetSession(std::string_view name) const;
    TDbSessionLink* DefaultSession() const { return sessions_.empty() ? nullptr : sessions_.front(); }
    int Count() const { return static_cast<int>(sessions_.size()); }
    TDbSessionLink* Sessions(int index) const { return sessions_.at(static_cast<std::size_t>(index)); }

    // Serialises activation, private directories, passwords, database
    // connection and automatic numbering.
    std::recursive_mutex& Lock() { return lock_; }
    // The lowest free automatic session number, marked used.
    int TakeAutoNumber();
    void ReleaseAutoNumber(int number);

    // Session components register themselves.
    void Add(TDbSessionLink* session);
    void Remove(TDbSessionLink* session);

    // The list of the process (without making the default session).
    static TDbSessionList& Instance();
    // Makes the default session once, kept until the list ends; nothing
    // before a maker is set.
    void EnsureDefaultSession();
    using TDefaultSessionMaker = std::unique_ptr<TDbSessionLink> (*)();
    static void SetDefaultSessionMaker(TDefaultSessionMaker make) { makeDefault_ = make; }

private:
    std::vector<TDbSessionLink*> sessions_;
    std::vector<bool> autoNumbers_;
    std::recursive_mutex lock_;
    std::unique_ptr<TDbSessionLink> default_;
    bool defaultMade_ = false;
    static inline TDefaultSessionMaker makeDefault_ = nullptr;
};

// The process's session list, with its default session.
TDbSessionList& Sessions();

}  // namespace orrisel::engine
