#pragma once
// The engine's compiled SQL statement: what one statement text turns into.
// It owns three parts, each replaced by a fresh value rather than cleared
// field by field: the parsed statement (SqlParsedStatement.h, from each
// Prepare), the binding (SqlStatementBinding.h, from each Prepare) and the
// run (SqlStatementRun.h, from each Execute); the phases get the parts they
// need as arguments. Settings (SqlStatementSettings.h) come from the caller.
//
// States and the files they hold:
//   new          nothing.
//   prepared     (Prepare) every source table, opened shared (writable for
//                DML or a live request). A SELECT that is not live also
//                holds its result table.
//   executed     (Execute) the same files; the sources carry this run's
//                filters, the result table this run's rows.
//   closed       (Close) no file at all; the statement stays prepared with
//                its parameter values. The next Execute opens the sources
//                again (an SQL error when a source's fields or a live
//                result's ordering index changed meanwhile), creates a new
//                result table and runs as the first time did.
//   destroyed    everything released; a temporary result table's files
//                are deleted.
// The statement owns the result table; a live result is the first source
// table, owned by the statement as well. The pointer Execute hands out is
// borrowed: a dataset reads through it but never frees or closes the table,
// and lets go of it before Close, Prepare or the statement's destruction.
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "engine/expr/ExprParser.h"
#include "engine/sql/SqlParsedStatement.h"
#include "engine/sql/SqlStatementBinding.h"
#include "engine/sql/SqlStatementRun.h"
#include "engine/sql/SqlStatementSettings.h"

namespace orrisel::engine {

// What a parameter binds as: its engine type codes and the length of its
// value form, as a descriptor gives them.
struct TParamForm {
    std::uint8_t fieldType = 0;
    std::uint8_t subType = 0;
    std::uint8_t size = 0;
    std::uint8_t decimals = 0;
};

class TDataQuery {
public:
    TDataQuery() { settings_.tableOwner = this; }
    TDataQuery(const TDataQuery&) = delete;
    TDataQuery& operator=(const TDataQuery&) = delete;

    // Stored with a trailing separator; put in front of table names that
    // are not path-qualified. Ignored once a SELECT has run.
    void SetDatabaseDirectory(std::string_view directory);
    // The directory as SetDatabaseDirectory stores it.
    static std::string StoredDirectory(std::string_view directory);
    // Ignored once a SELECT has run.
    void SetStrictChangeDetection(bool on);
    void SetLockRetryCount(std::uint8_t count) { settings_.lockRetryCount = count; }
    void SetLockWaitTime(std::uint16_t milliseconds) { settings_.lockWaitTime = milliseconds; }
    void SetPasswordCallback(std::function<bool()> callback) { settings_.passwordCallback = std::move(callback); }
    void SetProgressCallback(std::function<void(std::uint32_t, std::uint32_t, bool&)> callback) {
        settings_.progress = std::move(callback);
    }
    // Asks the next parses for a live SELECT (the source table itself as
    // the result, editable through it); INTO drops the request.
    void SetRequestLive(bool on) { requestLive_ = on; }

    // Parses and binds the text: 11047 (nothing changed) once a SELECT has
    // run, else 0; parse and bind errors are raised.
    TStatus Prepare(std::string_view sqlText);
    // The markers in order take the type, size and value of the fields of
    // `record` the descriptors name; raises 11949 "Internal parameter
    // error" for more values than markers (after filling those there are)
    // or a field that lies outside the record.
    TStatus SetParams(std::size_t count, std::span<const EngineFieldDescriptor> descriptors,
                      std::span<const std::uint8_t> record);
    // Marker `index` alone, as SetParams sets it from a descriptor of that
    // form and a value of `form.size` bytes at `value` (its flag apart):
    // for a caller that has each value at hand, without a record built.
    void SetParam(std::size_t index, const TParamForm& form, bool isNull, const std::uint8_t* value);
    // Runs the statement, first opening again what Close released. A
    // SELECT hands out its result table (or, live, the source table); the
    // statement keeps owning it. Errors are raised.
    TStatus Execute(TDataFile*& result);
    // Releases every file the statement holds (see the states above).
    void Close();
    // Takes up a closed statement for a new preparation of its text: opens
    // its tables again, as its parse and binding did (an INSERT's, UPDATE's
    // or DELETE's target; a SELECT's sources and a new result table), and
    // answers true when every table's fields are still those it was bound
    // with, the statement then prepared as that parse and binding left it.
    // False, with the statement closed again, for a statement that cannot be
    // taken up (see Resumable) or a changed table: the text must be prepared
    // afresh, by a new statement for a SELECT that has run (Prepare answers
    // 11047 for it). The errors of opening are raised, the statement left
    // closed. A SELECT of one source run at once may leave its open's read
    // frame standing (`frame`) for the run's first read; the caller then
    // ends it with EndSourceFrames once the run is over or did not come.
    bool Resume(TOpenFrame frame = TOpenFrame::EndedAtOpen);
    // Ends a read frame a source's open left standing; raises nothing.
    void EndSourceFrames() noexcept;
    // Closed, and one Resume may take up: an INSERT, UPDATE or DELETE; a
    // SELECT that has run into a temporary result (not INTO, not in memory,
    // not encrypted) and neither is nor is asked (SetRequestLive) to be live.
    bool Resumable() const;
    const std::string& DatabaseDirectory() const { return databaseDirectory_; }
    // Prepared, and closed since (see the states above).
    bool Closed() const { return closed_; }
    // Of the last INSERT, UPDATE or DELETE run.
    std::uint32_t RowsAffected() const { return run_.rowsAffected; }

    // The first half of preparing: the text goes to the parser and every
    // part of an earlier parse is dropped.
    void ResetForParse(std::string_view sqlText);
    // Parses the text under the fixed US format settings; raises 11949.
    void ParseStatement();

    // Opens the sources, resolves and types every column, names the result
    // columns and, for a SELECT that is not live, creates the result table;
    // raises 11949 or the errors of opening and creating tables.
    void BindQuery();

    // Runs a bound SELECT: fills and positions the result table, or sets
    // up the live source table.
    void ExecuteSelect();

    TExpressionParser& Parser() { return parser_; }
    const TParsedStatement& Statement() const { return parsed_; }
    const TStatementBinding& Binding() const { return binding_; }
    const TStatementRun& LastRun() const { return run_; }
    const TStatementSettings& Settings() const { return settings_; }

private:
    void ResetRun();
    void StartRun();
    void Reopen();

    TStatementSettings settings_;
    bool requestLive_ = false;
    std::string databaseDirectory_;
    TParsedStatement parsed_;
    TStatementBinding binding_;
    TStatementRun run_;
    bool closed_ = false;  // Close released the files; Execute opens them again
    TExpressionParser parser_;
};

}  // namespace orrisel::engine
