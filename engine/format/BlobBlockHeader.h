#pragma once
// The 18-byte header at the start of every block of a ".BLB" file.
#include <array>
#include <cstdint>

namespace orrisel::engine {

struct BlobBlockHeader {
    static constexpr std::size_t Size = 18;

    std::uint32_t previous = 0;
    std::uint32_t next = 0;  // in a free block, the next free block
    std::uint16_t usedBytes = 0;
    std::uint32_t ownerRecord = 0;
    std::uint32_t totalLength = 0;  // first block of a chain only
};

using BlobBlockHeaderBytes = std::array<std::uint8_t, BlobBlockHeader::Size>;

BlobBlockHeaderBytes EncodeBlobBlockHeader(const BlobBlockHeader& header);
BlobBlockHeader DecodeBlobBlockHeader(const std::uint8_t* bytes);

}  // namespace orrisel::engine
