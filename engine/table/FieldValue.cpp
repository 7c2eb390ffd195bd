#include "engine/table/FieldValue.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "engine/blob/BlobFile.h"
#include "engine/base/DbEngineError.h"
#include "engine/format/RecordSlot.h"
#include "engine/format/StoredBytes.h"
#include "engine/base/ValueConvert.h"
#include "platform/os/ConvertError.h"
#include "platform/os/Cp949.h"

namespace orrisel::engine {

namespace {

constexpr std::int32_t kFirstDay = 1;        // 1 January 1
constexpr std::int32_t kLastDay = 3652059;   // 31 December 9999
constexpr std::int32_t kLastMillisecond = 86399999;

// The length of the open value whose negated handle the BLOB slot holds.
bool OpenBlobLength(const EngineFieldDescriptor& field, const std::uint8_t* slotValue, const TBlobFile* blobs,
                    std::uint32_t& length) {
    // Only a BLOB slot holds four bytes to read: a shorter last field ends the buffer.
    if (blobs == nullptr || !field.IsBlob()) return false;
    const auto reference = static_cast<std::int32_t>(LoadU32(slotValue));
    if (reference >= 0 || reference == INT32_MIN) return false;
    return blobs->GetBlobSize(-reference, length) == status::Ok;
}

bool StoredDateTimeSound(std::uint8_t type, const std::uint8_t* value) {
    switch (type) {
    case fieldtype::Date: {
        const auto day = static_cast<std::int32_t>(LoadU32(value));
        return day >= kFirstDay && day <= kLastDay;
    }
    case fieldtype::Time: {
        const auto ms = static_cast<std::int32_t>(LoadU32(value));
        return ms >= 0 && ms <= kLastMillisecond;
    }
    case fieldtype::Timestamp: {
        const double ms = LoadF64(value);
        return std::isfinite(ms) && ms >= kFirstDay * MillisecondsPerDay && ms < (kLastDay + 1.0) * MillisecondsPerDay;
    }
    default: return true;
    }
}

bool StoredBcdSound(const std::uint8_t* value) {
    std::int64_t bcd;
    std::memcpy(&bcd, value, sizeof bcd);
    try {
        BcdValueToCurrency(bcd);
        return true;
    } catch (const os::EConvertError&) {
        return false;
    }
}

// Field values are a few bytes: copied in fixed 8-byte steps (the last one
// overlapping) rather than as a block move of unknown length, whose start
// costs more than the copy.
void CopyFieldBytes(std::uint8_t* to, const std::uint8_t* from, std::size_t size) {
    if (size < 8) {
        for (std::size_t i = 0; i < size; ++i) to[i] = from[i];
        return;
    }
    for (std::size_t i = 0; i + 8 < size; i += 8) std::memcpy(to + i, from + i, 8);
    std::memcpy(to + size - 8, from + size - 8, 8);
}

}  // namespace

std::size_t FieldValueSize(const EngineFieldDescriptor& field) {
    return field.IsAutoIncrement() ? 4 : field.physicalSize;
}

bool GetFieldValue(const EngineFieldDescriptor& field, const std::uint8_t* record, std::uint8_t* value,
                   const TBlobFile* blobs) {
    const std::uint8_t* stored = SlotFieldValue(record, field);
    std::uint32_t length = 0;
    const bool open = OpenBlobLength(field, stored, blobs, length);
    const bool isNull = open ? length == 0 : IsSlotFieldNull(record, field);
    if (value != nullptr) {
        const std::size_t size = FieldValueSize(field);
        // Zero even when a damaged slot left bytes behind its null flag.
        if (isNull && !open) std::fill_n(value, size, std::uint8_t{0});
        else CopyFieldBytes(value, stored, size);
        // A damaged slot may lack the terminator its readers rely on.
        if (field.fieldType == fieldtype::String && size > 0) value[size - 1] = 0;
    }
    return isNull;
}

void PutFieldValue(const EngineFieldDescriptor& field, std::uint8_t* record, const std::uint8_t* value,
                   const TBlobFile* blobs) {
    if (value == nullptr) {
        StoreSlotField(record, field, nullptr);
        return;
    }
    std::array<std::uint8_t, 256> work{};
    const std::size_t size = FieldValueSize(field);
    CopyFieldBytes(work.data(), value, size);
    if (field.fieldType == fieldtype::String) {
        // A double-byte character cut by the field's size is not kept half.
        const auto* text = reinterpret_cast<const char*>(work.data());
        const std::size_t kept = os::CutCp949(std::string_view(text, ::strnlen(text, field.size)), field.size).size();
        for (std::size_t i = kept; i < size; ++i) work[i] = 0;  // beyond `size` it is zero already
    }
    StoreSlotField(record, field, work.data());
    if (std::uint32_t length = 0; OpenBlobLength(field, work.data(), blobs, length)) {
        record[field.offset] = length > 0 ? 1 : 0;
    }
}

void CheckFieldValue(const EngineFieldDescriptor& field, const std::uint8_t* value, std::string_view fileName) {
    const bool sound = field.fieldType == fieldtype::Bcd ? StoredBcdSound(value)
                                                         : StoredDateTimeSound(field.fieldType, value);
    if (!sound) RaiseEngineError(status::CorruptRecordBuffers, fileName, field.name);
}

}  // namespace orrisel::engine
