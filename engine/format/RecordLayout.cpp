/*
 * Computes where each field lives in a record and checks that a stored layout agrees with its data
 * header. LayoutFields normalizes sizes and assigns offsets in list order. CheckStoredLayout walks
 * stored descriptors with a running offset and requires every derived total to match the header.
 * The slot helpers turn a record number into a file position and guard the record and file size
 * limits.
 */
#include "engine/format/RecordLayout.h"

#include <algorithm>

#include "engine/base/DbEngineError.h"
#include "engine/base/ValueConvert.h"

namespace orrisel::engine {

namespace {

// Only these three types carry a declared size; every other type's physical size follows from its
// type.
bool HasSize(std::uint8_t type) {
    return type == fieldtype::String || type == fieldtype::Bytes || type == fieldtype::VarBytes;
}

bool IsKnownType(std::uint8_t type) {
    // Known types are the contiguous codes from String through UInt16, plus VarBytes.
    return (type >= fieldtype::String && type <= fieldtype::UInt16) || type == fieldtype::VarBytes;
}

// Size and decimals as the layout leaves them.
std::uint8_t NormalSize(const EngineFieldDescriptor& f) { return HasSize(f.fieldType) ? f.size : 0; }
std::uint8_t NormalDecimals(const EngineFieldDescriptor& f) {
    return f.fieldType == fieldtype::Bcd ? f.decimals : 0;
}

// `position` 0: any field number will do.
bool StoredFieldSound(const EngineFieldDescriptor& f, std::size_t position, std::uint32_t& running) {
    // Stored sizes must equal their normalized values, so an Int32 with size 5 fails. With
    // position 0 the field number only has to be nonzero; duplicates are caught by the caller.
    const bool shape = (position == 0 ? f.fieldNumber != 0 : f.fieldNumber == position) && IsKnownType(f.fieldType) &&
                       f.size == NormalSize(f) && f.size <= EngineFieldDescriptor::MaxFieldSize &&
                       f.decimals == NormalDecimals(f) && f.physicalDecimals == f.decimals &&
                       f.decimals <= 9 && f.physicalSize == PhysicalFieldSize(f.fieldType, f.size) &&
                       f.computed <= 1;
    if (!shape) return false;
    // A computed field has no slot, so its offset is not checked and the running offset stays put.
    if (f.computed != 0) return true;
    if (f.IsAutoIncrement()) return f.offset == RecordIdentityOffset;
    if (f.offset != running) return false;
    // Each slot takes physicalSize plus one flag byte: a String of size 20 takes 21 + 1 = 22
    // bytes.
    running += f.physicalSize + 1u;
    return true;
}

}  // namespace

std::uint8_t PhysicalFieldSize(std::uint8_t fieldType, std::uint8_t size) {
    switch (fieldType) {
    // The largest allowed size, 250, gives 251, which still fits a byte.
    case fieldtype::String: return static_cast<std::uint8_t>(size + 1);
    case fieldtype::Date:
    case fieldtype::Blob:
    case fieldtype::Int32:
    case fieldtype::Time:
    case 13: return 4;
    case fieldtype::Boolean:
    case fieldtype::Int16:
    case fieldtype::UInt16: return 2;
    case fieldtype::Float:
    case fieldtype::Bcd:
    case fieldtype::Timestamp: return 8;
    case 14: return 10;
    // The remaining types, including Bytes and VarBytes, use their declared size.
    default: return size;
    }
}

TRecordLayout LayoutFields(FieldDescriptorList& fields, std::string_view fileName) {
    TRecordLayout layout;
    for (EngineFieldDescriptor& f : fields) {
        f.size = NormalSize(f);
        f.decimals = NormalDecimals(f);
        f.physicalSize = PhysicalFieldSize(f.fieldType, f.size);
        f.physicalDecimals = f.decimals;
        if (f.computed != 0) {
            // Computed fields grow the computed area, not the record.
            layout.computedAreaSize += f.physicalSize + 1u;
        } else if (f.IsAutoIncrement()) {
            f.offset = RecordIdentityOffset;
        } else {
            // Only ever compared while at most 65535, so the offset fits.
            f.offset = static_cast<std::uint16_t>(layout.recordSize);
            layout.recordSize += f.physicalSize + 1u;
        }
        // The check runs after each field, so the first field that pushes the total past 0xFFFF
        // raises RecordTooLarge.
        if (layout.recordSize + layout.computedAreaSize > 0xFFFF) {
            RaiseEngineError(status::RecordTooLarge, fileName);
        }
    }
    return layout;
}

void CheckStoredLayout(const DataFileHeader& header, const FieldDescriptorList& fields,
                       std::string_view fileName, bool numberedByPosition) {
    // A field count that differs from the header fails before any field is walked.
    bool sound = fields.size() == header.fieldCount;
    std::uint32_t running = RecordFieldsOffset;
    std::uint32_t computedArea = 0;
    std::uint32_t blobFields = 0;
    for (std::size_t i = 0; sound && i < fields.size(); ++i) {
        const EngineFieldDescriptor& f = fields[i];
        // Each field is compared with all earlier ones for a repeated number. With
        // numberedByPosition, the field at index i must have number i + 1.
        sound = StoredFieldSound(f, numberedByPosition ? i + 1 : 0, running) &&
                std::none_of(fields.begin(), fields.begin() + static_cast<std::ptrdiff_t>(i),
                             [&](const auto& other) { return other.fieldNumber == f.fieldNumber; });
        if (f.computed != 0) computedArea += f.physicalSize + 1u;
        if (f.IsBlob()) ++blobFields;
    }
    // With nextRecordNumber 1 there are no records and the product is 0. CheckDataFileHeader has
    // already required nextRecordNumber to be at least 1.
    sound = sound && running == header.recordSize && computedArea == header.computedAreaSize &&
            blobFields == header.blobFieldCount && header.nextRecordNumber <= MaxRecordNumber &&
            std::int64_t{header.nextRecordNumber - 1} * header.recordSize <= MaxDataFileBytes;
    if (!sound) RaiseEngineError(status::HeaderError, fileName);
}

std::int64_t RecordSlotPosition(std::uint16_t fieldCount, std::uint16_t recordSize, std::uint32_t n) {
    // Records follow the header and the descriptors: in a 3-field table with recordSize 40, record
    // 1 starts at 127 + 3 x 768 = 2431 and record 2 at 2471.
    return std::int64_t{DataFileHeader::Size} + std::int64_t{fieldCount} * EngineFieldDescriptor::Size +
           (std::int64_t{n} - 1) * recordSize;
}

bool CanAddRecordSlot(std::uint32_t nextRecordNumber, std::uint16_t recordSize) {
    // The slot for nextRecordNumber may be added only if the number after it is still within
    // MaxRecordNumber and nextRecordNumber records still fit within MaxDataFileBytes.
    return std::int64_t{nextRecordNumber} + 1 <= MaxRecordNumber &&
           std::int64_t{nextRecordNumber} * recordSize <= MaxDataFileBytes;
}

}  // namespace orrisel::engine
