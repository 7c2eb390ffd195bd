#pragma once
// A table's changed indexes rebuilt in place, the index file kept as ".IBK"
// and put back when the rebuild is stopped or fails.
#include "engine/table/DataFile.h"

namespace orrisel::engine {

// `table` is open on disk; `args` checked and laid out.
void RunIndexRebuild(TDataFile& table, const TTableCreateArgs& args);

}  // namespace orrisel::engine
