/*
 * A pointer list over a vector kept at the capacity's length, with count_ marking the used front;
 * slots past the count may hold stale pointers, which SetCount clears when it grows the count.
 * Range errors throw EListError through the virtual Error.
 */
#include "engine/base/SystemList.h"

#include <algorithm>
#include <new>
#include <string>

#include "engine/base/DbEngineError.h"

namespace orrisel::engine {

void TSystemList::CheckIndex(std::int32_t index, std::int32_t limit) const {
    if (index < 0 || index >= limit) Error("List index out of bounds (%d)", index);
}

std::int32_t TSystemList::Add(void* item) {
    if (count_ == capacity_) Grow();
    items_[count_] = item;
    return count_++;
}

void TSystemList::Insert(std::int32_t index, void* item) {
    // count_ itself is a valid index here, so Insert can append.
    CheckIndex(index, count_ + 1);
    if (count_ == capacity_) Grow();
    std::move_backward(items_.begin() + index, items_.begin() + count_, items_.begin() + count_ + 1);
    items_[index] = item;
    ++count_;
}

void TSystemList::Delete(std::int32_t index) {
    CheckIndex(index, count_);
    std::move(items_.begin() + index + 1, items_.begin() + count_, items_.begin() + index);
    items_[--count_] = nullptr;
}

void* TSystemList::Get(std::int32_t index) const {
    CheckIndex(index, count_);
    return items_[index];
}

void TSystemList::Move(std::int32_t current, std::int32_t target) {
    if (current == target) return;
    CheckIndex(target, count_);
    void* item = Get(current);
    // Deleting first keeps target a valid insert point: [A, B, C] with Move(0, 2) becomes [B, C],
    // then [B, C, A].
    Delete(current);
    Insert(target, item);
}

void TSystemList::SetCapacity(std::int32_t capacity) {
    if (capacity < count_ || capacity >= MaxListSize) Error("List capacity out of bounds (%d)", capacity);
    try {
        items_.resize(static_cast<std::size_t>(capacity), nullptr);
        if (capacity == 0) items_.shrink_to_fit();
    } catch (const std::bad_alloc&) {
        RaiseEngineError(status::OutOfMemory);
    }
    capacity_ = capacity;
}

void TSystemList::SetCount(std::int32_t count) {
    if (count < 0 || count >= MaxListSize) Error("List count out of bounds (%d)", count);
    if (count > capacity_) SetCapacity(count);
    // Slots between the old and new count may keep pointers from before a shrink; they are nulled
    // here.
    if (count > count_) std::fill(items_.begin() + count_, items_.begin() + count, nullptr);
    count_ = count;
}

void TSystemList::Clear() {
    // The count drops first because SetCapacity refuses a capacity below it.
    count_ = 0;
    SetCapacity(0);
}

void TSystemList::Sort(TPointerCompare compare) {
    if (count_ > 1) QuickSortPointers(items_.data(), 0, count_ - 1, compare);
}

void TSystemList::Grow() {
    // Capacities run 0, 4, 8, 12, 28, 44, 60, 76, 95, adding a quarter from 65 on.
    std::int32_t delta = capacity_ < 9 ? 4 : capacity_ < 65 ? 16 : capacity_ / 4;
    SetCapacity(capacity_ + delta);
}

void TSystemList::Error(const char* message, std::int32_t value) const {
    std::string text(message);
    // Each message passed here carries one %d, replaced by the value.
    text.replace(text.find("%d"), 2, std::to_string(value));
    throw EListError(text);
}

}  // namespace orrisel::engine
