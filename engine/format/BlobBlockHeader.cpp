#include "engine/format/BlobBlockHeader.h"

#include "engine/format/StoredBytes.h"

namespace orrisel::engine {

namespace {

enum : std::size_t { OffPrevious = 0, OffNext = 4, OffUsed = 8, OffOwner = 10, OffTotal = 14 };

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
    h.previous = LoadU32(&b[OffPrevious]);
    h.next = LoadU32(&b[OffNext]);
    h.usedBytes = LoadU16(&b[OffUsed]);
    h.ownerRecord = LoadU32(&b[OffOwner]);
    h.totalLength = LoadU32(&b[OffTotal]);
    return h;
}

}  // namespace orrisel::engine
