#pragma once
// Where an entry's bytes may lie: from its local header up to the next
// entry's local header or the central directory, whichever comes first.
// Entries that overlap another, local headers that do not match their
// central record, and data that runs past its room are refused here, before
// anything is decoded or written.
#include "zip/SortedZip.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace orrisel::zip {

class TStream;

class TEntryBounds {
public:
    TEntryBounds() = default;
    TEntryBounds(const TSortedZip& entries, std::uint64_t directoryOffset);

    // The end of the room of the entry whose local header is at `offset`.
    std::uint64_t Limit(std::uint32_t offset) const;

private:
    std::vector<std::uint32_t> offsets_;  // sorted
    std::uint64_t directoryOffset_ = 0;
};

struct TEntryData {
    std::uint64_t offset = 0;      // first byte of the entry's data
    std::optional<std::string> problem;
};

// Reads the entry's local header and checks it against the central record
// and the room the bounds give it.
TEntryData LocateEntryData(TStream& archive, const TZipHeaderInfo& entry, const TEntryBounds& bounds);

}  // namespace orrisel::zip
