#pragma once
// The record cache of a table: TRecord entries, most recently used first,
// filled by read runs of consecutive slots and written back in sorted runs.
#include <cstdint>
#include <list>
#include <string>
#include <unordered_map>

#include "engine/table/Record.h"

namespace orrisel::engine {

// Where the cache reads and writes slots (deciphered in memory).
class TRecordSlots {
public:
    virtual ~TRecordSlots() = default;
    // Reads `count` slots from `first`; answers how many were in the file
    // (the rest zero). Only an exclusive table may answer fewer.
    virtual std::uint32_t ReadSlots(std::uint32_t first, std::uint32_t count, std::uint8_t* buffer) = 0;
    virtual void WriteSlots(std::uint32_t first, std::uint32_t count, const std::uint8_t* buffer) = 0;
    // Raises 8962 (record buffers corrupt) naming the table; never returns.
    virtual void CacheCorrupt() const = 0;
};

class TRecordCache {
public:
    static constexpr std::uint32_t BufferBudget = 131070;
    static constexpr std::uint32_t MaxEntries = 65535;

    explicit TRecordCache(TRecordSlots& slots) : slots_(slots) {}

    // Empty cache for records of the given sizes.
    void Start(std::uint32_t bufferSize, std::uint32_t storedSize);
    // Every entry freed.
    void Stop();
    std::uint32_t Capacity() const { return capacity_; }
    std::size_t Size() const { return entries_.size(); }

    // The cached record, moved to the front; nullptr when not cached.
    TRecord* Find(std::uint32_t number);
    // An entry at the front carrying `number`, zero-filled and pinned.
    TRecord& Take(std::uint32_t number);
    // Reads `count` slots so that `number` ends at the front; refreshes
    // cached records of the run that are neither pinned nor dirty.
    void ReadRun(std::uint32_t number, std::uint32_t count, bool forward);
    // Writes dirty, unpinned, unmarked records in sorted runs; true when
    // anything was written.
    bool WriteDirty();
    // Dirty records regardless of pins (a flush of the whole table).
    bool WriteAllDirty();
    // The capacity recomputed and the entries beyond it freed.
    void Shrink();
    // Every entry forgotten (another process changed the table, or a failed
    // write must not leave half its work to be flushed later).
    void ResetAll();
    void UnpinAll();
    bool HasDirty() const;

    std::uint32_t Hits() const { return hits_; }
    std::uint32_t Reads() const { return reads_; }
    std::uint32_t Writes() const { return writes_; }

private:
    using TEntries = std::list<TRecord>;

    void MoveToFront(TEntries::iterator it);
    void Renumber(TRecord& record, std::uint32_t number);
    TEntries::iterator FindRoom();
    bool WriteWhere(bool ignorePins);
    void LoadSlot(std::uint32_t number, const std::uint8_t* slot);

    TRecordSlots& slots_;
    TEntries entries_;
    std::unordered_map<std::uint32_t, TEntries::iterator> byNumber_;
    std::uint32_t bufferSize_ = 0;
    std::uint32_t storedSize_ = 0;
    std::uint32_t capacity_ = 0;
    std::uint32_t hits_ = 0, reads_ = 0, writes_ = 0;
};

}  // namespace orrisel::engine
