#pragma once
// The session component: owns one engine session and the databases opened
// through it, and makes its engine session current before engine calls.
// The session list and the databases reach it as a TDbSessionLink.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "engine/dataset/ComponentMessages.h"
#include "engine/dataset/DbSessionLink.h"
#include "platform/data/Component.h"

namespace orrisel::engine {

class TFileSession;

// What automatic session naming needs of a dataset component of the same
// owner: it names its session.
class TDbSessionClient {
public:
    virtual ~TDbSessionClient() = default;
    virtual const std::string& SessionName() const = 0;
    virtual void SetSessionName(const std::string& name) = 0;
};

class TDbSession : public data::TComponent, public TDbSessionLink {
public:
    using TNotifyEvent = std::function<void(TDbSession& sender)>;
    using TDbPasswordEvent = std::function<void(TDbSession& sender, bool& continueOpen)>;
    using TDatabaseNotify = std::function<void(TDatabaseEvent event, TDbDatabase& database)>;

    explicit TDbSession(data::TComponent* owner);
    ~TDbSession() override;

    std::string EngineVersion() const { return kEngineVersion; }
    void SetEngineVersion(const std::string&) {}

    bool Active() const { return engineSession_ != nullptr; }
    void SetActive(bool value) override;
    bool AutoSessionName() const override { return autoSessionName_; }
    void SetAutoSessionName(bool value);
    bool KeepConnections() const { return keepConnections_; }
    void SetKeepConnections(bool value) { keepConnections_ = value; }
    const std::string& SessionName() const override { return sessionName_; }
    void SetSessionName(const std::string& name);
    // Expanded to a full path; the engine session's own while active.
    std::string PrivateDir();
    void SetPrivateDir(const std::string& directory);
    bool IsDefault() const override { return isDefault_; }
    // Renaming the component renames an automatically named session.
    void SetName(const std::string& name) override;

    // After the component was loaded: names handed out, a streamed Active
    // applied.
    void Loaded();

    // Takes the session-list lock (re-entrant for this session) and makes
    // this session current, activating it when inactive.
    void Lock() override;
    void Unlock() override;

    void AddPassword(const std::string& password);
    void RemovePassword(const std::string& password);
    void RemoveAllPasswords();
    // The engine's question for a missing table password: true when a
    // password was supplied and the table should try again. Without an
    // OnPassword handler the password dialog asks.
    bool GetPassword();
    // How the password dialog is shown (DbPasswordDialog installs it with
    // its prompt): true when it was closed with OK. None: Cancel.
    using TShowPasswordDialog = bool (*)(TDbSession& session);
    static void SetPasswordDialog(TShowPasswordDialog show);

    TDbDatabase& OpenDatabase(const std::string& name, data::TComponent* owner);
    void CloseDatabase(TDbDatabase& database);
    int DatabaseCount() const override { return static_cast<int>(databases_.size()); }
    TDbDatabase* Databases(int index) const override { return databases_.at(static_cast<std::size_t>(index)); }
    TDbDatabase* FindDatabase(std::string_view name) const;

    // The engine session while active, else nullptr.
    TFileSession* EngineSession() const { return engineSession_; }

    TNotifyEvent OnStartup;
    TDbPasswordEvent OnPassword;
    TDatabaseNotify OnDatabaseNotify;

protected:
    void Notification(data::TComponent* component, data::TOperation operation) override;

private:
    void AddDatabase(TDbDatabase* database) override;
    void RemoveDatabase(TDbDatabase* database) override;
    void DatabaseNotify(TDatabaseEvent event, TDbDatabase& database) override;
    void Activate();
    void Deactivate();
    void ApplyAutoName();
    void HandNameToOwnerComponents();
    void AdoptComponent(data::TComponent* component);
    void CheckOwnerForAutoSession() const;

    TFileSession* engineSession_ = nullptr;
    std::unique_ptr<TFileSession> ownEngineSession_;
    std::vector<TDbDatabase*> databases_;
    bool streamedActive_ = false;
    bool keepConnections_ = true;
    bool isDefault_ = false;
    bool autoSessionName_ = false;
    bool naming_ = false;
    std::string sessionName_;
    std::int32_t autoNumber_ = -1;
    std::string privateDir_;
    std::int32_t lockCount_ = 0;
    // The session list's lock, taken around every engine call (a dataset's
    // row fetch among them): kept here, not asked of the list each time.
    std::recursive_mutex& listLock_;
};

// The session component a link of the session list or of a database
// stands for (every link is one); nullptr for none.
inline TDbSession* SessionOf(TDbSessionLink* link) { return static_cast<TDbSession*>(link); }

// The default session, named "Default" (Sessions() in DbSessionList.h).
TDbSession& Session();

}  // namespace orrisel::engine
