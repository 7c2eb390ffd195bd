#pragma once
// Running a bound SELECT: the row combinations of its sources built into
// result rows, made distinct, grouped and accumulated in the result table,
// which is then positioned before its first row in ORDER BY order. A live
// statement instead filters and orders its source table.
#include "engine/sql/SqlParsedStatement.h"
#include "engine/sql/SqlStatementBinding.h"
#include "engine/sql/SqlStatementRun.h"
#include "engine/sql/SqlStatementSettings.h"

namespace orrisel::engine {

// Runs into the fresh `run`. Raises 11949, 11047 or the data-file errors of
// reading the sources and writing the result; the result then holds the
// rows stored so far.
void ExecuteSelect(const TParsedStatement& statement, const TStatementBinding& binding,
                   const TStatementSettings& settings, TStatementRun& run);

}  // namespace orrisel::engine
