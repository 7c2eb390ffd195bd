#pragma once
// The dataset component for SQL. It keeps the statement text (`SQL`), turns
// its named parameters into the engine's "?" markers, prepares one engine
// statement (TDataQuery) for it, binds the parameter values on each run and
// reads the result like a table.
//
// What each state holds:
//   unprepared         nothing: no statement, no database.
//   prepared, closed   the database and the parsed, bound statement; no
//                      table file (the statement is closed).
//   open               also the statement's source tables and its result
//                      table, which the dataset reads as a borrowed cursor
//                      (for a live result the source table itself): the
//                      statement owns them, the dataset never closes them.
//   ExecSQL running    the statement's tables until it returns.
// Closing releases the statement's tables and keeps it prepared, so the next
// Open runs it again with the parameters' current values; UnPrepare, a change
// of SQL and Disconnect free the statement and give the database back.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "engine/dataset/ComponentMessages.h"
#include "engine/dataset/DbDBDataSet.h"
#include "engine/dataset/DbParams.h"
#include "engine/dataset/QueryText.h"
#include "engine/sql/SqlStatementSettings.h"
#include "platform/data/DataLink.h"
#include "platform/data/StringList.h"

namespace orrisel::engine {

class TDataQuery;
class TDbQuery;

// Follows the master of a query's DataSource: a new master record (or the
// master opening) re-opens an open query so its unbound parameters take the
// master's field values.
class TDbQueryDataLink : public data::TDataLink {
public:
    explicit TDbQueryDataLink(TDbQuery& query) : query_(query) {}

protected:
    void ActiveChanged() override;
    void CheckBrowseMode() override;
    void RecordChanged(data::TField* field) override;

private:
    TDbQuery& query_;
};

class TDbQuery : public TDbDBDataSet {
public:
    using TQueryProgressEvent =
        std::function<void(TDbQuery& sender, std::int32_t currentRecord, std::uint16_t percentDone, bool& abortQuery)>;

    // Held while ExecSQL runs.
    static constexpr int dbfExecSQL = 2;

    explicit TDbQuery(data::TComponent* owner = nullptr);
    ~TDbQuery() override;

    std::string EngineVersion() const { return kEngineVersion; }
    void SetEngineVersion(const std::string&) {}

    // Any change of the lines disconnects the query and rebuilds the
    // parameters, keeping the values of names that stay.
    data::TStringList& SQL() { return sql_; }
    // Replaces the lines when their text differs.
    void SetSQL(const data::TStringList& lines);
    // The text handed to the engine: SQL with its parameter names as "?".
    const std::string& Text() const { return text_.Text(); }

    TDbParams& Params() { return params_; }
    // Takes the values of `params` by name.
    void SetParams(const TDbParams& params) { params_.AssignValues(params); }
    int ParamCount() const { return params_.Count(); }
    // "Parameter '%s' not found".
    TDbParam& ParamByName(const std::string& name) { return params_.ParamByName(name); }
    // Off: SQL goes to the engine as written and the parameters stay as
    // they are (markers are then "?" in the text).
    bool ParamCheck() const { return paramCheck_; }
    void SetParamCheck(bool on) { paramCheck_ = on; }

    // Asks for the source table itself as an editable result; takes effect
    // at the next prepare.
    bool RequestLive() const { return requestLive_; }
    void SetRequestLive(bool on) { requestLive_ = on; }

    // Unbound parameters take the values of this source's dataset's fields
    // of the same names; "Circular datalinks are not allowed".
    data::TDataSource* DataSource() const { return link_.DataSource(); }
    void SetDataSource(data::TDataSource* source);
    data::TDataSource* GetDataSource() const override { return DataSource(); }

    // Handed to the statement at once when it exists.
    std::uint8_t LockRetryCount() const { return lockRetryCount_; }
    void SetLockRetryCount(std::uint8_t count);
    std::uint16_t LockWaitTime() const { return lockWaitTime_; }
    void SetLockWaitTime(std::uint16_t milliseconds);
    bool StrictChangeDetection() const { return strictChangeDetection_; }
    void SetStrictChangeDetection(bool on);

    // Told each step of a run (the first source's row and percentage);
    // setting abortQuery ends it early.
    TQueryProgressEvent OnQueryProgress;

    // "Cannot perform this operation on an open dataset" while open; a text
    // under 2 characters raises "No SQL statement available".
    bool Prepared() const { return statement_ != nullptr; }
    void SetPrepared(bool on);
    void Prepare() { SetPrepared(true); }
    void UnPrepare() { SetPrepared(false); }

    // Runs a statement that returns no rows (INSERT, UPDATE, DELETE); a
    // query it had to prepare is unprepared again afterwards, one prepared
    // before stays prepared.
    void ExecSQL();
    // Rows the last run changed; -1 before any run.
    std::int32_t RowsAffected() const { return rowsAffected_; }

    // Closes, unprepares and gives the database back.
    void Disconnect() override;

protected:
    TDbCursorHandle OpenHandle() override;
    void DestroyHandle() override;

private:
    friend class TDbQueryDataLink;

    void QueryChanged();
    // `frame`: see TDataQuery::Resume; the caller ends a frame left standing.
    void PrepareStatement(TOpenFrame frame = TOpenFrame::EndedAtOpen);
    // The component's settings, given to a new statement or one taken up.
    void ApplySettings(TDataQuery& statement) const;
    // Takes up a statement kept for the text (see KeptStatements.h): false
    // when it cannot serve this preparation.
    bool Resumes(TDataQuery& statement, TOpenFrame frame) const;
    // Releases the statement's tables; it stays prepared.
    void CloseStatement();
    void FreeStatement();
    void SetParamsFromCursor();
    // Binds the parameters and runs the statement; its result table (none
    // for INSERT, UPDATE and DELETE).
    TDataFile* Execute();
    // `ran`: the statement ran through.
    void EndExecSQL(bool preparedHere, bool ran);
    void KeepForNextPrepare();
    void RefreshParams();

    data::TStringList sql_;
    std::unique_ptr<TDataQuery> statement_;
    // The name a statement taken up was kept under, handed back when it is
    // kept again after its run (see TakeKeptStatement).
    std::string keptKey_;
    TDbParams params_;
    TQueryText text_;
    TDbQueryDataLink link_{*this};
    bool requestLive_ = false;
    bool paramCheck_ = true;
    std::uint8_t lockRetryCount_ = 15;
    std::uint16_t lockWaitTime_ = 100;
    bool strictChangeDetection_ = false;
    std::int32_t rowsAffected_ = -1;
};

}  // namespace orrisel::engine
