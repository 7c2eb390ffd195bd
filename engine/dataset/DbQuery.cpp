#include "engine/dataset/DbQuery.h"

#include <utility>

#include "engine/base/BaseRoutines.h"
#include "engine/dataset/ComponentMessages.h"
#include "engine/sql/DataQuery.h"
#include "engine/sql/KeptStatements.h"
#include "engine/dataset/DbDatabase.h"
#include "engine/base/DbEngineError.h"
#include "engine/dataset/QueryParamNames.h"
#include "engine/dataset/QueryText.h"
#include "platform/data/DataSource.h"
#include "platform/data/DatabaseError.h"

namespace orrisel::engine {

using namespace data;

// ---- the master link

void TDbQueryDataLink::ActiveChanged() {
    if (Active()) query_.RefreshParams();
}

void TDbQueryDataLink::CheckBrowseMode() {
    if (query_.Active()) query_.CheckBrowseMode();
}

void TDbQueryDataLink::RecordChanged(TField* field) {
    if (field == nullptr) query_.RefreshParams();
}

// ---- the component

TDbQuery::TDbQuery(TComponent* owner) : TDbDBDataSet(owner) {
    sql_.OnChange = [this](TStringList&) { QueryChanged(); };
}

TDbQuery::~TDbQuery() {
    Disconnect();
    sql_.OnChange = nullptr;
}

void TDbQuery::SetSQL(const TStringList& lines) {
    if (lines.Text() == sql_.Text()) return;
    Disconnect();
    sql_ = lines;
}

void TDbQuery::QueryChanged() {
    if (Loading()) {
        text_.SetPlain(ReplaceParamNames(sql_.Text(), nullptr));
        return;
    }
    Disconnect();
    if (paramCheck_) text_.Update(sql_, params_);
    else text_.SetPlain(sql_.Text());
    DataEvent(dePropertyChange, 0);
}

void TDbQuery::SetDataSource(TDataSource* source) {
    if (source != nullptr && IsLinkedTo(source)) throw EDatabaseError("Circular datalinks are not allowed");
    link_.SetDataSource(source);
}

void TDbQuery::SetLockRetryCount(std::uint8_t count) {
    lockRetryCount_ = count;
    if (statement_) statement_->SetLockRetryCount(count);
}

void TDbQuery::SetLockWaitTime(std::uint16_t milliseconds) {
    lockWaitTime_ = milliseconds;
    if (statement_) statement_->SetLockWaitTime(milliseconds);
}

void TDbQuery::SetStrictChangeDetection(bool on) {
    strictChangeDetection_ = on;
    if (statement_) statement_->SetStrictChangeDetection(on);
}

// ---- preparing

void TDbQuery::SetPrepared(bool on) {
    CheckInactive();
    if (on == Prepared()) return;
    if (on) {
        PrepareStatement();
        CloseStatement();
    } else {
        FreeStatement();
    }
}

// A text this session ran and freed before is taken up again when its
// tables still have the fields it was bound with; else it is parsed and
// bound here.
void TDbQuery::PrepareStatement(TOpenFrame frame) {
    if (text_.Text().size() < 2) ComponentError(msg::EmptySQLStatement);
    SetDBFlag(dbfPrepared, true);
    try {
        // Trimmed once: the kept statements are found under this form, and
        // one found has it already.
        const std::string directory = TDataQuery::StoredDirectory(Database()->Directory());
        SessionScope session(*this);
        TDbSession* owner = DbSession();
        std::unique_ptr<TDataQuery> statement = TakeKeptStatement(directory, text_.Text(), keptKey_);
        if (statement != nullptr) {
            ApplySettings(*statement);
            statement->SetPasswordCallback([owner] { return owner != nullptr && owner->GetPassword(); });
            if (!Resumes(*statement, frame)) statement.reset();
        }
        if (statement == nullptr) {
            // A new one: a SELECT that has run is never prepared again.
            statement = std::make_unique<TDataQuery>();
            ApplySettings(*statement);
            statement->SetDatabaseDirectory(directory);
            statement->SetPasswordCallback([owner] { return owner != nullptr && owner->GetPassword(); });
            CheckEngineStatus(statement->Prepare(text_.Text()));
        }
        statement->SetPasswordCallback(nullptr);
        statement_ = std::move(statement);
    } catch (...) {
        SetDBFlag(dbfPrepared, false);
        throw;
    }
}

void TDbQuery::ApplySettings(TDataQuery& statement) const {
    statement.SetStrictChangeDetection(strictChangeDetection_);
    statement.SetLockRetryCount(lockRetryCount_);
    statement.SetLockWaitTime(lockWaitTime_);
    statement.SetRequestLive(requestLive_);
}

bool TDbQuery::Resumes(TDataQuery& statement, TOpenFrame frame) const {
    // Every marker of a statement taken up must take a value from the
    // parameters, or it would keep its last run's where a fresh parse has
    // none; a SELECT that has run keeps the change detection it ran with.
    return statement.Statement().parameters.size() == static_cast<std::size_t>(ParamCount()) &&
           statement.Settings().strictChangeDetection == strictChangeDetection_ && statement.Resume(frame);
}

void TDbQuery::CloseStatement() {
    if (!statement_) return;
    SessionScope session(*this);
    statement_->Close();
}

void TDbQuery::FreeStatement() {
    if (statement_) {
        SessionScope session(*this);
        statement_.reset();
    }
    SetDBFlag(dbfPrepared, false);
}

void TDbQuery::Disconnect() {
    Close();
    // A SELECT that ran is kept as ExecSQL keeps the statements it ran.
    if (statement_ && statement_->Statement().kind == StatementKind::Select) KeepForNextPrepare();
    FreeStatement();
}

// ---- running

void TDbQuery::SetParamsFromCursor() {
    TDataSource* source = DataSource();
    TDataSet* master = source != nullptr ? source->DataSet() : nullptr;
    if (master == nullptr) return;
    for (int i = 0; i < params_.Count(); ++i) {
        TDbParam& param = params_[i];
        if (param.Bound) continue;
        param.AssignField(master->FieldByName(param.Name));
        // Still unbound: the next master record gives the next value.
        param.Bound = false;
    }
}

TDataFile* TDbQuery::Execute() {
    SessionScope session(*this);
    params_.BindInto(*statement_);
    struct ProgressScope {
        TDataQuery& statement;
        ~ProgressScope() { statement.SetProgressCallback(nullptr); }
    } progress{*statement_};
    // Without a handler the statement counts no progress at all.
    if (OnQueryProgress) {
        statement_->SetProgressCallback([this](std::uint32_t ordinal, std::uint32_t percent, bool& cancel) {
            if (OnQueryProgress)
                OnQueryProgress(*this, static_cast<std::int32_t>(ordinal), static_cast<std::uint16_t>(percent), cancel);
        });
    }
    TDataFile* result = nullptr;
    CheckEngineStatus(statement_->Execute(result));
    rowsAffected_ = static_cast<std::int32_t>(statement_->RowsAffected());
    return result;
}

TDbCursorHandle TDbQuery::OpenHandle() {
    if (sql_.Count() == 0) ComponentError(msg::EmptySQLStatement);
    // A statement taken up here runs at once: the read frame its source's
    // open read the headers in serves the run's first read, and ends with
    // this call however it ends.
    struct FramesEnd {
        const std::unique_ptr<TDataQuery>& statement;
        ~FramesEnd() {
            if (statement) statement->EndSourceFrames();
        }
    } framesEnd{statement_};
    if (!Prepared()) PrepareStatement(TOpenFrame::LeftForFirstRead);
    SetParamsFromCursor();
    return TDbCursorHandle::Borrowed(Execute());
}

void TDbQuery::DestroyHandle() {
    TDbDBDataSet::DestroyHandle();
    // The statement's tables go with the cursor; it stays prepared.
    CloseStatement();
}

void TDbQuery::ExecSQL() {
    CheckInactive();
    if (sql_.Count() == 0) ComponentError(msg::EmptySQLStatement);
    const bool preparedHere = !Prepared();
    SetDBFlag(dbfExecSQL, true);
    try {
        if (preparedHere) PrepareStatement();
        Execute();
    } catch (...) {
        EndExecSQL(preparedHere, false);
        throw;
    }
    EndExecSQL(preparedHere, true);
}

void TDbQuery::EndExecSQL(bool preparedHere, bool ran) {
    // Nothing stays open after a run: a statement prepared for it is freed,
    // one prepared before keeps only its parse.
    if (preparedHere && ran) KeepForNextPrepare();
    if (preparedHere) FreeStatement();
    else CloseStatement();
    SetDBFlag(dbfExecSQL, false);
}

// A statement that ran is closed and kept for the next preparation of its
// text (see KeptStatements.h).
void TDbQuery::KeepForNextPrepare() {
    if (!statement_) return;
    SessionScope session(*this);
    statement_->Close();
    engine::KeepStatement(std::move(statement_), text_.Text(), std::move(keptKey_));
}

void TDbQuery::RefreshParams() {
    TDataSource* source = DataSource();
    TDataSet* master = source != nullptr ? source->DataSet() : nullptr;
    if (!Active() || master == nullptr || !master->Active() || master->State() == dsSetKey) return;
    DisableControls();
    try {
        Close();
        Open();
    } catch (...) {
        EnableControls();
        throw;
    }
    EnableControls();
}

}  // namespace orrisel::engine
