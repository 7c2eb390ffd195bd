#include "engine/table/Record.h"

#include <algorithm>
#include <cstring>

#include "engine/format/RecordLayout.h"
#include "engine/format/RecordSlot.h"
#include "engine/format/StoredBytes.h"

namespace orrisel::engine {

void TRecord::Reset(std::uint32_t identity) {
    std::fill(buffer_.begin(), buffer_.end(), 0);
    StoreU32(buffer_.data() + RecordIdentityOffset, identity);
    StoreU32(buffer_.data() + RecordLinkOffset, number_);
    evaluated_ = false;
    SetHeld(false);
    SetDirty(false);
}

void TRecord::Clear() {
    std::fill(buffer_.begin(), buffer_.end(), 0);
    number_ = 0;
    evaluated_ = false;
    ClearPins();
    SetHeld(false);
    SetDirty(false);
}

void TRecord::Load(const std::uint8_t* slot, std::uint32_t storedSize) {
    std::memcpy(buffer_.data(), slot, std::min<std::size_t>(storedSize, buffer_.size()));
    if (Status() == SlotInUse) StoreU32(buffer_.data() + RecordLinkOffset, number_);
    evaluated_ = false;
    SetDirty(false);
}

void TRecord::Store(std::uint8_t* slot, std::uint32_t storedSize) const {
    std::memcpy(slot, buffer_.data(), std::min<std::size_t>(storedSize, buffer_.size()));
}

void TRecord::SetStatus(std::uint8_t status) {
    buffer_[RecordStatusOffset] = status;
    SetDirty(true);
}

std::uint32_t TRecord::DeletedLink() const {
    return Status() == SlotInUse ? 0 : LoadU32(buffer_.data() + RecordLinkOffset);
}

void TRecord::SetLink(std::uint32_t link) {
    StoreU32(buffer_.data() + RecordLinkOffset, link);
    SetDirty(true);
}

std::uint32_t TRecord::Identity() const { return LoadU32(buffer_.data() + RecordIdentityOffset); }

void TRecord::SetIdentity(std::uint32_t identity) {
    StoreU32(buffer_.data() + RecordIdentityOffset, identity);
    SetDirty(true);
}

void TRecord::SetNumber(std::uint32_t number) {
    number_ = number;
    if (Status() == SlotInUse) StoreU32(buffer_.data() + RecordLinkOffset, number);
}

void TRecord::CopyData(const std::uint8_t* record) {
    std::memcpy(buffer_.data() + RecordFieldsOffset, record + RecordFieldsOffset, buffer_.size() - RecordFieldsOffset);
    SetDirty(true);
    evaluated_ = false;
}

void TRecord::MarkDirty() {
    SetDirty(true);
    evaluated_ = false;
}

}  // namespace orrisel::engine
