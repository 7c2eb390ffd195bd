#pragma once
// Altering a table that holds data with the least work that is enough: a
// full rebuild into a new table, a rebuild of the changed indexes, or a
// rewrite of the definitions alone.
#include <cstdint>

#include "engine/table/DataFile.h"

namespace orrisel::engine {

enum class TRestructureKind : std::uint8_t { DefinitionsOnly, IndexRebuild, FullRebuild };

// What changing the open table to `args` (validated) needs.
TRestructureKind DecideRestructure(TDataFile& table, const TTableCreateArgs& args);

// The table must be closed (else 10031), exclusive (10253) and writable
// (11013); it is opened here and closed when this returns or raises. The table's data-lost and
// progress callbacks are called. A failure or a stop asked by the data-lost
// handler leaves the table as it was.
void RestructureTable(TDataFile& table, const TRestructureArgs& args);

}  // namespace orrisel::engine
