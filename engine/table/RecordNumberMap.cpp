#include "engine/table/RecordNumberMap.h"

#include <algorithm>
#include <utility>

namespace orrisel::engine {

namespace {
constexpr std::size_t kFirstSize = 16;
}  // namespace

// Fibonacci hashing: consecutive numbers (what a scan reads) spread evenly.
std::size_t TRecordNumberMap::Home(std::uint32_t number) const {
    return static_cast<std::size_t>((number * 2654435769u) >> shift_);
}

std::size_t TRecordNumberMap::Probe(std::uint32_t number) const {
    std::size_t at = Home(number);
    while (slots_[at].number != 0 && slots_[at].number != number) at = Next(at);
    return at;
}

TRecord* TRecordNumberMap::Find(std::uint32_t number) const {
    if (size_ == 0 || number == 0) return nullptr;
    const TSlot& slot = slots_[Probe(number)];
    return slot.number == number ? slot.record : nullptr;
}

void TRecordNumberMap::Set(std::uint32_t number, TRecord* record) {
    if (number == 0) return;
    // At most half full, so probe runs stay short.
    if ((size_ + 1) * 2 > slots_.size()) Grow(slots_.empty() ? kFirstSize : slots_.size() * 2);
    TSlot& slot = slots_[Probe(number)];
    if (slot.number == 0) ++size_;
    slot = {number, record};
}

void TRecordNumberMap::Erase(std::uint32_t number) {
    if (size_ == 0 || number == 0) return;
    std::size_t hole = Probe(number);
    if (slots_[hole].number == 0) return;
    slots_[hole] = {};
    --size_;
    // Later entries of the run whose home does not lie between the hole
    // and themselves move back into it, so every probe run stays unbroken.
    for (std::size_t at = Next(hole); slots_[at].number != 0; at = Next(at)) {
        const std::size_t home = Home(slots_[at].number);
        const bool reachable = hole <= at ? (home > hole && home <= at) : (home > hole || home <= at);
        if (reachable) continue;
        slots_[hole] = slots_[at];
        slots_[at] = {};
        hole = at;
    }
}

void TRecordNumberMap::Clear() {
    slots_.assign(slots_.size(), TSlot{});
    size_ = 0;
}

void TRecordNumberMap::Reserve(std::size_t count) {
    if (count * 2 > slots_.size()) Grow(count * 2);
}

void TRecordNumberMap::Grow(std::size_t slots) {
    std::vector<TSlot> old = std::move(slots_);
    std::size_t size = std::max(kFirstSize, old.size());
    while (size < slots) size *= 2;
    slots_.assign(size, TSlot{});
    shift_ = 32;
    for (std::size_t n = size; n > 1; n >>= 1) --shift_;
    size_ = 0;
    for (const TSlot& slot : old) {
        if (slot.number != 0) Set(slot.number, slot.record);
    }
}

}  // namespace orrisel::engine
