#pragma once
// One cached block of a ".BLB" file: its header fields and data bytes.
#include <cstdint>
#include <string_view>
#include <vector>

#include "engine/base/CacheEntry.h"
#include "engine/format/BlobBlockHeader.h"

namespace orrisel::engine {

// The header of a block from its B stored bytes.
BlobBlockHeader LoadBlockHeader(const std::uint8_t* stored, bool encrypted);

class TBlock : public TCacheEntry {
public:
    explicit TBlock(std::uint32_t blockSize);

    // Header zero, clean, unpinned; the data is left for the caller to
    // load or clear.
    void Reset(std::uint32_t position);
    // Header and data zero; the block is to be written.
    void Clear();
    // From / into the B stored bytes; the header and the data are two
    // cipher streams.
    void Load(const std::uint8_t* stored, bool encrypted);
    void Store(std::uint8_t* stored, bool encrypted) const;
    // A 65th pin means a chain that runs through a block again: 8963.
    void Pin(std::string_view fileName);
    // The same pin, counted as the block's latest use in one move.
    void PinAsUsed(std::string_view fileName);
    void MarkDirty() { SetDirty(true); }

    std::uint32_t position = 0;
    BlobBlockHeader header;
    std::vector<std::uint8_t> data;  // B - 18 bytes
};

}  // namespace orrisel::engine
