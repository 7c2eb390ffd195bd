#pragma once
// The blocks of a ".BLB" file held in memory, most recently used first.
// Clean blocks are reused; dirty ones leave only through a write, in runs
// of consecutive positions.
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <unordered_map>
#include <vector>

#include "engine/blob/BlobBlock.h"

namespace orrisel::engine {

class TBlobBlockCache {
public:
    // Writes blocks at consecutive positions starting with the first.
    using TWriteRun = std::function<void(const std::vector<TBlock*>& run)>;

    TBlobBlockCache(std::uint32_t blockSize, TWriteRun writeRun);

    void SetCapacity(std::size_t capacity) { capacity_ = capacity; }
    std::size_t Capacity() const { return capacity_; }
    std::size_t Count() const { return blocks_.size(); }

    TBlock* Find(std::uint32_t position);
    void MoveToFront(TBlock* block);
    // A reset block for the position at the front: a new one below the
    // capacity, else the least recently used clean, unpinned, unmarked one
    // (dirty blocks are written to free one). nullptr when none can be had.
    TBlock* TakeEntry(std::uint32_t position);

    // Writes every dirty, unpinned, unmarked block; true when any was.
    bool WriteDirtyBlocks();
    // Forgets every block, written or not.
    void DiscardBlocks();
    void UnpinAll();
    // Frees clean, unpinned blocks beyond the capacity from the back.
    void TrimBlockCache();

private:
    using List = std::list<std::unique_ptr<TBlock>>;

    TBlock* ReuseLeastRecent();

    std::uint32_t blockSize_;
    TWriteRun writeRun_;
    std::size_t capacity_ = 0;
    List blocks_;
    std::unordered_map<std::uint32_t, List::iterator> byPosition_;
};

}  // namespace orrisel::engine
