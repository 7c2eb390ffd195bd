/*
 * Links a record's BLOB field slot to the TBlobFile that holds the value. The four bytes after the
 * slot's first byte hold a signed reference: zero or positive is the stored first block, and
 * negative is the negated handle while the value is open. OpenBlobField opens the value by that
 * reference and writes -handle in its place. CloseBlobField closes the handle and writes back the
 * first block the file reports. The read, write, truncate and size calls hand the slot's handle
 * straight to the file, so they work only between those two calls.
 */
#include "engine/blob/BlobFields.h"

#include <cstdint>

#include "engine/format/RecordSlot.h"
#include "engine/format/StoredBytes.h"

namespace orrisel::engine {

namespace {

std::int32_t SlotReference(const std::uint8_t* record, const EngineFieldDescriptor& field) {
    // Read unsigned and taken as signed, so a stored -handle comes back negative.
    return static_cast<std::int32_t>(LoadU32(record + field.offset + 1));
}

void PutSlotReference(std::uint8_t* record, const EngineFieldDescriptor& field, std::int32_t reference) {
    StoreU32(record + field.offset + 1, static_cast<std::uint32_t>(reference));
}

// The handle the field's slot holds, 0 when it holds none (no value has
// handle 0); NotABlobField stops the call.
TStatus SlotHandle(const EngineFieldDescriptor& field, const std::uint8_t* record, std::int32_t& handle) {
    if (!field.IsBlob()) return status::NotABlobField;
    const std::int32_t reference = SlotReference(record, field);
    // INT32_MIN is left out because its negation does not fit an int32_t. A reference of -7 gives
    // handle 7, and 0 or any positive reference gives 0.
    handle = reference < 0 && reference != INT32_MIN ? -reference : 0;
    return status::Ok;
}

// The open handle of the field, or the status that stops the call. The
// file's calls answer a handle that is not open with 10030 themselves, so
// those take the slot's handle without looking it up first.
TStatus OpenHandle(const TBlobFile& file, const EngineFieldDescriptor& field, const std::uint8_t* record,
                   std::int32_t& handle) {
    if (const TStatus result = SlotHandle(field, record, handle); result != status::Ok) return result;
    // Handle 0 is never open, so a slot with no handle fails here without asking the file.
    return handle != 0 && file.IsOpenBlob(handle) ? status::Ok : status::BadBlobHandle;
}

}  // namespace

TStatus OpenBlobField(TBlobFile& file, const EngineFieldDescriptor& field, std::uint8_t* record,
                      TBlobOpenMode mode) {
    if (!field.IsBlob()) return status::NotABlobField;
    const std::int32_t reference = SlotReference(record, field);
    if (reference < 0) {
        std::int32_t handle = 0;
        // The value is already open: the result is Ok only while that handle is still open, and
        // any failure is reported as BadBlobOffset.
        return OpenHandle(file, field, record, handle) == status::Ok ? status::Ok : status::BadBlobOffset;
    }
    std::int32_t handle = 0;
    const TStatus result = file.OpenBlob(static_cast<std::uint32_t>(reference), field.fieldNumber,
                                         RecordSlotLink(record), mode, handle);
    // On failure the slot keeps its block reference.
    if (result == status::Ok) PutSlotReference(record, field, -handle);
    return result;
}

TStatus CloseBlobField(TBlobFile& file, const EngineFieldDescriptor& field, std::uint8_t* record) {
    std::int32_t handle = 0;
    if (const TStatus result = SlotHandle(field, record, handle); result != status::Ok) return result;
    std::uint32_t firstBlock = 0;
    const TStatus result = file.CloseBlob(handle, firstBlock);
    // A firstBlock of 0, meaning no chain, is stored as a reference of 0.
    if (result == status::Ok) PutSlotReference(record, field, static_cast<std::int32_t>(firstBlock));
    return result;
}

TStatus ReadBlobField(TBlobFile& file, const EngineFieldDescriptor& field, const std::uint8_t* record,
                      std::uint32_t offset, void* destination, std::uint32_t length, std::uint32_t& count) {
    // Zeroed first, so a rejected call reports nothing read.
    count = 0;
    std::int32_t handle = 0;
    if (const TStatus result = SlotHandle(field, record, handle); result != status::Ok) return result;
    return file.ReadBlob(handle, offset, destination, length, count);
}

TStatus WriteBlobField(TBlobFile& file, const EngineFieldDescriptor& field, const std::uint8_t* record,
                       std::uint32_t offset, std::uint32_t length, const void* source) {
    std::int32_t handle = 0;
    if (const TStatus result = SlotHandle(field, record, handle); result != status::Ok) return result;
    return file.WriteBlob(handle, offset, length, source);
}

TStatus TruncateBlobField(TBlobFile& file, const EngineFieldDescriptor& field, const std::uint8_t* record,
                          std::uint32_t length) {
    std::int32_t handle = 0;
    if (const TStatus result = SlotHandle(field, record, handle); result != status::Ok) return result;
    return file.TruncateBlob(handle, length);
}

TStatus GetBlobFieldSize(TBlobFile& file, const EngineFieldDescriptor& field, const std::uint8_t* record,
                         std::uint32_t& length) {
    std::int32_t handle = 0;
    if (const TStatus result = SlotHandle(field, record, handle); result != status::Ok) return result;
    return file.GetBlobSize(handle, length);
}

}  // namespace orrisel::engine
