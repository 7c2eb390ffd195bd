#pragma once
// The step binding leaves for a SELECT's sources: record buffers, links
// from each source to the next, the statement condition's column-to-column
// comparisons turned into join links, the sources ordered by nesting level.
// The comparisons leave the parsed condition; what spans several sources
// without being a join goes to the binding's `joinResidual`.
#include "engine/sql/SqlParsedStatement.h"
#include "engine/sql/SqlStatementBinding.h"

namespace orrisel::engine {

// Raises 11949 for a join the nesting cannot express.
void PrepareJoins(TParsedStatement& statement, TStatementBinding& binding);

}  // namespace orrisel::engine
