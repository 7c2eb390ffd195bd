#include "engine/sql/DmlExecution.h"

#include <array>
#include <cstring>
#include <optional>
#include <utility>
#include <vector>

#include "engine/expr/ExprError.h"
#include "engine/expr/ExprEvaluator.h"
#include "engine/sql/QueryRows.h"
#include "engine/sql/SqlCorrelation.h"
#include "engine/sql/TableConditions.h"
#include "engine/base/ValueConvert.h"
#include "engine/index/IndexFile.h"
#include "engine/table/DataFile.h"

namespace orrisel::engine {
namespace {

// The target's table lock, with any record lock a failed write left,
// released however the statement ends. The statement's rows are one write
// batch: Finish flushes them; a failure still lets the rows changed before
// it reach the files.
class TTargetLock {
public:
    explicit TTargetLock(TDataFile& table, TDataFile::TLockCheck check = TDataFile::TLockCheck::Now)
        : table_(table) {
        table_.LockTable(check);
        table_.BeginWriteBatch();
    }
    void Finish() { table_.EndWriteBatch(); }
    ~TTargetLock() {
        try {
            table_.EndWriteBatch();
        } catch (...) {
            // the failure that brought us here is the one to report
        }
        try {
            table_.UnlockAllRecords();
            table_.UnlockTable();
        } catch (...) {
            // the failure that brought us here is the one to report
        }
    }
    TTargetLock(const TTargetLock&) = delete;
    TTargetLock& operator=(const TTargetLock&) = delete;

private:
    TDataFile& table_;
};

TSourceDataFile& Target(const TParsedStatement& query) {
    if (query.sources.empty() || !query.sources.front()->table) RaiseSqlError("Internal table filter error");
    return *query.sources.front();
}

// The bytes a put of one fixed value writes into a record, found once by
// putting it into two records of opposite fillers: a byte the put writes
// is the same in both, one it leaves (a text's bytes past its end) differs.
// Each row then takes those bytes alone, as the put would write them. Only
// for a put that reads no byte of the record: not a BLOB's (its memo's
// state decides) nor one in a table with computed fields (evaluated again
// from the whole record).
class TFieldStamp {
public:
    static std::optional<TFieldStamp> Of(TDataFileFields& fields, std::uint16_t number, const std::uint8_t* value) {
        EngineFieldDescriptor field;
        fields.GetFieldDescriptor(TFieldList::Stored, number, field);
        if (field.IsBlob() || fields.HasComputedFields()) return std::nullopt;
        TFieldStamp stamp;
        std::vector<std::uint8_t>& low = stamp.bytes_;
        low.assign(fields.GetRecordSize(), 0x00);
        std::vector<std::uint8_t> high(low.size(), 0xFF);
        fields.PutField(TFieldList::Stored, number, low.data(), value, false);
        fields.PutField(TFieldList::Stored, number, high.data(), value, false);
        for (std::size_t at = 0; at < low.size();) {
            std::size_t end = at;
            while (end < low.size() && low[end] == high[end]) ++end;
            if (end > at) stamp.runs_.push_back({at, end - at});
            at = end + 1;
        }
        return stamp;
    }

    void Put(std::uint8_t* record) const {
        for (const auto& [at, length] : runs_) std::memcpy(record + at, bytes_.data() + at, length);
    }

private:
    std::vector<std::uint8_t> bytes_;
    std::vector<std::pair<std::size_t, std::size_t>> runs_;  // where, how many
};

// The values of the statement's SET or VALUES list for this run (the
// parsed trees, which hold the run's parameter values and which evaluation
// only reads), each converted to its column's type. A value that refers to no column is the same for every
// row: it is evaluated and converted once, at the first row, so a statement
// that changes no row still raises nothing for it.
class TColumnValues {
public:
    TColumnValues(const TParsedStatement& query, const TStatementSettings& settings, TDataFile& table,
                  const char* statement)
        : query_(query), settings_(settings), table_(table), statement_(statement) {
        // One allocation a run: grown a value at a time, the list would be
        // allocated again, and its values of some 300 bytes each moved, at
        // every doubling.
        values_.reserve(query.updateValues.size());
        for (const auto& value : query.updateValues) {
            TValue& v = values_.emplace_back();
            v.tree = value->expression.get();
            v.fixed = !HasColumns(*v.tree);
        }
    }

