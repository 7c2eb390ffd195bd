#pragma once
// The blocks of a ".BLB" file held in memory, in the order of their last
// use. Clean blocks are reused; dirty ones leave only through a write, in
// runs of consecutive positions. Pinned, marked, dirty and reusable blocks
// are kept in lists of their own (CacheEntry.h), so making room never walks
// past blocks it cannot take.
#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

#include "engine/base/CacheEntry.h"
#include "engine/blob/BlobBlock.h"

namespace orrisel::engine {

class TBlobBlockCache {
public:
    // Writes blocks at consecutive positions starting with the first.
    using TWriteRun = std::function<void(const std::vector<TBlock*>& run)>;

    TBlobBlockCache(std::uint32_t blockSize, TWriteRun writeRun);

    void SetCapacity(std::size_t capacity) { capacity_ = capacity; }
    std::size_t Capacity() const { return capacity_; }
    // Changed blocks nothing pins: those a full cache writes to make room.
    std::size_t DirtyCount() const { return lists_.Count(TCacheState::Dirty); }
    std::size_t Count() const { return blocks_.size(); }

    TBlock* Find(std::uint32_t position);
    // The block becomes the one used last.
    void MoveToFront(TBlock* block);
    // A reset block for the position, used last: a new one below the
    // capacity, else the least recently used clean, unpinned, unmarked one
    // (dirty blocks are written to free one). nullptr when none can be had.
    TBlock* TakeEntry(std::uint32_t position);
    // While held, a full cache takes a new block rather than write dirty
    // ones (TBlobFile::THeldWrites).
    void SetHeld(bool held) { held_ = held; }
    bool Held() const { return held_; }

    // Writes every dirty, unpinned, unmarked block; true when any was. With
    // `captured`, they are left dirty and listed there.
    bool WriteDirtyBlocks(TCapturedEntries* captured = nullptr);
    // Forgets every block, written or not.
    void DiscardBlocks();
    void UnpinAll();
    // Frees clean, unpinned blocks beyond the capacity, least recently used first.
    void TrimBlockCache();

private:
    TBlock* ReuseLeastRecent() const;
    TBlock* NewEntry(std::uint32_t position);

    std::uint32_t blockSize_;
    TWriteRun writeRun_;
    std::size_t capacity_ = 0;
    bool held_ = false;
    // Before the blocks: they leave the lists when freed.
    TCacheLists lists_;
    std::vector<std::unique_ptr<TBlock>> blocks_;
    std::unordered_map<std::uint32_t, TBlock*> byPosition_;
};

}  // namespace orrisel::engine
