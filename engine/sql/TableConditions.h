#pragma once
// The statement condition at execution: checked as boolean, then split into
// filters on the sources' data files (where an index can serve them) and
// the residual condition evaluated for each row combination.
#include "engine/expr/ExprNode.h"

namespace orrisel::engine {

class TDataQuery;
struct TSourceDataFile;

// Builds this run's conditions from the parsed trees with the current
// parameter values: the residual condition and every link condition copied
// and checked as boolean, a copy of the statement condition applied to the
// tables. What an earlier run built is dropped first. Raises 11949.
void PrepareConditions(TDataQuery& query);

// Drops what a run built: the sources' filters, the residual condition and
// the link conditions.
void DropRunConditions(TDataQuery& query);

// A copy of the condition for one table: constants compared with a column
// evaluated once and converted to its type, "Kim*" and LIKE 'Kim%' made
// partial-match comparisons.
ExprNodePtr CopyTableCondition(const TDataQuery& query, const ExpressionNode& condition);

// Installs the copy as a filter of the table when an index can serve it (or
// always for a live or aggregate-only statement); else it joins the residual
// condition. True when the part left the statement condition.
bool ApplyTableCondition(TDataQuery& query, const ExpressionNode& condition, TSourceDataFile& table);

// Removes every filter the statement installed on its sources.
void DropSourceFilters(TDataQuery& query);

}  // namespace orrisel::engine
