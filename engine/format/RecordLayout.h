#pragma once
// Where fields and record slots lie in a table's ".DAT" file: physical
// sizes, field offsets, the record size, slot positions and their limits.
#include <cstdint>
#include <string_view>

#include "engine/format/DataFileHeader.h"
#include "engine/format/EngineFieldDescriptor.h"

namespace orrisel::engine {

// The slot header: status, record number or deleted-chain link, identity.
inline constexpr std::uint16_t RecordStatusOffset = 0;
inline constexpr std::uint16_t RecordLinkOffset = 1;
inline constexpr std::uint16_t RecordIdentityOffset = 5;
inline constexpr std::uint16_t RecordFieldsOffset = 9;

inline constexpr std::uint32_t MaxRecordNumber = 100000000;
inline constexpr std::int64_t MaxDataFileBytes = 2000000000;

// Bytes of a value of the type in a record (without its flag byte).
std::uint8_t PhysicalFieldSize(std::uint8_t fieldType, std::uint8_t size);

struct TRecordLayout {
    std::uint32_t recordSize = RecordFieldsOffset;  // stored part S
    std::uint32_t computedAreaSize = 0;
};

// Sets physical sizes, decimals and offsets of the fields in order and
// answers the sizes; 9477 naming the file when they exceed 65535.
TRecordLayout LayoutFields(FieldDescriptorList& fields, std::string_view fileName);

// Checks descriptors read from the file against the header: numbering,
// types, sizes, offsets, record size, computed area and BLOB field count.
// Any disagreement is 9221 naming the file.
void CheckStoredLayout(const DataFileHeader& header, const FieldDescriptorList& fields,
                       std::string_view fileName, bool numberedByPosition = true);

// File position of record slot n (from 1).
std::int64_t RecordSlotPosition(std::uint16_t fieldCount, std::uint16_t recordSize, std::uint32_t n);
// Whether another slot fits after `nextRecordNumber` - 1 slots.
bool CanAddRecordSlot(std::uint32_t nextRecordNumber, std::uint16_t recordSize);

}  // namespace orrisel::engine
