/*
 * Reads, writes and checks the record slots of a buffer. Each slot opens with a header at fixed
 * offsets: a status byte, a four-byte link and a four-byte identity. Each field then sits at its
 * descriptor's offset as a flag byte followed by its stored value. InitRecordSlot and
 * MarkRecordSlotDeleted set the header, and CheckRecordSlot(s) test slots read from the file
 * against the number each should hold. StoreSlotField puts a value in stored form, and
 * CopiesAsSlotBytes decides when CopySlotBytes may move a value straight from one slot to another.
 */
#include "engine/format/RecordSlot.h"

#include <algorithm>
#include <cstring>

#include "engine/base/DbEngineError.h"
#include "engine/format/RecordLayout.h"
#include "engine/format/StoredBytes.h"
#include "engine/base/ValueConvert.h"
#include "platform/os/Cp949.h"

namespace orrisel::engine {

namespace {

// The first `length` bytes of `value` without trailing blanks; bytes after
// the terminator keep what the buffer held.
void StoreText(std::uint8_t* flag, const std::uint8_t* value, std::size_t length) {
    // Trailing blanks are dropped first: "AB  " of length 4 stores 'A','B',0 with flag 1, while "
    // " stores a lone terminator with flag 0, so an all-blank text is null.
    std::uint8_t* text = flag + 1;
    while (length > 0 && value[length - 1] == ' ') --length;
    // memmove tolerates a value that overlaps the target text.
    std::memmove(text, value, length);
    text[length] = 0;
    *flag = length > 0 ? 1 : 0;
}

void StoreString(std::uint8_t* flag, const EngineFieldDescriptor& field, const std::uint8_t* value) {
    // strnlen bounds the text at field.size bytes, so a value without a terminator is taken at
    // full width.
    StoreText(flag, value, strnlen(reinterpret_cast<const char*>(value), field.size));
}

// A text as reading it stops at the field's last byte, and as putting it
// keeps no half of a double-byte character at its end.
void CopyText(const std::uint8_t* fromSlot, const EngineFieldDescriptor& from, std::uint8_t* toSlot,
              const EngineFieldDescriptor& to) {
    const auto* text = reinterpret_cast<const char*>(fromSlot + from.offset + 1);
    // The last value byte is never read as text; a physical size of 0 gives 0 rather than wrapping
    // below zero.
    const std::size_t read = from.physicalSize == 0 ? 0 : from.physicalSize - 1u;
    const std::size_t length = strnlen(text, std::min<std::size_t>(read, to.size));
    // With from.physicalSize 11 and to.size 5, at most 5 bytes are read, and CutCp949 may shorten
    // them further so no half double-byte character stays at the end.
    const std::size_t kept = os::CutCp949(std::string_view(text, length), to.size).size();
    StoreText(toSlot + to.offset, fromSlot + from.offset + 1, kept);
}

void StoreBoolean(std::uint8_t* flag, const std::uint8_t* value) {
    // Any nonzero 16-bit value becomes 1 (0xFFFF gives 1). The flag is set either way, so false is
    // a value and not null.
    StoreU16(flag + 1, LoadU16(value) != 0 ? 1 : 0);
    *flag = 1;
}

}  // namespace

void InitRecordSlot(std::uint8_t* slot, std::uint16_t recordSize, std::uint32_t recordNumber,
                    std::uint32_t identity) {
    // Zeroing sets every flag byte to 0, so each field starts null.
    std::memset(slot, 0, recordSize);
    slot[RecordStatusOffset] = SlotInUse;
    // A slot in use keeps its own record number in the link, which CheckRecordSlot compares with
    // n.
    StoreU32(slot + RecordLinkOffset, recordNumber);
    StoreU32(slot + RecordIdentityOffset, identity);
}

void MarkRecordSlotDeleted(std::uint8_t* slot, std::uint32_t nextDeleted) {
    slot[RecordStatusOffset] = SlotDeleted;
    // Only the status and link change; the field bytes keep what they held.
    StoreU32(slot + RecordLinkOffset, nextDeleted);
}

std::uint8_t RecordSlotStatus(const std::uint8_t* slot) { return slot[RecordStatusOffset]; }
std::uint32_t RecordSlotLink(const std::uint8_t* slot) { return LoadU32(slot + RecordLinkOffset); }
std::uint32_t RecordSlotIdentity(const std::uint8_t* slot) { return LoadU32(slot + RecordIdentityOffset); }

namespace {

// Asked of every slot a run reads: the link loaded in place, no call.
bool SoundSlot(const std::uint8_t* slot, std::uint32_t n, std::uint32_t next) {
    const std::uint8_t slotStatus = slot[RecordStatusOffset];
    std::uint32_t link = 0;
    std::memcpy(&link, slot + RecordLinkOffset, sizeof link);
    // With next 10, a slot in use read as number 7 must carry 7, and a deleted one must link to 0
    // through 9. Any other status fails.
    return (slotStatus == SlotInUse && link == n) || (slotStatus == SlotDeleted && link < next);
}

}  // namespace

void CheckRecordSlot(const std::uint8_t* slot, std::uint32_t n, std::uint32_t next,
                     std::string_view fileName) {
    if (!SoundSlot(slot, n, next)) RaiseEngineError(status::CorruptRecordBuffers, fileName);
}

void CheckRecordSlots(const std::uint8_t* slots, std::size_t stride, std::uint32_t first, std::uint32_t count,
                      std::uint32_t next, std::string_view fileName) {
    for (std::uint32_t i = 0; i < count; ++i) {
        // Slot i of the run is numbered first + i.
        if (!SoundSlot(slots + std::size_t{i} * stride, first + i, next))
            RaiseEngineError(status::CorruptRecordBuffers, fileName);
    }
}

bool IsSlotFieldNull(const std::uint8_t* slot, const EngineFieldDescriptor& field) {
    // The auto-increment field has no flag byte of its own: its value is the slot's identity.
    return !field.IsAutoIncrement() && slot[field.offset] == 0;
}

const std::uint8_t* SlotFieldValue(const std::uint8_t* slot, const EngineFieldDescriptor& field) {
    return field.IsAutoIncrement() ? slot + RecordIdentityOffset : slot + field.offset + 1;
}

void StoreSlotField(std::uint8_t* slot, const EngineFieldDescriptor& field, const std::uint8_t* value) {
    if (field.IsAutoIncrement()) {
        // A nullptr leaves the identity unchanged, so this field cannot be made null.
        if (value != nullptr) std::memcpy(slot + RecordIdentityOffset, value, 4);
        return;
    }
    std::uint8_t* flag = slot + field.offset;
    if (value == nullptr) {
        // Clears the flag byte and all physicalSize value bytes.
        std::memset(flag, 0, field.physicalSize + 1u);
    } else if (field.fieldType == fieldtype::String) {
        StoreString(flag, field, value);
    } else if (field.fieldType == fieldtype::Boolean) {
        StoreBoolean(flag, value);
    } else {
        std::memcpy(flag + 1, value, field.physicalSize);
        // A BLOB reference of 0 is a value without data.
        *flag = field.IsBlob() ? LoadU32(value) != 0 : 1;
    }
}

bool CopiesAsSlotBytes(const EngineFieldDescriptor& from, const EngineFieldDescriptor& to) {
    // Booleans and BLOBs need StoreSlotField's conversions, so they are never copied as raw bytes.
    const bool copied = from.fieldType != fieldtype::Boolean && from.fieldType != fieldtype::Blob;
    const bool sameText = from.fieldType != fieldtype::String || from.size == to.size;
    return copied && sameText && from.HasOwnSlot() && to.HasOwnSlot() && from.fieldType == to.fieldType &&
           from.physicalSize == to.physicalSize;
}

void CopySlotBytes(const std::uint8_t* fromSlot, const EngineFieldDescriptor& from, std::uint8_t* toSlot,
                   const EngineFieldDescriptor& to) {
    std::uint8_t* flag = toSlot + to.offset;
    // A null source clears the whole target field, flag included.
    if (IsSlotFieldNull(fromSlot, from)) {
        std::memset(flag, 0, to.physicalSize + 1u);
        return;
    }
    if (to.fieldType == fieldtype::String) {
        CopyText(fromSlot, from, toSlot, to);
        return;
    }
    // Equal physical sizes, required by CopiesAsSlotBytes, keep this copy inside both fields.
    std::memcpy(flag + 1, fromSlot + from.offset + 1, to.physicalSize);
    *flag = 1;
}

}  // namespace orrisel::engine
