#pragma once
// The engine's compiled SQL statement: what one statement text turns into.
// Parsing fills the statement kind, lists, options, the condition and the
// parameter markers; binding and execution complete it.
//
// Trees. The parsed trees (condition, join-link conditions, the residual
// that binding splits off, INSERT/UPDATE values) own the "?" markers and
// are never changed by execution: each Execute copies them with the
// parameter values of that moment into this run's filters, residual
// condition, link conditions and values, and drops the previous run's.
//
// States and the files they hold:
//   new          nothing.
//   prepared     (Prepare) every source table, opened shared (writable for
//                DML or a live request). A SELECT that is not live also
//                holds its result table, created exclusive under a fresh
//                temporary name in the session's private directory (or
//                under its INTO name).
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
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/table/DataFile.h"
#include "engine/expr/ExprParser.h"
#include "engine/sql/SqlStatementItems.h"

namespace orrisel::engine {

namespace StatementKind {
inline constexpr std::uint8_t None = 0, Select = 1, Insert = 2, Update = 3, Delete = 4;
}

template <typename T>
using TOwnedList = std::vector<std::unique_ptr<T>>;

class TDataQuery {
public:
    TDataQuery() = default;
    TDataQuery(const TDataQuery&) = delete;
    TDataQuery& operator=(const TDataQuery&) = delete;

    // Stored with a trailing separator; put in front of table names that
    // are not path-qualified. Ignored once a SELECT has run.
    void SetDatabaseDirectory(std::string_view directory);
    // Ignored once a SELECT has run.
    void SetStrictChangeDetection(bool on);
    void SetPasswordCallback(std::function<bool()> callback) { passwordCallback = std::move(callback); }
    void SetProgressCallback(std::function<void(std::uint32_t, std::uint32_t, bool&)> callback) {
        progress = std::move(callback);
    }

    // Parses and binds the text: 11047 (nothing changed) once a SELECT has
    // run, else 0; parse and bind errors are raised.
    TStatus Prepare(std::string_view sqlText);
    // The markers in order take the type, size and value of the fields of
    // `record` the descriptors name; raises 11949 "Internal parameter
    // error" for more values than markers (after filling those there are)
    // or a field that lies outside the record.
    TStatus SetParams(std::size_t count, std::span<const EngineFieldDescriptor> descriptors,
                      std::span<const std::uint8_t> record);
    // Runs the statement, first opening again what Close released. A
    // SELECT hands out its result table (or, live, the source table); the
    // statement keeps owning it. Errors are raised.
    TStatus Execute(TDataFile*& result);
    // Releases every file the statement holds (see the states above).
    void Close();
    const std::string& DatabaseDirectory() const { return databaseDirectory_; }

    // The first half of preparing: the text goes to the parser and every
    // result of an earlier parse is dropped (the writable request stays).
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

    bool executed = false;  // a SELECT has run
    std::uint32_t rowsAffected = 0;
    std::uint8_t kind = StatementKind::None;
    bool openWritable = false;  // the live request; INTO clears, DML sets it
    bool distinct = false;
    bool hasAvg = false;
    bool hasComputedColumns = false;
    bool hasJoin = false;
    bool hasCondition = false;
    bool hasOrderBy = false;
    bool grouped = false;
    bool intoMemory = false;
    bool withLocks = false;
    bool encrypted = false;
    bool noCase = false;
    std::string intoName;
    std::string password;

    TOwnedList<TSourceDataFile> sources;
    TOwnedList<TResultDataField> resultFields;
    TOwnedList<TUpdateDataField> updateFields;
    TOwnedList<TUpdateDataValue> updateValues;
    TOwnedList<TOrderByDataField> orderBy;
    TOwnedList<TGroupByDataField> groupBy;
    // The statement condition as parsed; for a SELECT, binding moves its
    // join comparisons into the links and its parts spanning several
    // sources into `joinResidual`.
    ExprNodePtr condition;
    ExprNodePtr joinResidual;
    // This run's: evaluated for each row combination, what neither a join
    // link nor a table filter takes.
    ExprNodePtr residualCondition;
    // The "?" markers of the parsed condition and value trees in the order
    // values are given to them; the trees own the nodes and keep them
    // until the next parse.
    std::vector<ExpressionNode*> parameters;

    // Settings the statement opens its tables with.
    std::uint16_t languageId = kDefaultLanguageId;  // of the result table
    std::uint16_t sortId = 0;  // with languageId, how conditions compare strings
    std::uint8_t lockRetryCount = TTableLocks::DefaultRetryCount;
    std::uint16_t lockWaitTime = TTableLocks::DefaultWaitTime;
    bool strictChangeDetection = false;
    std::function<bool()> passwordCallback;  // set while a table opens
    // Told the first source's row ordinal and percentage as it moves on;
    // setting `cancel` ends the rows after the current combination.
    std::function<void(std::uint32_t ordinal, std::uint32_t percent, bool& cancel)> progress;

    // What binding settles.
    bool aggregateOnly = false;  // every select item an aggregate: one row
    bool primaryIndexServesGrouping = false;
    bool live = false;               // the source itself is the result
    bool liveWritable = false;       // and may be edited through it
    bool orderByServedByIndex = false;
    std::uint8_t liveIndexSlot = 0;  // the source index serving ORDER BY
    std::unique_ptr<TDataFile> resultTable;

    static constexpr std::uint16_t kDefaultLanguageId = 1042;

private:
    void ClearBinding();
    void Reopen();

    std::string databaseDirectory_;
    bool closed_ = false;  // Close released the files; Execute opens them again
    TExpressionParser parser_;
};

}  // namespace orrisel::engine
