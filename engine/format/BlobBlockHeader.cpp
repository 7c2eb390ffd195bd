#include "engine/format/BlobBlockHeader.h"

#include <bit>
#include <cstring>

#include "engine/format/StoredBytes.h"

namespace orrisel::engine {

namespace {

enum : std::size_t { OffPrevious = 0, OffNext = 4, OffUsed = 8, OffOwner = 10, OffTotal = 14 };

static_assert(std::endian::native == std::endian::little, "stored numbers are little-endian");

// A header is decoded for every block of every value loaded: its fields
// are loaded in place, not through a call each.
template <typename T>
T Field(const std::uint8_t* bytes, std::size_t offset) {
    T value;
    std::memcpy(&value, bytes + offset, sizeof value);
    return value;
}

}  // namespace

BlobBlockHeaderBytes EncodeBlobBlockHeader(const BlobBlockHeader& h) {
    BlobBlockHeaderBytes b{};
    StoreU32(&b[OffPrevious], h.previous);
    StoreU32(&b[OffNext], h.next);
    StoreU16(&b[OffUsed], h.usedBytes);
    StoreU32(&b[OffOwner], h.ownerRecord);
    StoreU32(&b[OffTotal], h.totalLength);
    return b;
}

BlobBlockHeader DecodeBlobBlockHeader(const std::uint8_t* b) {
    BlobBlockHeader h;
    h.previous = Field<std::uint32_t>(b, OffPrevious);
    h.next = Field<std::uint32_t>(b, OffNext);
    h.usedBytes = Field<std::uint16_t>(b, OffUsed);
    h.ownerRecord = Field<std::uint32_t>(b, OffOwner);
    h.totalLength = Field<std::uint32_t>(b, OffTotal);
    return h;
}

}  // namespace orrisel::engine
