/*
 * Converts index descriptors to and from their 120-byte stored form and judges whether a stored
 * index header can be trusted. Descriptors sit back to back from HdrDescriptors. The soundness
 * check reads them in place instead of decoding them, and it tests the append position first
 * because every page position is measured against it. Slot 0 and the slots past the secondary
 * count may be empty, slots 1 through the count must hold a key, and the system slot must have the
 * fixed system key shape.
 */
#include "engine/format/IndexFormat.h"

#include <algorithm>
#include <cstring>

#include "engine/format/StoredBytes.h"

namespace orrisel::engine {

TIndexDescriptor DecodeIndexDescriptor(const std::uint8_t* bytes) {
    TIndexDescriptor d;
    // When the length byte overruns, the name falls back to all 30 bytes after it instead of
    // failing, so decoding a descriptor never raises.
    if (!LoadShortString(bytes + idx::DscName, idx::MaxNameLength, d.name))
        d.name.assign(reinterpret_cast<const char*>(bytes + idx::DscName + 1), idx::MaxNameLength);
    d.keySize = LoadU16(bytes + idx::DscKeySize);
    d.descending = bytes[idx::DscDescending];
    d.caseInsensitive = bytes[idx::DscCaseInsensitive];
    d.unique = bytes[idx::DscUnique];
    d.compression = bytes[idx::DscCompression];
    d.fieldCount = bytes[idx::DscFieldCount];
    std::memcpy(d.fieldDescending.data(), bytes + idx::DscFieldDescending, idx::MaxKeyFields);
    for (int i = 0; i < idx::MaxKeyFields; ++i) d.fieldNumbers[i] = LoadU16(bytes + idx::DscFieldNumbers + 2 * i);
    d.root = LoadU32(bytes + idx::DscRoot);
    d.freeHead = LoadU32(bytes + idx::DscFreeHead);
    return d;
}

void EncodeIndexDescriptor(const TIndexDescriptor& d, std::uint8_t* bytes) {
    // Clearing first leaves the DscReserved bytes and unused name characters at zero.
    std::memset(bytes, 0, idx::DescriptorSize);
    StoreShortString(bytes + idx::DscName, idx::MaxNameLength, d.name);
    StoreU16(bytes + idx::DscKeySize, d.keySize);
    bytes[idx::DscDescending] = d.descending;
    bytes[idx::DscCaseInsensitive] = d.caseInsensitive;
    bytes[idx::DscUnique] = d.unique;
    bytes[idx::DscCompression] = d.compression;
    bytes[idx::DscFieldCount] = d.fieldCount;
    std::memcpy(bytes + idx::DscFieldDescending, d.fieldDescending.data(), idx::MaxKeyFields);
    for (int i = 0; i < idx::MaxKeyFields; ++i) StoreU16(bytes + idx::DscFieldNumbers + 2 * i, d.fieldNumbers[i]);
    StoreU32(bytes + idx::DscRoot, d.root);
    StoreU32(bytes + idx::DscFreeHead, d.freeHead);
}

bool IsValidPagePosition(std::uint32_t position, std::uint32_t appendPosition) {
    // With the append position at 12288, the positions 4096 and 8192 pass, while 12288 and 4100
    // fail; 0 always passes as "none".
    return position == 0 || (position % idx::PageSize == 0 && position < appendPosition);
}

namespace {

// Read in place: every open checks all 33 descriptors, most of them unused.
bool IsSoundDescriptor(const std::uint8_t* bytes, bool inUse, std::uint32_t appendPosition) {
    const std::uint16_t keySize = LoadU16(bytes + idx::DscKeySize);
    const std::uint8_t fieldCount = bytes[idx::DscFieldCount];
    const std::uint32_t root = LoadU32(bytes + idx::DscRoot);
    // Any compression code above 3 is rejected.
    if (bytes[idx::DscName] > idx::MaxNameLength || keySize > idx::MaxKeySize || bytes[idx::DscCompression] > 3 ||
        fieldCount > idx::MaxKeyFields)
        return false;
    if (!IsValidPagePosition(root, appendPosition) ||
        !IsValidPagePosition(LoadU32(bytes + idx::DscFreeHead), appendPosition))
        return false;
    // An index without a key size holds no tree.
    if (keySize == 0) return !inUse || root == 0;
    // A tree's key must be larger than its field count, so a 16-field key needs at least 17 bytes.
    return keySize > fieldCount;
}

}  // namespace

bool IsSoundIndexHeader(const std::uint8_t* header) {
    const std::uint32_t append = LoadU32(header + idx::HdrAppendPosition);
    // The append position must be at least one page, page-aligned, and no more than one page
    // beyond MaxAppendPosition.
    if (append < idx::PageSize || append % idx::PageSize != 0 || append > idx::MaxAppendPosition + idx::PageSize) return false;
    const int secondaries = header[idx::HdrSecondaryCount];
    if (secondaries > idx::MaxSecondaryIndexes) return false;
    // Slot 0 is checked as not in use, so the primary may either be empty or hold a tree.
    for (int slot = 0; slot < idx::SystemSlot; ++slot) {
        const bool inUse = slot >= 1 && slot <= secondaries;
        const std::uint8_t* d = header + idx::HdrDescriptors + slot * idx::DescriptorSize;
        if (!IsSoundDescriptor(d, inUse, append)) return false;
        // A secondary within the count must have a key; an empty one there fails even though
        // IsSoundDescriptor allowed it.
        if (inUse && LoadU16(d + idx::DscKeySize) == 0) return false;
    }
    const std::uint8_t* system = header + idx::HdrDescriptors + idx::SystemSlot * idx::DescriptorSize;
    // The system slot is checked as in use, and it must have exactly the system key size and no
    // key fields.
    return IsSoundDescriptor(system, true, append) && LoadU16(system + idx::DscKeySize) == idx::SystemKeySize &&
           system[idx::DscFieldCount] == 0;
}

}  // namespace orrisel::engine
