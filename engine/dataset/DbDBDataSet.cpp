/*
 * Binds a dataset to a database that is opened through the named session when the first usage flag
 * is set, and let go when the last flag is cleared. Opening and closing the cursor set and clear
 * dbfOpened around the base class's work. Name changes are refused while the dataset is active or
 * holds a database.
 */
#include "engine/dataset/DbDBDataSet.h"

#include "engine/dataset/ComponentMessages.h"
#include "engine/dataset/DbSessionComponent.h"
#include "engine/dataset/DbSessionList.h"
#include "platform/data/DatabaseError.h"

namespace orrisel::engine {

TDbDBDataSet::~TDbDBDataSet() {
    Close();
    // All flags are dropped before dbfOpened is cleared. The final clear then finds no flag left
    // and lets go of the database, even if another flag, such as dbfPrepared, was still set.
    flags_.reset();
    SetDBFlag(dbfOpened, false);
}

void TDbDBDataSet::ChangeName(std::string& stored, const std::string& name) {
    if (name == stored) return;
    CheckInactive();
    if (database_ != nullptr) throw data::EDatabaseError("Cannot perform this operation on an open database.");
    stored = name;
    PropertyChanged();
}

void TDbDBDataSet::SetDatabaseName(const std::string& name) { ChangeName(databaseName_, name); }

void TDbDBDataSet::SetSessionName(const std::string& name) { ChangeName(sessionName_, name); }

TDbSession* TDbDBDataSet::DbSession() const {
    if (database_ != nullptr) return SessionOf(database_->Session());
    return SessionOf(Sessions().FindSession(sessionName_));
}

void TDbDBDataSet::SetDBFlag(int flag, bool on) {
    const bool wasAny = flags_.any();
    // Only the change from no flags to one flag opens the database. Setting further flags only
    // marks them.
    if (on && !wasAny) {
        TDbSession* session = SessionOf(Sessions().FindSession(sessionName_));
        // ComponentError throws, so session is not null past this line.
        if (session == nullptr) ComponentError(msg::InvalidSessionName, sessionName_);
        database_ = &session->OpenDatabase(databaseName_, Owner());
        database_->AddDataSet(this);
    }
    flags_.set(static_cast<std::size_t>(flag), on);
    if (!on && !flags_.any() && database_ != nullptr) {
        // database_ is cleared before the database is removed and closed, so the dataset already
        // reports no database while that happens.
        TDbDatabase* database = database_;
        database_ = nullptr;
        database->RemoveDataSet(this);
        if (TDbSession* session = SessionOf(database->Session())) session->CloseDatabase(*database);
    }
}

void TDbDBDataSet::OpenCursor() {
    SetDBFlag(dbfOpened, true);
    try {
        TDbDataSet::OpenCursor();
    } catch (...) {
        // A failed open clears the flag again, so the database is let go unless another flag still
        // holds it.
        SetDBFlag(dbfOpened, false);
        throw;
    }
}

void TDbDBDataSet::CloseCursor() {
    TDbDataSet::CloseCursor();
    SetDBFlag(dbfOpened, false);
}

}  // namespace orrisel::engine
