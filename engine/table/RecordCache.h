#pragma once
// The record cache of a table: TRecord entries in the order of their last
// use, filled by read runs of consecutive slots and written back in sorted
// runs. Pinned, marked, dirty and reusable records are kept in lists of
// their own, so making room takes the least recently used reusable record
// without walking past the others, and unpinning touches only pinned ones.
#include <algorithm>
#include <cstdint>
#include <deque>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "engine/base/CacheEntry.h"
#include "engine/table/Record.h"
#include "engine/table/RecordNumberMap.h"

namespace orrisel::engine {

// Where the cache reads and writes slots (deciphered in memory).
class TRecordSlots {
public:
    virtual ~TRecordSlots() = default;
    // Reads `count` slots from `first`; answers how many were in the file
    // (the rest zero). Only an exclusive table may answer fewer.
    virtual std::uint32_t ReadSlots(std::uint32_t first, std::uint32_t count, std::uint8_t* buffer) = 0;
    virtual void WriteSlots(std::uint32_t first, std::uint32_t count, const std::uint8_t* buffer) = 0;
    // Where the stored bytes of `count` slots from `first` go while the
    // file's writes are captured (a journal's): put there, they count as
    // written. nullptr when they must be written with WriteSlots.
    virtual std::uint8_t* SlotSpace(std::uint32_t /*first*/, std::uint32_t /*count*/) { return nullptr; }
    // Raises 8962 (record buffers corrupt) naming the table; never returns.
    virtual void CacheCorrupt() const = 0;
};

// Clean records a closed table leaves for its next open of the same bytes
// (TDataFile decides when they still are): each one's number and stored
// bytes, as a read of its slot would load them, the one used last first.
struct TKeptCacheRecords {
    std::uint32_t storedSize = 0;
    std::vector<std::uint32_t> numbers;
    std::vector<std::uint8_t> bytes;
    std::size_t Bytes() const { return bytes.size() + numbers.size() * sizeof(std::uint32_t); }
};

class TRecordCache {
public:
    static constexpr std::uint32_t BufferBudget = 131070;
    static constexpr std::uint32_t MaxEntries = 65535;

    explicit TRecordCache(TRecordSlots& slots) : slots_(slots) {}

    // Empty cache for records of the given sizes.
    void Start(std::uint32_t bufferSize, std::uint32_t storedSize);
    // Every entry freed, their buffers in a few blocks.
    void Stop();
    std::uint32_t Capacity() const { return capacity_; }
    // Changed records no operation pins: those a full cache writes to make room.
    std::size_t DirtyCount() const { return lists_.Count(TCacheState::Dirty); }
    std::size_t PinnedCount() const { return lists_.Count(TCacheState::Pinned); }
    // Records a read run may place without taking the entry of one that is
    // dirty, pinned or held.
    std::uint32_t RunRoom() const {
        const std::size_t kept = DirtyCount() + PinnedCount() + lists_.Count(TCacheState::Held);
        return capacity_ - static_cast<std::uint32_t>(std::min<std::size_t>(kept, capacity_));
    }
    std::size_t Size() const { return entries_.size(); }

    // The cached record, now the one used last; nullptr when not cached.
    TRecord* Find(std::uint32_t number);
    // Find and a pin in one move between the lists (as Find then Pin leave
    // it): the cached record, pinned, the one used last; nullptr when not
    // cached. A record holding the most pins a record may is a fault (8962).
    TRecord* FindPinned(std::uint32_t number);
    // The cached record, its place in the order of use unchanged.
    const TRecord* Peek(std::uint32_t number) const { return byNumber_.Find(number); }
    TRecord* Peek(std::uint32_t number) { return byNumber_.Find(number); }
    // A record Peek found, pinned as FindPinned pins it: a caller that looked
    // at it first does not look it up again.
    void PinFound(TRecord& record) {
        ++hits_;
        if (!record.PinAsUsed()) slots_.CacheCorrupt();
    }
    // An entry used last carrying `number`, zero-filled and pinned.
    TRecord& Take(std::uint32_t number);
    // Reads `count` slots so that `number` is the one used last; refreshes
    // cached records of the run that are neither pinned nor dirty. With a
    // bitmap of the records `wanted`, only those of the run and `number`
    // are placed: a sparse scan's hidden records would only push out others.
    void ReadRun(std::uint32_t number, std::uint32_t count, bool forward, std::span<const std::uint8_t> wanted = {});
    // Writes dirty, unpinned, unmarked records in sorted runs; true when
    // anything was written.
    bool WriteDirty();
    // Dirty records regardless of pins (a flush of the whole table); with
    // `captured`, they are left dirty and listed there.
    bool WriteAllDirty(TCapturedEntries* captured = nullptr);
    // The capacity recomputed and the entries beyond it freed, the last
    // made first.
    void Shrink();
    // The records neither dirty, pinned nor held, the ones used last first,
    // as many as `budget` bytes hold: a dirty one is not what the file holds.
    TKeptCacheRecords KeepClean(std::size_t budget);
    // The kept records placed as reads of their slots would place them, the
    // one used last last, as many as the cache holds; nothing when their
    // size is not this cache's stored size. Only an empty cache takes them.
    void PlaceKept(const TKeptCacheRecords& kept);
    // Every entry forgotten (another process changed the table, or a failed
    // write must not leave half its work to be flushed later, or the table
    // emptied); the emptied entries are used again before new ones are made.
    void ResetAll();
    void UnpinAll();
    bool HasDirty() const;

    std::uint32_t Hits() const { return hits_; }
    std::uint32_t Reads() const { return reads_; }
    std::uint32_t Writes() const { return writes_; }

private:
    void Renumber(TRecord& record, std::uint32_t old, std::uint32_t number);
    TRecord& FindRoom();
    // A new entry's buffer, cut from the current block; its bytes are unset
    // until Place writes them.
    std::uint8_t* NewBuffer() {
        if (buffersLeft_ == 0) NewBufferBlock();
        std::uint8_t* buffer = nextBuffer_;
        nextBuffer_ += bufferSize_;
        --buffersLeft_;
        return buffer;
    }
    void NewBufferBlock();
    // An entry used last carrying `number`, not pinned: holding `slot`'s
    // stored bytes when given (the rest of the buffer zero), else zero-filled.
    TRecord& Place(std::uint32_t number, const std::uint8_t* slot = nullptr);
    bool WriteRecords(std::vector<TRecord*>& dirty, TCapturedEntries* captured);
    void LoadSlot(std::uint32_t number, TRecord* cached, const std::uint8_t* slot);

    TRecordSlots& slots_;
    // Before the entries: they leave the lists when freed.
    TCacheLists lists_;
    // A deque keeps each entry where it was made; the buffers come from
    // blocks growing twice as large each time, up to the capacity.
    std::deque<TRecord> entries_;
    std::vector<std::unique_ptr<std::uint8_t[]>> bufferBlocks_;
    std::uint8_t* nextBuffer_ = nullptr;
    std::uint32_t buffersLeft_ = 0;
    TRecordNumberMap byNumber_;
    // Reused by every read run and every written run (a write may come in
    // the middle of a read run, making room); lent by the session's buffer
    // pool from Start to Stop.
    std::vector<std::uint8_t> run_;
    std::vector<std::uint8_t> writeRun_;
    std::vector<TRecord*> marked_;
    std::uint32_t bufferSize_ = 0;
    std::uint32_t storedSize_ = 0;
    std::uint32_t capacity_ = 0;
    std::uint32_t hits_ = 0, reads_ = 0, writes_ = 0;
};

}  // namespace orrisel::engine
