#pragma once
// The statement condition at execution: checked as boolean, then split into
// filters on the sources' data files (where an index can serve them) and
// the residual condition evaluated for each row combination.
#include <optional>

#include "engine/expr/ConstantComparison.h"
#include "engine/expr/ExprNode.h"
#include "engine/sql/SqlParsedStatement.h"
#include "engine/sql/SqlStatementBinding.h"
#include "engine/sql/SqlStatementRun.h"
#include "engine/sql/SqlStatementSettings.h"

namespace orrisel::engine {

// Builds into the fresh `run` its conditions from the parsed trees with the
// current parameter values: the residual condition and every link
// condition copied and checked as boolean, a copy of the statement
// condition applied to the tables. Raises 11949.
void PrepareConditions(const TParsedStatement& statement, const TStatementBinding& binding,
                       const TStatementSettings& settings, TStatementRun& run);

// A copy of the condition for one table: constants compared with a column
// evaluated once and converted to its type, "Kim*" and LIKE 'Kim%' made
// partial-match comparisons.
ExprNodePtr CopyTableCondition(const TStatementSettings& settings, const ExpressionNode& condition);

// Installs the copy as a filter of the table when an index can serve it (or
// always for a live or aggregate-only statement); else it joins the run's
// residual condition. True when the part left the statement condition.
// A live filter reads `settings` whenever it is asked: they must outlive it.
// With `placedLater` (not for a live statement) the filter leaves the
// table's cursor where it stood: the caller places it before reading a row.
bool ApplyTableCondition(const TStatementBinding& binding, const TStatementSettings& settings, TStatementRun& run,
                         const ExpressionNode& condition, TSourceDataFile& table, bool placedLater);

// The condition as a test on records of the table's stored fields (the
// statement's own record buffers), when it compares one of them with
// constants; none otherwise.
std::optional<TConstantComparison> CompileStoredComparison(const TStatementSettings& settings, TDataFile& table,
                                                           const ExpressionNode& condition);

// Removes from their tables the filters the run installed (the run keeps
// their list).
void DropSourceFilters(const TStatementRun& run);

}  // namespace orrisel::engine
