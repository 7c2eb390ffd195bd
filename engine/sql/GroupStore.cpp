#include "engine/sql/GroupStore.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>

namespace orrisel::engine {

TGroupState& TGroupStore::Add() {
    const std::size_t number = states_.size();
    const TBlockPlace place = PlaceOf(number);
    if (place.block == rowBlocks_.size()) {
        const std::size_t groups = std::size_t{1} << place.block;
        rowBlocks_.push_back(std::make_unique_for_overwrite<std::uint8_t[]>(groups * rowSize_));
        accumulatorBlocks_.emplace_back(groups * columns_);
        // Value-initialised: a new group's counts and sums start from zero.
        takenBlocks_.push_back(std::make_unique<std::int32_t[]>(groups * columns_));
        sumBlocks_.push_back(std::make_unique<double[]>(groups * columns_));
    }
    TGroupState& group = states_.emplace_back();
    group.number = number;
    group.row = rowBlocks_[place.block].get() + place.offset * rowSize_;
    std::memset(group.row, 0, rowSize_);
    // Groups are added in order: the block's next accumulators are this group's.
    group.accumulators = accumulatorBlocks_[place.block].Make(columns_);
    group.taken = takenBlocks_[place.block].get() + place.offset * columns_;
    group.avgSums = sumBlocks_[place.block].get() + place.offset * columns_;
    return group;
}

TGroupStore::TAccumulatorBlock::TAccumulatorBlock(std::size_t capacity)
    : nodes_(std::allocator<ExpressionNode>().allocate(capacity)), capacity_(capacity) {}

TGroupStore::TAccumulatorBlock::~TAccumulatorBlock() {
    std::destroy_n(nodes_, made_);
    std::allocator<ExpressionNode>().deallocate(nodes_, capacity_);
}

ExpressionNode* TGroupStore::TAccumulatorBlock::Make(std::size_t count) {
    ExpressionNode* first = nodes_ + made_;
    std::uninitialized_default_construct_n(first, count);
    made_ += count;
    return first;
}

TGroupStore::TBlockPlace TGroupStore::PlaceOf(std::size_t number) {
    const std::size_t block = static_cast<std::size_t>(std::bit_width(number + 1)) - 1;
    return {block, number + 1 - (std::size_t{1} << block)};
}

std::string_view TGroupStore::KeepKey(std::string_view key) {
    // Keys of a few dozen bytes: one block takes many; a longer key than a
    // block's size gets a block of its own.
    constexpr std::size_t kKeyBlock = 4096;
    if (key.empty()) return {};  // also before any block is there
    if (key.size() > keyRoom_) {
        keyRoom_ = std::max(kKeyBlock, key.size());
        keyBlocks_.push_back(std::make_unique_for_overwrite<char[]>(keyRoom_));
        keyUsed_ = 0;
    }
    char* at = keyBlocks_.back().get() + keyUsed_;
    std::memcpy(at, key.data(), key.size());
    keyUsed_ += key.size();
    keyRoom_ -= key.size();
    return {at, key.size()};
}

TGroupState*& TGroupLookup::Add(const TProbe& missing, std::string_view kept) {
    // At most three quarters taken: a miss ends at a free entry soon.
    if ((count_ + 1) * 4 > entries_.size() * 3) Grow();
    TEntry& entry = entries_[Slot(missing.hash, kept)];
    entry = TEntry{missing.hash, kept.data(), kept.size(), nullptr};
    // An empty key still marks its entry taken.
    if (entry.key == nullptr) entry.key = "";
    ++count_;
    return entry.value;
}

void TGroupLookup::Grow() {
    std::vector<TEntry> old(std::max<std::size_t>(16, entries_.size() * 2));
    old.swap(entries_);
    const std::size_t mask = entries_.size() - 1;
    for (const TEntry& entry : old) {
        if (entry.key == nullptr) continue;
        std::size_t at = entry.hash & mask;
        while (entries_[at].key != nullptr) at = (at + 1) & mask;
        entries_[at] = entry;
    }
}

}  // namespace orrisel::engine
