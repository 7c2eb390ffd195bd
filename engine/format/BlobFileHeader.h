#pragma once
// The 512-byte header of a table's ".BLB" file.
#include <array>
#include <cstdint>
#include <string_view>

namespace orrisel::engine {

struct BlobFileHeader {
    static constexpr std::size_t Size = 512;
    static constexpr std::uint8_t CurrentVersion = 3;

    std::uint32_t changeCounter = 0;
    std::uint8_t version = CurrentVersion;
    std::uint32_t firstFreeBlock = 0;  // 0 = no free block
    std::uint32_t nextFreePosition = Size;
    std::uint8_t modified = 0;
};

using BlobFileHeaderBytes = std::array<std::uint8_t, BlobFileHeader::Size>;

// Enciphered as one stream when `encrypted`.
BlobFileHeaderBytes EncodeBlobFileHeader(const BlobFileHeader& header, bool encrypted);
BlobFileHeader DecodeBlobFileHeader(BlobFileHeaderBytes bytes, bool encrypted);
// Version 12035; the free head and the end must be block positions of a
// file of `blockSize` blocks below 2 000 000 000 bytes, else 8963.
// Whether the offset is where a block of `blockSize` bytes begins.
bool IsBlobBlockPosition(std::uint32_t position, std::uint32_t blockSize);
void CheckBlobFileHeader(const BlobFileHeader& header, std::uint32_t blockSize, std::string_view fileName);

}  // namespace orrisel::engine
