#include "engine/blob/BlobBlockCache.h"

#include <algorithm>

namespace orrisel::engine {

namespace {

bool Reusable(const TBlock& block) { return !block.dirty && block.pins == 0 && !block.marked; }

}  // namespace

TBlobBlockCache::TBlobBlockCache(std::uint32_t blockSize, TWriteRun writeRun)
    : blockSize_(blockSize), writeRun_(std::move(writeRun)) {}

TBlock* TBlobBlockCache::Find(std::uint32_t position) {
    const auto found = byPosition_.find(position);
    return found == byPosition_.end() ? nullptr : found->second->get();
}

void TBlobBlockCache::MoveToFront(TBlock* block) {
    const auto at = byPosition_.at(block->position);
    blocks_.splice(blocks_.begin(), blocks_, at);
}

TBlock* TBlobBlockCache::ReuseLeastRecent() {
    for (auto it = blocks_.rbegin(); it != blocks_.rend(); ++it) {
        if (Reusable(**it)) return it->get();
    }
    return nullptr;
}

TBlock* TBlobBlockCache::TakeEntry(std::uint32_t position) {
    TBlock* block = nullptr;
    if (blocks_.size() < capacity_) {
        blocks_.push_front(std::make_unique<TBlock>(blockSize_));
        block = blocks_.front().get();
    } else {
        block = ReuseLeastRecent();
        if (block == nullptr && WriteDirtyBlocks()) block = ReuseLeastRecent();
        if (block == nullptr) return nullptr;
        const auto at = byPosition_.at(block->position);
        byPosition_.erase(block->position);
        blocks_.splice(blocks_.begin(), blocks_, at);
    }
    block->Reset(position);
    byPosition_[position] = blocks_.begin();
    return block;
}

bool TBlobBlockCache::WriteDirtyBlocks() {
    std::vector<TBlock*> dirty;
    for (const auto& block : blocks_) {
        if (block->dirty && block->pins == 0 && !block->marked) dirty.push_back(block.get());
    }
    std::sort(dirty.begin(), dirty.end(), [](const TBlock* a, const TBlock* b) { return a->position < b->position; });
    for (std::size_t first = 0; first < dirty.size();) {
        std::size_t end = first + 1;
        while (end < dirty.size() && dirty[end]->position == dirty[end - 1]->position + blockSize_) ++end;
        const std::vector<TBlock*> run(dirty.begin() + static_cast<std::ptrdiff_t>(first),
                                       dirty.begin() + static_cast<std::ptrdiff_t>(end));
        writeRun_(run);
        for (TBlock* block : run) block->dirty = false;
        first = end;
    }
    return !dirty.empty();
}

void TBlobBlockCache::DiscardBlocks() {
    byPosition_.clear();
    blocks_.clear();
}

void TBlobBlockCache::UnpinAll() {
    for (const auto& block : blocks_) block->pins = 0;
}

void TBlobBlockCache::TrimBlockCache() {
    for (auto it = blocks_.end(); blocks_.size() > capacity_ && it != blocks_.begin();) {
        --it;
        if (!Reusable(**it)) continue;
        byPosition_.erase((*it)->position);
        it = blocks_.erase(it);
    }
}

}  // namespace orrisel::engine
