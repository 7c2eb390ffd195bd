#pragma once
// Whether a SELECT hands out its source table itself instead of a result
// table: asked for, one source, nothing to group or make distinct, no INTO,
// and any ORDER BY served by one of the source's indexes.
#include <cstdint>
#include <optional>

#include "engine/sql/SqlParsedStatement.h"
#include "engine/sql/SqlStatementBinding.h"

namespace orrisel::engine {

// Sets the binding's live flags and answers whether it is live; 11949 for
// an ORDER BY item that names no result column.
bool DecideLiveResult(const TParsedStatement& statement, TStatementBinding& binding);

// The slot of the source index over the ORDER BY columns' fields, when
// every column is plain and such an index exists.
std::optional<std::uint8_t> FindServingIndex(const TParsedStatement& statement);

// Gives the live source table its result columns as the fields its readers
// see: a plain column is its source field, a computed one a computed field.
void ProjectLiveColumns(const TParsedStatement& statement);

}  // namespace orrisel::engine
