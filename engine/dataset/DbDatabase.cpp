/*
 * Keeps a database component attached to one session and tracks whether it is connected, which is
 * only whether connection_ is nonzero. The constructor, SetSessionName and Loaded choose the
 * session, and MoveToSession keeps that session's list of databases in step with session_. Open
 * takes the named session, makes it active and either reuses a matching shared database's
 * connection_ or sets its own. Close tells the session and disconnects every registered dataset.
 * Setters that change identity call CheckInactive first, and while loading SetConnected only
 * stores its value for Loaded to apply.
 */
#include "engine/dataset/DbDatabase.h"

#include <algorithm>
#include <mutex>

#include "engine/dataset/ComponentMessages.h"
#include "engine/dataset/DbSessionLink.h"
#include "engine/dataset/DbSessionList.h"
#include "platform/os/Collation.h"
#include "platform/os/Cp949.h"

namespace orrisel::engine {

namespace {
// Returns true at the first ':', '\' or '/' found as a single-byte character, so "C:data" is a
// path while a double-byte name is scanned two bytes at a time.
bool HasPathCharacter(std::string_view name) {
    for (std::size_t i = 0; i < name.size(); ++i) {
        const auto c = static_cast<unsigned char>(name[i]);
        if (os::IsCp949LeadByte(c)) {
            ++i;  // a trail byte may look like "\"
            continue;
        }
        if (c == ':' || c == '\\' || c == '/') return true;
    }
    return false;
}
}  // namespace

// An empty name also counts as a directory.
bool IsDirectoryName(std::string_view name) { return name.empty() || HasPathCharacter(name); }

TDbDatabase::TDbDatabase(data::TComponent* owner) : data::TComponent(owner) {
    // A session link that owns the database is its first choice; without one it falls back to the
    // default session.
    auto* session = dynamic_cast<TDbSessionLink*>(owner);
    if (session == nullptr) session = Sessions().DefaultSession();
    // An automatically named session of the same owner takes the database.
    if (owner != nullptr)
        for (int i = 0; i < owner->ComponentCount(); ++i) {
            auto* sibling = dynamic_cast<TDbSessionLink*>(owner->Components(i));
            // The loop does not stop, so the last automatically named sibling wins over both
            // earlier choices.
            if (sibling != nullptr && sibling->AutoSessionName()) session = sibling;
        }
    // None only in a program without session components.
    if (session != nullptr) sessionName_ = session->SessionName();
    MoveToSession(session);
}

TDbDatabase::~TDbDatabase() {
    BeginDestroy();
    try {
        Close();
    } catch (...) {
        // A destructor cannot report; the database goes regardless.
    }
    // Leaving the session last removes this pointer from the session's database list.
    MoveToSession(nullptr);
}

std::string TDbDatabase::EngineVersion() const { return kEngineVersion; }

void TDbDatabase::MoveToSession(TDbSessionLink* session) {
    // A move to the current session does nothing.
    if (session == session_) return;
    if (session_ != nullptr) session_->RemoveDatabase(this);
    session_ = session;
    if (session_ != nullptr) session_->AddDatabase(this);
}

void TDbDatabase::CheckInactive() const {
    if (Connected()) ComponentError(msg::OpenDatabase);
}

void TDbDatabase::SetConnected(bool value) {
    if (Loading()) streamedConnected_ = value;
    else if (value) Open();
    else Close();
}

void TDbDatabase::Open() {
    if (Connected()) return;
    // The handler runs before the name check, so it can still supply databaseName_.
    if (BeforeConnect) BeforeConnect(*this);
    if (databaseName_.empty() && !temporary_) ComponentError(msg::DatabaseNameMissing);
    TDbSessionLink& session = Sessions().GetSession(sessionName_);
    // GetSession returns a session for any name, so the database may move here from the session it
    // was attached to.
    MoveToSession(&session);
    session.SetActive(true);
    // A match needs both sides shared, the other connected and names equal ignoring case; it
    // copies connection_ without taking the session lock.
    if (handleShared_)
        for (int i = 0; i < session.DatabaseCount(); ++i) {
            TDbDatabase* other = session.Databases(i);
            if (other != this && other->Connected() && other->handleShared_ &&
                os::AnsiCompareText(other->databaseName_, databaseName_) == 0) {
                connection_ = other->connection_;
                session.DatabaseNotify(TDbSessionLink::TDatabaseEvent::Open, *this);
                return;
            }
        }
    TDbSessionLock lock(session);
    connection_ = 1;
    session.DatabaseNotify(TDbSessionLink::TDatabaseEvent::Open, *this);
}

void TDbDatabase::Close() {
    if (!Connected()) return;
    // The session hears of the close while the datasets are still connected.
    if (session_ != nullptr) session_->DatabaseNotify(TDbSessionLink::TDatabaseEvent::Close, *this);
    // Each dataset disconnecting gives its use back, which may remove it; a
    // prepared query lets go of the database only when it is unprepared.
    const std::vector<TDbDatabaseUser*> users = dataSets_;
    for (TDbDatabaseUser* user : users) user->Disconnect();
    // Cleared only after every dataset has disconnected, so Connected() is still true inside each
    // Disconnect.
    connection_ = 0;
}

void TDbDatabase::CheckNameFree(const std::string& name) {
    if (session_ == nullptr) return;
    for (int i = 0; i < session_->DatabaseCount(); ++i) {
        TDbDatabase* other = session_->Databases(i);
        if (other == this || os::AnsiCompareText(other->databaseName_, name) != 0) continue;
        // Two shared databases may use the same name.
        if (handleShared_ && other->handleShared_) continue;
        if (other->temporary_ && other->refCount_ == 0) {
            // The destructor takes the deleted database out of the session's list, so the loop
            // returns at once rather than read shifted indices.
            delete other;
            return;
        }
        ComponentError(msg::DuplicateDatabaseName, name);
    }
}

void TDbDatabase::SetDatabaseName(const std::string& name) {
    if (Loading()) {
        // While loading the name is stored without the inactive, path or duplicate checks.
        databaseName_ = name;
        return;
    }
    if (name == databaseName_) return;
    CheckInactive();
    // Only a temporary database may be named by a path, so "C:\data" here is accepted for a
    // temporary one alone.
    if (!temporary_ && HasPathCharacter(name)) ComponentError(msg::InvalidDatabaseName, name);
    CheckNameFree(name);
    databaseName_ = name;
}

const std::string& TDbDatabase::Directory() const {
    // A temporary database named by a path uses that name as its directory.
    if (temporary_ && HasPathCharacter(databaseName_)) return databaseName_;
    return directory_;
}

void TDbDatabase::SetDirectory(const std::string& directory) {
    CheckInactive();
    directory_ = directory;
}

void TDbDatabase::SetHandleShared(bool value) {
    CheckInactive();
    handleShared_ = value;
}

void TDbDatabase::SetKeepConnection(bool value) {
    keepConnection_ = value;
    // Turning it off with no references closes the database at once.
    if (!value && refCount_ == 0) Close();
}

void TDbDatabase::SetSessionName(const std::string& name) {
    CheckInactive();
    sessionName_ = name;
    // FindSession can give nullptr, which leaves the database without a session.
    MoveToSession(Sessions().FindSession(name));
}

void TDbDatabase::Loaded() {
    SetLoading(false);
    if (streamedConnected_) Open();
    else MoveToSession(Sessions().FindSession(sessionName_));
}

void TDbDatabase::AddDataSet(TDbDatabaseUser* dataSet) {
    // A dataset already listed is not added again.
    if (std::find(dataSets_.begin(), dataSets_.end(), dataSet) == dataSets_.end()) dataSets_.push_back(dataSet);
}

void TDbDatabase::RemoveDataSet(TDbDatabaseUser* dataSet) { std::erase(dataSets_, dataSet); }

void TDbDatabase::Notification(data::TComponent* component, data::TOperation operation) {
    data::TComponent::Notification(component, operation);
    // A session being freed has let go of its databases already; the cast
    // finds one moved to another owner.
    if (operation == data::TOperation::opRemove && session_ != nullptr &&
        dynamic_cast<TDbSessionLink*>(component) == session_ && !session_->IsDefault())
        MoveToSession(nullptr);
}

}  // namespace orrisel::engine
