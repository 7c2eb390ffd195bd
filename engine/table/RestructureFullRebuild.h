#pragma once
// A table rebuilt by copying every record into a new table made from the
// new definition; the files swap only after the copy succeeded.
#include "engine/table/DataFile.h"

namespace orrisel::engine {

// `old` is open; `validated` is args.table checked and laid out.
void RunFullRebuild(TDataFile& old, const TRestructureArgs& args, const TTableCreateArgs& validated);

}  // namespace orrisel::engine
