#include "engine/sql/DataQuery.h"

#include <cstring>

#include "engine/base/BaseRoutines.h"
#include "engine/sql/DmlExecution.h"
#include "engine/expr/ExprError.h"
#include "engine/base/EngineFormatSettings.h"
#include "engine/sql/SelectExecution.h"
#include "engine/sql/SqlBinder.h"
#include "engine/sql/SqlStatementParser.h"
#include "engine/sql/TableConditions.h"

namespace orrisel::engine {
namespace {
// Preparing again a statement whose SELECT has run.
constexpr TStatus kAlreadyExecuted = 11047;
}  // namespace

void TDataQuery::SetDatabaseDirectory(std::string_view directory) {
    if (executed) return;
    databaseDirectory_ = AddTrailingBackslash(directory);
    if (databaseDirectory_.size() > kExprTextMax) databaseDirectory_.resize(kExprTextMax);
}

void TDataQuery::SetStrictChangeDetection(bool on) {
    if (!executed) strictChangeDetection = on;
}

TStatus TDataQuery::Prepare(std::string_view sqlText) {
    if (executed) return kAlreadyExecuted;
    ResetForParse(sqlText);
    ParseStatement();
    BindQuery();
    return status::Ok;
}

TStatus TDataQuery::SetParams(std::size_t count, std::span<const EngineFieldDescriptor> descriptors,
                              std::span<const std::uint8_t> record) {
    for (std::size_t i = 0; i < count; ++i) {
        if (i >= parameters.size() || i >= descriptors.size()) RaiseSqlError("Internal parameter error");
        const EngineFieldDescriptor& field = descriptors[i];
        const std::size_t end = std::size_t{field.offset} + 1 + field.physicalSize;
        if (end > record.size() || field.physicalSize > kExprValueSize) RaiseSqlError("Internal parameter error");
        ExpressionNode& marker = *parameters[i];
        marker.dataType = field.fieldType;
        marker.subType = field.subType;
        marker.size = field.physicalSize;
        marker.decimals = field.physicalDecimals;
        marker.isNull = record[field.offset] == 0;
        marker.ClearValue();
        std::memcpy(marker.value.data(), record.data() + field.offset + 1, field.physicalSize);
    }
    return status::Ok;
}

TStatus TDataQuery::Execute(TDataFile*& result) {
    result = nullptr;
    if (closed_) Reopen();
    switch (kind) {
        case StatementKind::Select:
            ExecuteSelect();
            executed = true;
            result = live ? sources.front()->table.get() : resultTable.get();
            break;
        case StatementKind::Insert: ExecuteInsert(*this); break;
        case StatementKind::Update: ExecuteUpdate(*this); break;
        case StatementKind::Delete: ExecuteDelete(*this); break;
        default: RaiseSqlError("Statement not prepared");
    }
    return status::Ok;
}

void TDataQuery::Close() {
    resultTable.reset();
    for (auto& source : sources) {
        source->filters.clear();  // they go with their table
        source->table.reset();
    }
    DropRunConditions(*this);
    closed_ = kind != StatementKind::None;
}

void TDataQuery::Reopen() {
    try {
        TSqlBinder(*this).Reopen();
    } catch (...) {
        // Half opened is closed: the next Execute tries again from the start.
        Close();
        throw;
    }
    closed_ = false;
}

void TDataQuery::ResetForParse(std::string_view sqlText) {
    parser_.SetText(sqlText);
    parameters.clear();
    kind = StatementKind::None;
    distinct = hasAvg = hasComputedColumns = hasJoin = hasCondition = false;
    hasOrderBy = grouped = intoMemory = withLocks = encrypted = noCase = false;
    intoName.clear();
    password.clear();
    ClearBinding();
    // A second parse must not add to the lists of the first.
    sources.clear();
    resultFields.clear();
    updateFields.clear();
    updateValues.clear();
    orderBy.clear();
    groupBy.clear();
    condition.reset();
    joinResidual.reset();
    residualCondition.reset();
    rowsAffected = 0;
}

void TDataQuery::ClearBinding() {
    closed_ = false;
    resultTable.reset();
    aggregateOnly = primaryIndexServesGrouping = false;
    live = liveWritable = orderByServedByIndex = false;
    liveIndexSlot = 0;
}

void TDataQuery::BindQuery() { TSqlBinder(*this).Bind(); }

void TDataQuery::ExecuteSelect() { engine::ExecuteSelect(*this); }

void TDataQuery::ParseStatement() {
    TFormatSettingsScope settings(BuildFormatSettings(false, 0, 0));
    TSqlStatementParser(*this).Parse();
}

}  // namespace orrisel::engine
