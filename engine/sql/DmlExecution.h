#pragma once
// Running a bound INSERT, UPDATE or DELETE on the statement's target table
// under its table lock. Rows changed before a failure stay changed.
#include "engine/sql/SqlParsedStatement.h"
#include "engine/sql/SqlStatementBinding.h"
#include "engine/sql/SqlStatementRun.h"
#include "engine/sql/SqlStatementSettings.h"

namespace orrisel::engine {

// Each runs into the fresh `run`, which counts the rows affected.

// Adds the one row of the values; raises 11949 when a value does not
// convert to its column, the table-lock status, or the record's rule,
// key and lock statuses.
void ExecuteInsert(const TParsedStatement& statement, const TStatementSettings& settings, TStatementRun& run);
// Rewrites (UPDATE) or removes (DELETE) the rows the condition selects;
// raises as ExecuteInsert.
void ExecuteUpdate(const TParsedStatement& statement, const TStatementBinding& binding,
                   const TStatementSettings& settings, TStatementRun& run);
void ExecuteDelete(const TParsedStatement& statement, const TStatementBinding& binding,
                   const TStatementSettings& settings, TStatementRun& run);

}  // namespace orrisel::engine
