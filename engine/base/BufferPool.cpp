/*
 * Keeps given buffers in one list under one mutex, with a running total of their capacities that
 * Take lowers, Give raises and Clear resets.
 */
#include "engine/base/BufferPool.h"

#include <algorithm>
#include <utility>

namespace orrisel::engine {

TBufferPool::TBuffer TBufferPool::Take() {
    const std::lock_guard lock(mutex_);
    if (kept_.empty()) return {};
    // The largest goes out first, so a taker seldom has to grow what it gets.
    const auto largest = std::max_element(kept_.begin(), kept_.end(), [](const TBuffer& a, const TBuffer& b) {
        return a.capacity() < b.capacity();
    });
    TBuffer buffer = std::move(*largest);
    kept_.erase(largest);
    keptBytes_ -= buffer.capacity();
    return buffer;
}

void TBufferPool::Give(TBuffer& buffer) noexcept {
    TBuffer taken = std::exchange(buffer, {});
    const std::size_t bytes = taken.capacity();
    if (bytes == 0) return;
    const std::lock_guard lock(mutex_);
    // A refused buffer is freed after the lock is released, since locals end in reverse order. The
    // push_back stays within the MaxBuffers slots reserved at construction, so it never allocates.
    if (kept_.size() >= MaxBuffers || keptBytes_ + bytes > bound_) return;  // freed on leaving
    keptBytes_ += bytes;
    kept_.push_back(std::move(taken));
}

void TBufferPool::Clear() {
    const std::lock_guard lock(mutex_);
    kept_.clear();
    keptBytes_ = 0;
}

std::size_t TBufferPool::KeptBytes() const {
    const std::lock_guard lock(mutex_);
    return keptBytes_;
}

std::size_t TBufferPool::KeptCount() const {
    const std::lock_guard lock(mutex_);
    return kept_.size();
}

}  // namespace orrisel::engine
