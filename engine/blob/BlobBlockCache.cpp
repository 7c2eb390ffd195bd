/*
 * Owns the blocks in blocks_, finds them by file position through byPosition_, and tracks their
 * use order and state through lists_. TakeEntry grows the cache while it is below capacity, and
 * otherwise reuses the oldest free entry. Only when no entry is free does it grow past capacity
 * (while held) or flush dirty blocks through writeRun_ and try again.
 */
#include "engine/blob/BlobBlockCache.h"

#include <algorithm>

namespace orrisel::engine {

TBlobBlockCache::TBlobBlockCache(std::uint32_t blockSize, TWriteRun writeRun)
    : blockSize_(blockSize), writeRun_(std::move(writeRun)) {}

TBlock* TBlobBlockCache::Find(std::uint32_t position) {
    const auto found = byPosition_.find(position);
    return found == byPosition_.end() ? nullptr : found->second;
}

void TBlobBlockCache::MoveToFront(TBlock* block) { lists_.Use(*block); }

TBlock* TBlobBlockCache::ReuseLeastRecent() const { return static_cast<TBlock*>(lists_.Oldest(TCacheState::Free)); }

TBlock* TBlobBlockCache::NewEntry(std::uint32_t position) {
    blocks_.push_back(std::make_unique<TBlock>(blockSize_));
    TBlock* block = blocks_.back().get();
    lists_.Add(*block);
    block->Reset(position);
    byPosition_[position] = block;
    return block;
}

TBlock* TBlobBlockCache::TakeEntry(std::uint32_t position) {
    if (blocks_.size() < capacity_) return NewEntry(position);
    TBlock* block = ReuseLeastRecent();
    if (block == nullptr && held_) return NewEntry(position);
    if (block == nullptr && WriteDirtyBlocks()) block = ReuseLeastRecent();
    // nullptr when no block could be freed, even after writing.
    if (block == nullptr) return nullptr;
    lists_.Use(*block);
    // The map's node moves to the new position: no allocation per reuse.
    auto node = byPosition_.extract(block->position);
    block->Reset(position);
    node.key() = position;
    byPosition_.insert(std::move(node));
    return block;
}

bool TBlobBlockCache::WriteDirtyBlocks(TCapturedEntries* captured) {
    std::vector<TBlock*> dirty;
    lists_.ForEach(TCacheState::Dirty, [&](TCacheEntry& e) { dirty.push_back(static_cast<TBlock*>(&e)); });
    // Sorting puts blocks at adjacent positions next to each other.
    std::sort(dirty.begin(), dirty.end(), [](const TBlock* a, const TBlock* b) { return a->position < b->position; });
    for (std::size_t first = 0; first < dirty.size();) {
        std::size_t end = first + 1;
        while (end < dirty.size() && dirty[end]->position == dirty[end - 1]->position + blockSize_) ++end;
        const std::vector<TBlock*> run(dirty.begin() + static_cast<std::ptrdiff_t>(first),
                                       dirty.begin() + static_cast<std::ptrdiff_t>(end));
        writeRun_(run);
        for (TBlock* block : run) MarkWritten(*block, captured);
        first = end;
    }
    return !dirty.empty();
}

void TBlobBlockCache::DiscardBlocks() {
    // The map is emptied before the blocks it points to are destroyed.
    byPosition_.clear();
    blocks_.clear();
}

void TBlobBlockCache::UnpinAll() {
    lists_.ForEach(TCacheState::Pinned, [](TCacheEntry& e) { e.ClearPins(); });
}

void TBlobBlockCache::TrimBlockCache() {
    // Each freed block is also dropped from the position map, so Find never returns it.
    TrimCacheEntries(blocks_, capacity_, [&](TBlock& block) { byPosition_.erase(block.position); });
}

}  // namespace orrisel::engine
