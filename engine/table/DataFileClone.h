#pragma once
// A second data file on an open table, for lookups beside the first: same
// logical fields, current index, range and filters, on the same record.
#include <memory>

namespace orrisel::engine {

class TDataFile;

// 11013 for an exclusive source. Expression filters are copied; a callback
// filter has no expression and stays with its own data file.
std::unique_ptr<TDataFile> CloneCursor(TDataFile& source);

}  // namespace orrisel::engine
