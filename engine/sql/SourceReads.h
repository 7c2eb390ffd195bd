#pragma once
// A statement's reads of records by number, outside the cursor's moves.
#include <functional>

namespace orrisel::engine {

class TDataFile;

// Runs `attempt` in the table's read frame: while it answers false (it met
// another process's change) the filter bitmaps are rebuilt and it runs
// again. Raises a lock failure when every attempt meets a change.
void ReadFramed(TDataFile& table, const std::function<bool()>& attempt);

}  // namespace orrisel::engine
