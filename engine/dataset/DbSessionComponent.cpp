/*
 * Implements the session component, which registers itself with the process-wide session list and
 * switches an engine session on and off. Activation is ordered: a non-default session first
 * activates the default one, which starts the engine, and then creates its own engine session.
 * Deactivating the default session deactivates every other session before the engine stops.
 * Automatic naming, the password question and reference-counted database opening all run through
 * the session list's recursive lock, which every component shares. The dialog function installed
 * for password prompts is one static for the whole process.
 */
#include "engine/dataset/DbSessionComponent.h"

#include <filesystem>
#include <mutex>

#include "engine/dataset/ComponentMessages.h"
#include "engine/dataset/DbDatabase.h"
#include "engine/base/DbSession.h"
#include "engine/dataset/DbSessionList.h"
#include "engine/base/DbStatus.h"
#include "platform/os/Collation.h"
#include "platform/os/FileSystem.h"

namespace orrisel::engine {

namespace {
// An empty path stays empty, which reads as no directory. Any other path has its separators
// normalized, is made absolute against the current directory and is lexically normalized, so
// "a/../b" becomes the current directory plus "b".
std::string ExpandPath(const std::string& path) {
    if (path.empty()) return path;
    return std::filesystem::absolute(os::NormalizeSeparators(path)).lexically_normal().string();
}

// Answers the first session among the owner's components that names itself automatically, skipping
// `except`. It answers nullptr for a null owner or when there is none.
TDbSession* AutoSessionOf(const data::TComponent* owner, const TDbSession* except) {
    if (owner == nullptr) return nullptr;
    for (int i = 0; i < owner->ComponentCount(); ++i) {
        auto* session = dynamic_cast<TDbSession*>(owner->Components(i));
        if (session != nullptr && session != except && session->AutoSessionName()) return session;
    }
    return nullptr;
}

// A function-local static exists on first use, whatever order statics are initialized in. While it
// holds nullptr, GetPassword without a handler answers false, as Cancel would.
TDbSession::TShowPasswordDialog& InstalledPasswordDialog() {
    static TDbSession::TShowPasswordDialog show = nullptr;
    return show;
}

// The default session has no owner. It becomes the default because the list is still empty when
// its constructor checks the count.
std::unique_ptr<TDbSessionLink> MakeDefaultSession() {
    auto session = std::make_unique<TDbSession>(nullptr);
    session->SetSessionName("Default");
    return session;
}

// The module's start: the session list makes its default session as a
// session component from then on.
[[maybe_unused]] const bool defaultSessionMakerSet =
    (TDbSessionList::SetDefaultSessionMaker(&MakeDefaultSession), true);
}  // namespace

// EnsureDefaultSession runs before the count is read, so only the session built by the maker finds
// the list empty and sets isDefault_. If the owner already has an auto-named session, the
// constructor throws before Add and the list never holds this session.
TDbSession::TDbSession(data::TComponent* owner)
    : data::TComponent(owner), listLock_(TDbSessionList::Instance().Lock()) {
    TDbSessionList& list = TDbSessionList::Instance();
    list.EnsureDefaultSession();
    if (TDbSession* other = AutoSessionOf(owner, this))
        ComponentError(msg::AutoSessionExists, other->SessionName());
    isDefault_ = list.Count() == 0;
    list.Add(this);
}

// Deactivating can throw, so errors are swallowed here. The auto number is given back and the
// session is unlisted before its databases lose their pointer to it.
TDbSession::~TDbSession() {
    BeginDestroy();
    try {
        Deactivate();
    } catch (...) {
        // A destructor cannot report; the engine state is dropped below.
    }
    if (autoNumber_ >= 0) TDbSessionList::Instance().ReleaseAutoNumber(autoNumber_);
    TDbSessionList::Instance().Remove(this);
    // Databases left (owned elsewhere, or by this component and freed after
    // this body) no longer reach the session.
    for (TDbDatabase* database : databases_) database->session_ = nullptr;
    databases_.clear();
}

// While loading, the value is only stored; Loaded applies it once the other properties are in
// place.
void TDbSession::SetActive(bool value) {
    if (Loading()) {
        streamedActive_ = value;
        return;
    }
    if (value) Activate();
    else Deactivate();
}

// OnStartup runs before the name check, so a handler can still supply the missing SessionName.
void TDbSession::Activate() {
    if (Active()) return;
    std::lock_guard guard(TDbSessionList::Instance().Lock());
    if (OnStartup) OnStartup(*this);
    if (sessionName_.empty()) ComponentError(msg::SessionNameMissing);
    if (!isDefault_) SessionOf(Sessions().DefaultSession())->Activate();
    if (isDefault_) {
        StartEngine();
        engineSession_ = &GetEngineSession();
    } else {
        ownEngineSession_ = CreateEngineSession();
        engineSession_ = ownEngineSession_.get();
    }
    SetEngineSession(engineSession_);
    if (!privateDir_.empty()) SetSessionDirectory(privateDir_);
}

// Takes the list lock, so no other thread activates a session while this one shuts down.
void TDbSession::Deactivate() {
    if (!Active()) return;
    TDbSessionList& list = TDbSessionList::Instance();
    std::lock_guard guard(list.Lock());
    // The engine stops with the default session: the others end first, so
    // none keeps working on an engine that is gone.
    if (isDefault_)
        for (int i = list.Count() - 1; i >= 0; --i)
            if (list.Sessions(i) != this) SessionOf(list.Sessions(i))->Deactivate();
    SetEngineSession(engineSession_);
    // Walks the vector backward by index and re-checks the index each pass, because deleting a
    // temporary database can shrink the vector.
    for (std::size_t i = databases_.size(); i-- > 0;) {
        if (i >= databases_.size()) continue;  // freeing one may free others
        TDbDatabase* database = databases_[i];
        if (database->Temporary()) delete database;
        else database->Close();
    }
    if (isDefault_) {
        StopEngine();
        engineSession_ = nullptr;
        return;
    }
    // When its own engine session is freed, the default session's engine session becomes current
    // again, or none at all if there is no default.
    engineSession_ = nullptr;
    FreeEngineSession(ownEngineSession_);
    TDbSession* fallback = SessionOf(list.DefaultSession());
    SetEngineSession(fallback != nullptr ? fallback->engineSession_ : nullptr);
}

// Turning naming on fails while the session is active or when the owner holds any other session.
// Turning it off gives the number back to the list.
void TDbSession::SetAutoSessionName(bool value) {
    if (value == autoSessionName_) return;
    if (value) {
        if (Active()) ComponentError(msg::ActiveSession);
        if (Owner() != nullptr)
            for (int i = 0; i < Owner()->ComponentCount(); ++i) {
                auto* other = dynamic_cast<TDbSession*>(Owner()->Components(i));
                if (other != nullptr && other != this) ComponentError(msg::OnlyActiveAutoSession);
            }
        autoNumber_ = TDbSessionList::Instance().TakeAutoNumber();
        autoSessionName_ = true;
        ApplyAutoName();
    } else {
        TDbSessionList::Instance().ReleaseAutoNumber(autoNumber_);
        autoNumber_ = -1;
        autoSessionName_ = false;
    }
}

// naming_ lets SetSessionName past its check against auto-named sessions. Example: component name
// "S" with auto number 0 gives "S_1". naming_ is reset even when SetSessionName throws.
void TDbSession::ApplyAutoName() {
    naming_ = true;
    try {
        SetSessionName(Name() + "_" + std::to_string(autoNumber_ + 1));
    } catch (...) {
        naming_ = false;
        throw;
    }
    naming_ = false;
    if (!Loading()) HandNameToOwnerComponents();
}

void TDbSession::HandNameToOwnerComponents() {
    if (Owner() == nullptr) return;
    for (int i = 0; i < Owner()->ComponentCount(); ++i) AdoptComponent(Owner()->Components(i));
}

// Names are compared case-insensitively, and a client or database is given the name only when it
// differs.
void TDbSession::AdoptComponent(data::TComponent* component) {
    if (auto* client = dynamic_cast<TDbSessionClient*>(component)) {
        if (os::AnsiCompareText(client->SessionName(), sessionName_) != 0) client->SetSessionName(sessionName_);
    } else if (auto* database = dynamic_cast<TDbDatabase*>(component)) {
        if (os::AnsiCompareText(database->SessionName(), sessionName_) != 0) database->SetSessionName(sessionName_);
    }
}

void TDbSession::SetName(const std::string& name) {
    data::TComponent::SetName(name);
    if (autoSessionName_) ApplyAutoName();
}

// An empty name skips the duplicate lookup. A name already taken by another listed session raises
// DuplicateSessionName.
void TDbSession::SetSessionName(const std::string& name) {
    if (autoSessionName_ && !naming_) ComponentError(msg::ActiveAutoSession);
    if (Active()) ComponentError(msg::ActiveSession);
    if (name == sessionName_) return;
    TDbSessionLink* other = name.empty() ? nullptr : TDbSessionList::Instance().FindSession(name);
    if (other != nullptr && other != this) ComponentError(msg::DuplicateSessionName, name);
    sessionName_ = name;
}

// While active, the directory is read from the engine session rather than from the stored
// property.
std::string TDbSession::PrivateDir() {
    if (!Active()) return ExpandPath(privateDir_);
    TDbSessionLock lock(*this);
    return ExpandPath(GetSessionDirectory());
}

void TDbSession::SetPrivateDir(const std::string& directory) {
    privateDir_ = directory;
    if (!Active()) return;
    TDbSessionLock lock(*this);
    SetSessionDirectory(directory);
}

// Loading ends before names are handed out, so SetActive no longer defers to streamedActive_.
void TDbSession::Loaded() {
    SetLoading(false);
    if (autoSessionName_) HandNameToOwnerComponents();
    if (streamedActive_) SetActive(true);
}

// The list mutex is taken only on the outermost call, and lockCount_ counts the nesting. Example:
// two Lock calls give a count of 2 and lock the mutex once, and only the second Unlock releases
// it. If activation throws, Unlock undoes this call's count.
void TDbSession::Lock() {
    if (lockCount_ == 0) listLock_.lock();
    ++lockCount_;
    try {
        if (Active()) SetEngineSession(engineSession_);
        else SetActive(true);
    } catch (...) {
        Unlock();
        throw;
    }
}

// An Unlock with no matching Lock is ignored.
void TDbSession::Unlock() {
    if (lockCount_ == 0) return;
    if (--lockCount_ == 0) listLock_.unlock();
}

void TDbSession::AddPassword(const std::string& password) {
    TDbSessionLock lock(*this);
    engineSession_->AddPassword(EngineText(password));
}

void TDbSession::RemovePassword(const std::string& password) {
    TDbSessionLock lock(*this);
    engineSession_->RemovePassword(EngineText(password));
}

void TDbSession::RemoveAllPasswords() {
    TDbSessionLock lock(*this);
    engineSession_->RemoveAllPasswords();
}

// A handler that leaves continueOpen untouched answers false.
bool TDbSession::GetPassword() {
    if (!OnPassword) return InstalledPasswordDialog() != nullptr && InstalledPasswordDialog()(*this);
    bool continueOpen = false;
    OnPassword(*this, continueOpen);
    return continueOpen;
}

void TDbSession::SetPasswordDialog(TShowPasswordDialog show) { InstalledPasswordDialog() = show; }

TDbDatabase* TDbSession::FindDatabase(std::string_view name) const {
    for (TDbDatabase* database : databases_)
        if (os::AnsiCompareText(database->DatabaseName(), name) == 0) return database;
    return nullptr;
}

// Lookup order: a database with the same owner and a shared handle, then any database of that
// name, and only then a new temporary one. The new database is released from its unique_ptr only
// after Open succeeds, so a failed open frees it. Every call adds one reference.
TDbDatabase& TDbSession::OpenDatabase(const std::string& name, data::TComponent* owner) {
    TDbSessionLock lock(*this);
    TDbDatabase* database = nullptr;
    for (TDbDatabase* candidate : databases_)
        if (candidate->Owner() == owner && candidate->HandleShared() &&
            os::AnsiCompareText(candidate->DatabaseName(), name) == 0) {
            database = candidate;
            break;
        }
    if (database == nullptr) database = FindDatabase(name);
    if (database == nullptr) {
        auto made = std::make_unique<TDbDatabase>(this);
        made->temporary_ = true;
        made->SetDatabaseName(name);
        made->keepConnection_ = keepConnections_;
        made->Open();
        database = made.release();
    } else {
        database->Open();
    }
    ++database->refCount_;
    return *database;
}

// The count never drops below zero. At zero, a kept connection stays open, an ordinary database is
// closed and a temporary one is deleted, unless it is already being destroyed.
void TDbSession::CloseDatabase(TDbDatabase& database) {
    if (database.refCount_ > 0) --database.refCount_;
    if (database.refCount_ != 0 || database.keepConnection_) return;
    if (!database.temporary_) database.Close();
    else if (!database.Destroying()) delete &database;
}

void TDbSession::AddDatabase(TDbDatabase* database) {
    databases_.push_back(database);
    DatabaseNotify(TDatabaseEvent::Add, *database);
}

void TDbSession::RemoveDatabase(TDbDatabase* database) {
    std::erase(databases_, database);
    DatabaseNotify(TDatabaseEvent::Remove, *database);
}

void TDbSession::DatabaseNotify(TDatabaseEvent event, TDbDatabase& database) {
    if (OnDatabaseNotify) OnDatabaseNotify(event, database);
}

// A component inserted later under the same owner receives the automatic session name.
void TDbSession::Notification(data::TComponent* component, data::TOperation operation) {
    data::TComponent::Notification(component, operation);
    if (operation == data::TOperation::opInsert && autoSessionName_ && component != this &&
        component->Owner() == Owner())
        AdoptComponent(component);
}

// Dereferences the default session without checking it, so a default session must exist.
TDbSession& Session() { return *SessionOf(Sessions().DefaultSession()); }

}  // namespace orrisel::engine
