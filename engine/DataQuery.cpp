/*
 * Prepares a compiled statement in stages. ResetForParse clears what an earlier parse and binding
 * left, and ParseStatement fills the statement from the text. Binding goes to TSqlBinder and
 * SELECT execution to ExecuteSelect, both working on this same object.
 */
#include "engine/DataQuery.h"

#include "engine/BaseRoutines.h"
#include "engine/EngineFormatSettings.h"
#include "engine/SelectExecution.h"
#include "engine/SqlBinder.h"
#include "engine/SqlStatementParser.h"

namespace orrisel::engine {

void TDataQuery::SetDatabaseDirectory(std::string_view directory) {
    databaseDirectory_ = AddTrailingBackslash(directory);
    // The directory is cut to kExprTextMax bytes after the separator has been added.
    if (databaseDirectory_.size() > kExprTextMax) databaseDirectory_.resize(kExprTextMax);
}

void TDataQuery::ResetForParse(std::string_view sqlText) {
    parser_.SetText(sqlText);
    parameters.clear();
    kind = StatementKind::None;
    distinct = hasAvg = hasComputedColumns = hasJoin = hasCondition = false;
    hasOrderBy = grouped = intoMemory = withLocks = encrypted = noCase = false;
    intoName.clear();
    password.clear();
    // Binding results are dropped as well, so a reparsed statement is always bound afresh.
    ClearBinding();
    // A second parse must not add to the lists of the first.
    sources.clear();
    resultFields.clear();
    updateFields.clear();
    updateValues.clear();
    orderBy.clear();
    groupBy.clear();
    condition.reset();
    residualCondition.reset();
}

void TDataQuery::ClearBinding() {
    resultTable.reset();
    aggregateOnly = primaryIndexServesGrouping = false;
    live = liveWritable = orderByServedByIndex = false;
    liveIndexSlot = 0;
}

void TDataQuery::BindQuery() { TSqlBinder(*this).Bind(); }

void TDataQuery::ExecuteSelect() { engine::ExecuteSelect(*this); }

void TDataQuery::ParseStatement() {
    // The settings hold for the life of the scope object, that is, until Parse returns or throws.
    TFormatSettingsScope settings(BuildFormatSettings(false, 0, 0));
    TSqlStatementParser(*this).Parse();
}

}  // namespace orrisel::engine
