/*
 * Moves one BLOB-file block between its stored bytes and memory. The header and the data are
 * deciphered and enciphered as two cipher streams, each restarting from the same seeds, so
 * LoadBlockHeader can read a header on its own. Reset readies a cached block for a new position,
 * and Clear zeroes it for writing. The pin calls turn a refused pin into an engine error naming
 * the file.
 */
#include "engine/blob/BlobBlock.h"

#include <algorithm>
#include <cstring>

#include "engine/base/DbEngineError.h"
#include "engine/format/TableCipher.h"

namespace orrisel::engine {

BlobBlockHeader LoadBlockHeader(const std::uint8_t* stored, bool encrypted) {
    if (!encrypted) return DecodeBlobBlockHeader(stored);
    BlobBlockHeaderBytes head;
    std::memcpy(head.data(), stored, head.size());
    // Deciphers a copy, leaving the caller's stored bytes as they were.
    DecipherBuffer(head.data(), static_cast<std::uint16_t>(head.size()), kDataSeedA, kDataSeedB);
    return DecodeBlobBlockHeader(head.data());
}

TBlock::TBlock(std::uint32_t blockSize) : data(blockSize - BlobBlockHeader::Size) {}

void TBlock::Reset(std::uint32_t newPosition) {
    position = newPosition;
    ClearPins();
    SetHeld(false);
    SetDirty(false);
    header = {};
}

void TBlock::Clear() {
    header = {};
    std::fill(data.begin(), data.end(), std::uint8_t{0});
    SetDirty(true);
}

void TBlock::Load(const std::uint8_t* stored, bool encrypted) {
    header = LoadBlockHeader(stored, encrypted);
    std::memcpy(data.data(), stored + BlobBlockHeader::Size, data.size());
    // The data is its own stream, separate from the header, matching the two calls in Store.
    if (encrypted) DecipherBuffer(data.data(), static_cast<std::uint16_t>(data.size()), kDataSeedA, kDataSeedB);
    SetDirty(false);
}

void TBlock::Store(std::uint8_t* stored, bool encrypted) const {
    const BlobBlockHeaderBytes head = EncodeBlobBlockHeader(header);
    std::memcpy(stored, head.data(), head.size());
    std::memcpy(stored + head.size(), data.data(), data.size());
    if (encrypted) {
        EncipherBuffer(stored, static_cast<std::uint16_t>(head.size()), kDataSeedA, kDataSeedB);
        EncipherBuffer(stored + head.size(), static_cast<std::uint16_t>(data.size()), kDataSeedA, kDataSeedB);
    }
}

void TBlock::Pin(std::string_view fileName) {
    // A refused pin raises CorruptBlobBuffers rather than returning.
    if (!TCacheEntry::Pin()) RaiseEngineError(status::CorruptBlobBuffers, fileName);
}

void TBlock::PinAsUsed(std::string_view fileName) {
    if (!TCacheEntry::PinAsUsed()) RaiseEngineError(status::CorruptBlobBuffers, fileName);
}

}  // namespace orrisel::engine