    // Writes each value into its column of `record`, evaluated with `reader`
    // (nullptr: no table columns).
    void Put(std::uint8_t* record, ExprRecordReader* reader) {
        for (std::size_t i = 0; i < values_.size(); ++i) {
            TValue& value = values_[i];
            if (value.stamp) {
                value.stamp->Put(record);
                continue;
            }
            if (!value.fixed || !value.ready) Convert(i, reader);
            const std::uint16_t number = query_.updateFields[i]->fieldNumber;
            // A null value stays null rather than becoming the bytes of a zero.
            const std::uint8_t* bytes = value.isNull ? nullptr : value.bytes.data();
            table_.Fields().PutField(TFieldList::Stored, number, record, bytes, false);
            // Put a second time, a fixed value is put for every row (an
            // INSERT's one row finds no stamp).
            if (value.fixed && value.puts < 2 && ++value.puts == 2) {
                value.stamp = TFieldStamp::Of(table_.Fields(), number, bytes);
            }
        }
    }

private:
    struct TValue {
        const ExpressionNode* tree = nullptr;
        bool fixed = false;  // refers to no column
        bool ready = false;  // converted for the current row (or, when fixed, for all)
        bool isNull = false;
        std::array<std::uint8_t, kExprValueSize + 1> bytes{};
        int puts = 0;  // of a fixed value, until its stamp
        std::optional<TFieldStamp> stamp;  // a fixed value's, from its second row
    };

    void Convert(std::size_t i, ExprRecordReader* reader) {
        const TUpdateDataField& column = *query_.updateFields[i];
        TValue& value = values_[i];
        ExpressionNode result;
        EvaluateExpression(*value.tree, reader, result, settings_.sortId, settings_.languageId);
        value.ready = true;
        value.isNull = result.isNull;
        if (result.isNull) return;
        const EngineFieldDescriptor& field = table_.Fields().FieldDescriptor(TFieldList::Stored, column.fieldNumber);
        const std::uint8_t type = field.IsAutoIncrement() ? ExprType::Int32 : column.dataType;
        value.bytes.fill(0);
        std::memcpy(value.bytes.data(), result.value.data(), result.value.size());
        if (result.dataType != type &&
            !ConvertFieldValue(result.dataType, result.size, result.decimals, type, column.size, column.decimals,
                               value.bytes.data(), value.bytes.size())) {
            value.ready = false;
            RaiseSqlError("Type mismatch between column " + column.columnName + " and constant value " +
                          query_.updateValues[i]->valueText + " in " + statement_ + " statement");
        }
    }

