/*
 * Keeps shared run buffers in a vector ordered from least to most recently used, bounded by
 * MaxRuns entries and Budget bytes. Room pushes out the oldest runs and may hand back one of their
 * buffers. Add then files the read run, and Find moves a hit to the back.
 */
#include "engine/table/KeptSlotRuns.h"

#include <algorithm>
#include <utility>

namespace orrisel::engine {

const TKeptSlotRuns::TRun* TKeptSlotRuns::Find(std::uint32_t first, std::uint32_t count) {
    // Searching from the newest end means the most recently used run that holds the slots wins.
    const auto found =
        std::find_if(runs_.rbegin(), runs_.rend(), [&](const TRun& run) { return run.Holds(first, count); });
    if (found == runs_.rend()) return nullptr;
    // The last used goes last: moved behind the others.
    std::rotate(found.base() - 1, found.base(), runs_.end());
    return &runs_.back();
}

TKeptSlotRuns::TBuffer TKeptSlotRuns::Room(std::size_t size) {
    if (size == 0 || size > Budget) return {};
    TBuffer reused;
    // Both limits must allow the new run: with Budget at 1048576, a 300000-byte run pushes out old
    // runs until at most 748576 bytes remain.
    while (!runs_.empty() && (bytes_ + size > Budget || runs_.size() >= MaxRuns)) {
        TRun& oldest = runs_.front();
        // Nobody reads it any more: its buffer takes the new run.
        if (!reused.bytes && oldest.bytes.use_count() == 1 && oldest.capacity >= size)
            reused = {std::const_pointer_cast<std::uint8_t[]>(oldest.bytes), oldest.capacity};
        PushOutFirst();
    }
    if (reused.bytes) return reused;
    return {std::make_shared_for_overwrite<std::uint8_t[]>(size), size};
}

void TKeptSlotRuns::Add(std::uint32_t first, std::uint32_t count, const TBuffer& buffer) {
    if (count == 0 || !buffer.bytes) return;
    const TRun added{first, count, buffer.bytes, buffer.capacity};
    // Only runs lying wholly inside the new one go; a run that overlaps it in part stays.
    std::erase_if(runs_, [&](const TRun& run) {
        const bool inside = added.Holds(run.first, run.count);
        if (inside) bytes_ -= run.capacity;
        return inside;
    });
    bytes_ += added.capacity;
    runs_.push_back(added);
    while (bytes_ > Budget && runs_.size() > 1) PushOutFirst();
}

void TKeptSlotRuns::Clear() {
    runs_.clear();
    bytes_ = 0;
}

void TKeptSlotRuns::PushOutFirst() {
    bytes_ -= runs_.front().capacity;
    runs_.erase(runs_.begin());
}

}  // namespace orrisel::engine
