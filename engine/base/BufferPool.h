#pragma once
// Byte buffers a session keeps between statements. A table's journal record
// and its record runs grow to tens or hundreds of KB in one statement and
// were freed at its close; the allocator then handed that memory back to the
// system and the next statement faulted it in again. Taken when a table
// opens and given back when it closes, the buffers keep their capacity
// instead, up to a bound.
//
// A buffer comes out as it went in: its capacity, its size and the bytes
// within that size, which its last user wrote (no byte within a vector's size
// is unset memory). A taker sets the size it needs and writes every byte it
// reads: sized within the old size, nothing is zero-filled (a 40 KB read run
// costs no 40 KB clear each statement); grown past it, the new bytes are
// zero-filled as a fresh vector's. A taker that appends clears it first.
// Safe to use from several threads.
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

namespace orrisel::engine {

class TBufferPool {
public:
    using TBuffer = std::vector<std::uint8_t>;

    static constexpr std::size_t DefaultBound = std::size_t{2} << 20;
    static constexpr std::size_t MaxBuffers = 16;

    // Room for every kept buffer is made here, so Give never allocates
    // (it runs in closes and destructors).
    explicit TBufferPool(std::size_t boundBytes = DefaultBound) : bound_(boundBytes) { kept_.reserve(MaxBuffers); }
    TBufferPool(const TBufferPool&) = delete;
    TBufferPool& operator=(const TBufferPool&) = delete;

    // The kept buffer of the largest capacity, as it was given; a new empty
    // one when none is kept.
    TBuffer Take();
    // Never throws. Keeps the buffer's capacity while the bound and the count allow, else
    // frees it; `buffer` is left empty without capacity either way.
    void Give(TBuffer& buffer) noexcept;
    // Every kept buffer freed.
    void Clear();

    std::size_t KeptBytes() const;
    std::size_t KeptCount() const;

private:
    mutable std::mutex mutex_;
    std::vector<TBuffer> kept_;
    std::size_t keptBytes_ = 0;
    std::size_t bound_;
};

}  // namespace orrisel::engine