    const TParsedStatement& query_;
    const TStatementSettings& settings_;
    TDataFile& table_;
    const char* statement_;
    std::vector<TValue> values_;
};

// Whether the statement's SET leaves every key of the target as it is: each
// column's put writes its own slot alone (not a BLOB's or the identity's,
// nor in a table whose computed fields a put evaluates again), and no index
// builds its key from those bytes. Asked at every run: the indexes are
// those of the table as it is open now.
bool SetKeepsKeys(const TParsedStatement& query, TDataFile& table) {
    if (table.Fields().HasComputedFields()) return false;
    for (const auto& column : query.updateFields) {
        EngineFieldDescriptor field;
        table.Fields().GetFieldDescriptor(TFieldList::Stored, column->fieldNumber, field);
        if (field.IsBlob() || field.IsAutoIncrement() || table.KeysReadBytes(field.offset, 1u + field.physicalSize))
            return false;
    }
    return true;
}

// The rows the condition selects, in physical order, under the target's
// lock: `each` is called with the walk standing on each. Unless `readsRows`,
// `each` reads nothing of the row but where it stands, and a row no leftover
// condition asks about is not copied into the target's record buffer.
template <typename Each>
void WalkSelectedRows(const TParsedStatement& query, const TStatementBinding& binding,
                      const TStatementSettings& settings, TStatementRun& run, bool readsRows, Each each) {
    TSourceDataFile& target = Target(query);
    target.recordBuffer.assign(target.table->GetRecordSize(), 0);
    PrepareConditions(query, binding, settings, run);
    TQueryRows rows(query, settings, run);
    rows.SetRowsUnread(!readsRows && !run.residualCondition);
    rows.FirstRow();
    while (rows.NextRow()) {
        if (run.residualCondition && !rows.Holds(*run.residualCondition)) continue;
        each(rows);
    }
}

}  // namespace

void ExecuteInsert(const TParsedStatement& query, const TStatementSettings& settings, TStatementRun& run) {
    TSourceDataFile& target = Target(query);
    TDataFile& table = *target.table;
    // The row is built from the statement alone and the insert's write is
    // the first to read the table: that write looks for other processes'
    // changes, under its own locks, before it reads a byte.
    TTargetLock lock(table, TDataFile::TLockCheck::AtWrite);
    run.rowsAffected = 1;
    // The source's row buffer, which a statement kept for its next run
    // keeps too: cleared whole by InitRecord.
    std::vector<std::uint8_t>& record = target.recordBuffer;
    record.resize(table.GetRecordSize());
    table.Fields().InitRecord(record.data());
    TColumnValues(query, settings, table, "INSERT").Put(record.data(), nullptr);
    table.InsertRecord(record.data());
    lock.Finish();
}

void ExecuteUpdate(const TParsedStatement& query, const TStatementBinding& binding,
                   const TStatementSettings& settings, TStatementRun& run) {
    TSourceDataFile& target = Target(query);
    TDataFile& table = *target.table;
    TColumnValues values(query, settings, table, "UPDATE");
    TTargetLock lock(table);
    run.rowsAffected = 0;
    const bool keysKept = SetKeepsKeys(query, table);
    WalkSelectedRows(query, binding, settings, run, true, [&](TQueryRows& rows) {
        ++run.rowsAffected;
        // The walk read the row into the buffer under the table lock, which
        // keeps every other handle's write out (each locks its record
        // first, and the table lock spans every record's lock): the row
        // read is the row stored, with nothing to read again or lock.
        values.Put(target.recordBuffer.data(), &rows);
        // The loop keeps its visible rows: a row leaving the filter as it
        // changes must not move the walk past the next one. The row stored
        // and the row written differ only in the SET's columns.
        table.ModifyRecord(target.recordBuffer.data(), true, false, keysKept);
    });
    lock.Finish();
}

void ExecuteDelete(const TParsedStatement& query, const TStatementBinding& binding,
                   const TStatementSettings& settings, TStatementRun& run) {
    TDataFile& table = *Target(query).table;
    TTargetLock lock(table);
    // The rows are chosen first and removed after: a removal leaves no
    // place in the walk to step on from, which would start over each time.
    // Each is made current here, so no delete places the cursor after it.
    std::vector<std::uint32_t> numbers;
    WalkSelectedRows(query, binding, settings, run, false,
                     [&](TQueryRows&) { numbers.push_back(table.CurrentRecordNumber()); });
    // The walk is over and nothing reads its place again (a next run starts
    // from its first row): the cursor stands nowhere, so a row's switches
    // through its indexes keep and restore no place.
    table.IndexFile().Cursor().NoPosition();
    run.rowsAffected = 0;
    table.DeleteRecords(numbers, run.rowsAffected);
    lock.Finish();
}

}  // namespace orrisel::engine
