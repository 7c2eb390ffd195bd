/*
 * Converts the 512-byte BLOB file header between its struct and its stored bytes, and checks a
 * decoded header before it is used. Encoding writes little-endian fields at fixed offsets into a
 * zeroed buffer and enciphers all 512 bytes as one stream when the table is encrypted; decoding
 * does the reverse. CheckBlobFileHeader takes the table's block size so that the free-list head
 * and the append position can be tested as block boundaries.
 */
#include "engine/format/BlobFileHeader.h"

#include "engine/base/DbEngineError.h"
#include "engine/format/RecordLayout.h"
#include "engine/format/StoredBytes.h"
#include "engine/format/TableCipher.h"

namespace orrisel::engine {

namespace {

enum : std::size_t { OffCounter = 0, OffVersion = 8, OffFreeHead = 9, OffNextFree = 13, OffModified = 17 };
}  // namespace

// A block position lies past the header on a whole number of blocks. With blockSize 512, positions
// 512 and 1024 qualify, while 0 and 700 do not. blockSize is the divisor, so it must be nonzero.
bool IsBlobBlockPosition(std::uint32_t position, std::uint32_t blockSize) {
    return position >= BlobFileHeader::Size && (position - BlobFileHeader::Size) % blockSize == 0;
}

BlobFileHeaderBytes EncodeBlobFileHeader(const BlobFileHeader& h, bool encrypted) {
    BlobFileHeaderBytes b{};
    StoreU32(&b[OffCounter], h.changeCounter);
    b[OffVersion] = h.version;
    StoreU32(&b[OffFreeHead], h.firstFreeBlock);
    StoreU32(&b[OffNextFree], h.nextFreePosition);
    b[OffModified] = h.modified;
    if (encrypted) EncipherBuffer(b.data(), static_cast<std::uint16_t>(b.size()), kDataSeedA, kDataSeedB);
    return b;
}

// The bytes arrive by value, so deciphering works on a copy and leaves the caller's buffer as it
// was.
BlobFileHeader DecodeBlobFileHeader(BlobFileHeaderBytes b, bool encrypted) {
    if (encrypted) DecipherBuffer(b.data(), static_cast<std::uint16_t>(b.size()), kDataSeedA, kDataSeedB);
    BlobFileHeader h;
    h.changeCounter = LoadU32(&b[OffCounter]);
    h.version = b[OffVersion];
    h.firstFreeBlock = LoadU32(&b[OffFreeHead]);
    h.nextFreePosition = LoadU32(&b[OffNextFree]);
    h.modified = 0;  // means nothing to a reader
    return h;
}

void CheckBlobFileHeader(const BlobFileHeader& h, std::uint32_t blockSize, std::string_view fileName) {
    if (h.version != BlobFileHeader::CurrentVersion) RaiseEngineError(status::WrongVersion, fileName);
    // The append position may sit up to one block past MaxDataFileBytes. A free head of 0 means an
    // empty free list; any other head must be a block that starts before the append position.
    const bool sound = IsBlobBlockPosition(h.nextFreePosition, blockSize) &&
                       h.nextFreePosition <= MaxDataFileBytes + blockSize &&
                       (h.firstFreeBlock == 0 ||
                        (IsBlobBlockPosition(h.firstFreeBlock, blockSize) && h.firstFreeBlock < h.nextFreePosition));
    if (!sound) RaiseEngineError(status::CorruptBlobBuffers, fileName);
}

}  // namespace orrisel::engine
