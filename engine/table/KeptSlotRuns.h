#pragma once
// Runs of a data file's slots that a read-only handle read past its record
// cache, kept for the reads after them: a statement run again asks for the
// same runs, and the session's next open of the unchanged file takes them
// with the rest of what the close kept (see TDataFile::KeepReads). They are
// file bytes as read, never written to, handed out in place and shared: a
// run dropped or pushed out stays with the scan that holds it until the scan
// reads its next run. The table drops them all wherever it drops what it
// read (another process's change found, a close that keeps nothing).
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace orrisel::engine {

class TKeptSlotRuns {
public:
    // A run's buffer, of `capacity` bytes; nothing in it is cleared, the
    // read writes every byte of a run.
    struct TBuffer {
        std::shared_ptr<std::uint8_t[]> bytes;
        std::size_t capacity = 0;
    };
    struct TRun {
        std::uint32_t first = 0, count = 0;
        std::shared_ptr<const std::uint8_t[]> bytes;
        std::size_t capacity = 0;
        bool Holds(std::uint32_t from, std::uint32_t n) const {
            return from >= first && std::uint64_t{from - first} + n <= count;
        }
    };
    // A search runs over every kept run: a few dozen at most.
    static constexpr std::size_t MaxRuns = 32;
    // A statement's runs of both its tables, as a page cache of a few MB
    // holds them: eight of a cursor's longest runs.
    static constexpr std::size_t Budget = std::size_t{8} << 17;

    // The kept run holding slots `first` to first + count - 1, now the last
    // to be pushed out; nullptr when none holds them all.
    const TRun* Find(std::uint32_t first, std::uint32_t count);
    // A buffer of `size` bytes for a run about to be read, the runs used
    // longest ago pushed out to make room (a buffer nobody else holds is
    // used again); nullptr when the run alone is over the budget.
    TBuffer Room(std::size_t size);
    // The run read into a buffer Room gave; runs inside it go.
    void Add(std::uint32_t first, std::uint32_t count, const TBuffer& buffer);
    void Clear();
    bool Empty() const { return runs_.empty(); }
    // The capacity of the buffers held.
    std::size_t Bytes() const { return bytes_; }

private:
    void PushOutFirst();

    // Used longest ago first.
    std::vector<TRun> runs_;
    std::size_t bytes_ = 0;
};

}  // namespace orrisel::engine
