#include "engine/sql/DmlExecution.h"

#include <array>
#include <cstring>
#include <vector>

#include "engine/expr/ExprError.h"
#include "engine/expr/ExprEvaluator.h"
#include "engine/sql/QueryRows.h"
#include "engine/sql/TableConditions.h"
#include "engine/base/ValueConvert.h"
#include "engine/table/DataFileCursor.h"

namespace orrisel::engine {
namespace {

// The target's table lock, with any record lock a failed write left,
// released however the statement ends. The statement's rows are one write
// batch: Finish flushes them; a failure still lets the rows changed before
// it reach the files.
class TTargetLock {
public:
    explicit TTargetLock(TDataFile& table) : table_(table) {
        table_.LockTable();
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

// This run's values: copies of the parsed value trees with the parameter
// values of the run.
std::vector<ExprNodePtr> RunValues(const TParsedStatement& query) {
    std::vector<ExprNodePtr> values;
    for (const auto& value : query.updateValues) values.push_back(CopyExpressionTree(value->expression.get()));
    return values;
}

// Writes each value into its column of `record`, evaluated with `reader`
// (nullptr: no table columns), converted to the column's type.
void PutValues(const TParsedStatement& query, const TStatementSettings& settings, const std::vector<ExprNodePtr>& values,
               TDataFile& table, std::uint8_t* record, ExprRecordReader* reader, const char* statement) {
    for (std::size_t i = 0; i < query.updateFields.size(); ++i) {
        const TUpdateDataField& column = *query.updateFields[i];
        const TUpdateDataValue& value = *query.updateValues[i];
        std::array<std::uint8_t, kExprValueSize + 1> buffer{};
        ExpressionNode result;
        EvaluateExpression(*values[i], reader, result, settings.sortId, settings.languageId);
        // A null value stays null rather than becoming the bytes of a zero.
        if (result.isNull) {
            table.Fields().PutField(TFieldList::Stored, column.fieldNumber, record, nullptr, false);
            continue;
        }
        EngineFieldDescriptor field;
        table.Fields().GetFieldDescriptor(TFieldList::Stored, column.fieldNumber, field);
        const std::uint8_t type = field.IsAutoIncrement() ? ExprType::Int32 : column.dataType;
        std::memcpy(buffer.data(), result.value.data(), result.value.size());
        if (result.dataType != type &&
            !ConvertFieldValue(result.dataType, result.size, result.decimals, type, column.size, column.decimals,
                               buffer.data(), buffer.size())) {
            RaiseSqlError("Type mismatch between column " + column.columnName + " and constant value " +
                          value.valueText + " in " + statement + " statement");
        }
        table.Fields().PutField(TFieldList::Stored, column.fieldNumber, record, buffer.data(), false);
    }
}

// The rows the condition selects, in physical order, under the target's
// lock: `each` is called with the walk standing on each.
template <typename Each>
void WalkSelectedRows(const TParsedStatement& query, const TStatementBinding& binding,
                      const TStatementSettings& settings, TStatementRun& run, Each each) {
    TSourceDataFile& target = Target(query);
    target.recordBuffer.assign(target.table->GetRecordSize(), 0);
    PrepareConditions(query, binding, settings, run);
    TQueryRows rows(query, settings, run);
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
    TTargetLock lock(table);
    run.rowsAffected = 1;
    std::vector<std::uint8_t> record(table.GetRecordSize());
    table.Fields().InitRecord(record.data());
    PutValues(query, settings, RunValues(query), table, record.data(), nullptr, "INSERT");
    table.InsertRecord(record.data());
    lock.Finish();
}

void ExecuteUpdate(const TParsedStatement& query, const TStatementBinding& binding,
                   const TStatementSettings& settings, TStatementRun& run) {
    const std::vector<ExprNodePtr> values = RunValues(query);
    TSourceDataFile& target = Target(query);
    TDataFile& table = *target.table;
    TTargetLock lock(table);
    run.rowsAffected = 0;
    WalkSelectedRows(query, binding, settings, run, [&](TQueryRows& rows) {
        ++run.rowsAffected;
        // Changed or deleted by another user since the loop read it.
        if (TDataFileCursor(table).GetCurrentRecord(target.recordBuffer.data(), true) != status::Ok) return;
        PutValues(query, settings, values, table, target.recordBuffer.data(), &rows, "UPDATE");
        // The loop keeps its visible rows: a row leaving the filter as it
        // changes must not move the walk past the next one.
        table.ModifyRecord(target.recordBuffer.data(), true, false);
    });
    lock.Finish();
}

void ExecuteDelete(const TParsedStatement& query, const TStatementBinding& binding,
                   const TStatementSettings& settings, TStatementRun& run) {
    TDataFile& table = *Target(query).table;
    TTargetLock lock(table);
    // The rows are chosen first and removed after: a removal leaves no
    // place in the walk to step on from, which would start over each time.
    std::vector<std::uint32_t> numbers;
    WalkSelectedRows(query, binding, settings, run,
                     [&](TQueryRows&) { numbers.push_back(table.CurrentRecordNumber()); });
    run.rowsAffected = 0;
    for (const std::uint32_t number : numbers) {
        ++run.rowsAffected;
        table.SetCurrentRecord(number);
        table.DeleteRecord(true);
    }
    lock.Finish();
}

}  // namespace orrisel::engine
