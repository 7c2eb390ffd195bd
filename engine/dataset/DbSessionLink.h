#pragma once
// A session component as the session list and its databases reach it: its
// name, its lock, and the databases registered with it. The session
// component implements it; the list and the database include only this, so
// neither depends on the component that opens and frees databases.
#include <string>

namespace orrisel::engine {

class TDbDatabase;

class TDbSessionLink {
public:
    enum class TDatabaseEvent { Open, Close, Add, Remove };

    virtual ~TDbSessionLink() = default;

    virtual const std::string& SessionName() const = 0;
    virtual bool IsDefault() const = 0;
    virtual bool AutoSessionName() const = 0;
    virtual void SetActive(bool value) = 0;
    // Takes the session-list lock and makes this session current,
    // activating it when inactive; re-entrant for the session.
    virtual void Lock() = 0;
    virtual void Unlock() = 0;

    virtual int DatabaseCount() const = 0;
    virtual TDbDatabase* Databases(int index) const = 0;

protected:
    // A database joins or leaves the session's list and reports opening and
    // closing; only a database does.
    friend class TDbDatabase;
    virtual void AddDatabase(TDbDatabase* database) = 0;
    virtual void RemoveDatabase(TDbDatabase* database) = 0;
    virtual void DatabaseNotify(TDatabaseEvent event, TDbDatabase& database) = 0;
};

// Holds a session's lock for a scope.
class TDbSessionLock {
public:
    explicit TDbSessionLock(TDbSessionLink& session) : session_(session) { session_.Lock(); }
    ~TDbSessionLock() { session_.Unlock(); }
    TDbSessionLock(const TDbSessionLock&) = delete;
    TDbSessionLock& operator=(const TDbSessionLock&) = delete;

private:
    TDbSessionLink& session_;
};

}  // namespace orrisel::engine
