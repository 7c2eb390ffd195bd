#pragma once
// Loading an archive's entries: from its central directory, or, when that is
// missing or damaged, by walking its local headers. Every count, offset and
// size is checked against the file before it is used.
#include "zip/EndCentral.h"
#include "zip/SortedZip.h"

#include <functional>

namespace orrisel::zip {

class TStream;

// Appends the central records the end record announces. EBadZipFile when the
// directory lies outside the file, holds fewer readable records than it
// counts, or belongs to an archive form this library does not read (Zip64).
void ReadCentralDirectory(TStream& archive, const TEndCentral& end, TSortedZip& entries);

// Whether the bytes at the end record's directory offset start a central record.
bool CentralDirectoryPresent(TStream& archive, const TEndCentral& end);

// Finds the first local header at or after `start` and appends every local
// header that follows; central records after them then correct the entries
// they describe. `pump` runs every 10240 bytes passed over. False when no
// local header was found. `end` describes the rebuilt directory.
bool RebuildByScanning(TStream& archive, std::int64_t start, TEndCentral& end, TSortedZip& entries,
                       const std::function<void()>& pump);

}  // namespace orrisel::zip
