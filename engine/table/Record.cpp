/*
 * Reads and writes the header fields of one slot buffer: status, link and identity. While the slot
 * is in use, the cached number is mirrored into the link field. Most setters mark the record
 * dirty, and those that change field bytes also clear the evaluated flag.
 */
#include "engine/table/Record.h"

#include <algorithm>
#include <cstring>

#include "engine/format/RecordLayout.h"
#include "engine/format/RecordSlot.h"
#include "engine/format/StoredBytes.h"

namespace orrisel::engine {

void TRecord::Reset(std::uint32_t identity) {
    std::fill_n(buffer_, size_, 0);
    StoreU32(buffer_ + RecordIdentityOffset, identity);
    // The link field carries the record's current number.
    StoreU32(buffer_ + RecordLinkOffset, number_);
    evaluated_ = false;
    SetHeld(false);
    SetDirty(false);
}

void TRecord::Clear() {
    Forget();
    ClearPins();
    SetHeld(false);
    SetDirty(false);
}

// Unlike Clear, pins and the held and dirty states are left as they are.
void TRecord::Forget() {
    std::fill_n(buffer_, size_, 0);
    number_ = 0;
    evaluated_ = false;
}

void TRecord::Load(const std::uint8_t* slot, std::uint32_t storedSize) {
    // At most the buffer's size is copied; when the stored size is smaller, the bytes past it keep
    // their earlier contents.
    std::memcpy(buffer_, slot, std::min(storedSize, size_));
    // The file's link bytes of an in-use slot are replaced by the cached number.
    if (Status() == SlotInUse) StoreU32(buffer_ + RecordLinkOffset, number_);
    evaluated_ = false;
    SetDirty(false);
}

void TRecord::Store(std::uint8_t* slot, std::uint32_t storedSize) const {
    std::memcpy(slot, buffer_, std::min(storedSize, size_));
}

void TRecord::SetStatus(std::uint8_t status) {
    buffer_[RecordStatusOffset] = status;
    SetDirty(true);
}

std::uint32_t TRecord::DeletedLink() const {
    // Only a deleted slot's link field holds a chain link, so an in-use record reports 0.
    return Status() == SlotInUse ? 0 : LoadU32(buffer_ + RecordLinkOffset);
}

void TRecord::SetLink(std::uint32_t link) {
    StoreU32(buffer_ + RecordLinkOffset, link);
    SetDirty(true);
}

std::uint32_t TRecord::Identity() const { return LoadU32(buffer_ + RecordIdentityOffset); }

void TRecord::SetIdentity(std::uint32_t identity) {
    StoreU32(buffer_ + RecordIdentityOffset, identity);
    SetDirty(true);
}

void TRecord::SetNumber(std::uint32_t number) {
    number_ = number;
    // A deleted slot keeps its link, because only number_ changes.
    if (Status() == SlotInUse) StoreU32(buffer_ + RecordLinkOffset, number);
}

void TRecord::CopyData(const std::uint8_t* record) {
    // Status, link and identity of this record are kept; only the field bytes come from the
    // caller.
    std::memcpy(buffer_ + RecordFieldsOffset, record + RecordFieldsOffset, size_ - RecordFieldsOffset);
    SetDirty(true);
    evaluated_ = false;
}

void TRecord::MarkDirty() {
    SetDirty(true);
    evaluated_ = false;
}

}  // namespace orrisel::engine
