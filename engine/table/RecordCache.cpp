#include "engine/table/RecordCache.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "engine/base/BaseRoutines.h"
#include "engine/base/DbSession.h"

namespace orrisel::engine {

void TRecordCache::Start(std::uint32_t bufferSize, std::uint32_t storedSize) {
    Stop();
    bufferSize_ = std::max<std::uint32_t>(bufferSize, 1);
    storedSize_ = storedSize;
    capacity_ = std::min(BufferBudget / bufferSize_, MaxEntries);
    hits_ = reads_ = writes_ = 0;
    run_ = TakeSessionBuffer();
    writeRun_ = TakeSessionBuffer();
}

void TRecordCache::Stop() {
    byNumber_ = TRecordNumberMap{};  // its table freed, not zeroed
    entries_.clear();
    bufferBlocks_.clear();
    nextBuffer_ = nullptr;
    buffersLeft_ = 0;
    GiveSessionBuffer(run_);
    GiveSessionBuffer(writeRun_);
}

void TRecordCache::NewBufferBlock() {
    constexpr std::uint32_t firstBlock = 8;
    const auto made = static_cast<std::uint32_t>(entries_.size());
    const std::uint32_t wanted = std::max(firstBlock, made);
    buffersLeft_ = std::max<std::uint32_t>(1, std::min(wanted, capacity_ - std::min(capacity_, made)));
    // Not zero-filled: Place writes every byte of a buffer it hands out.
    bufferBlocks_.push_back(std::make_unique_for_overwrite<std::uint8_t[]>(std::size_t{buffersLeft_} * bufferSize_));
    nextBuffer_ = bufferBlocks_.back().get();
}

void TRecordCache::Renumber(TRecord& record, std::uint32_t old, std::uint32_t number) {
    record.SetNumber(number);
    byNumber_.Erase(old);
    byNumber_.Set(number, &record);
}

TRecord* TRecordCache::Find(std::uint32_t number) {
    TRecord* found = byNumber_.Find(number);
    if (found == nullptr) return nullptr;
    ++hits_;
    lists_.Use(*found);
    return found;
}

TRecord* TRecordCache::FindPinned(std::uint32_t number) {
    TRecord* found = byNumber_.Find(number);
    if (found != nullptr) PinFound(*found);
    return found;
}

// The least recently used record that is neither dirty, pinned nor marked;
// when there is none, the dirty ones are written first.
TRecord& TRecordCache::FindRoom() {
    TCacheEntry* free = lists_.Oldest(TCacheState::Free);
    if (free == nullptr && WriteDirty()) free = lists_.Oldest(TCacheState::Free);
    if (free == nullptr) slots_.CacheCorrupt();
    return static_cast<TRecord&>(*free);
}

TRecord& TRecordCache::Place(std::uint32_t number, const std::uint8_t* slot) {
    // Entries ResetAll emptied are the oldest free ones, and nothing finds
    // them: they are taken before a new one is made, or a table emptied
    // again and again (a kept statement result) would grow its cache by
    // every run's records up to the capacity.
    TCacheEntry* oldest = lists_.Oldest(TCacheState::Free);
    const bool emptied = oldest != nullptr && static_cast<TRecord*>(oldest)->Number() == 0;
    if (!emptied && entries_.size() < capacity_) {
        // A new buffer is written once, the slot's bytes where they go, zeros after.
        std::uint8_t* buffer = NewBuffer();
        const std::uint32_t loaded = slot != nullptr ? std::min(storedSize_, bufferSize_) : 0;
        if (loaded != 0) std::memcpy(buffer, slot, loaded);
        std::fill(buffer + loaded, buffer + bufferSize_, std::uint8_t{0});
        // Fresh, it is clean and unevaluated, and the numbering stores the
        // link of a slot in use: all a load would do but copy the bytes again.
        TRecord& record = entries_.emplace_back(buffer, bufferSize_);
        lists_.Add(record);
        // A new entry carries no number the map could hold.
        record.SetNumber(number);
        byNumber_.Set(number, &record);
        return record;
    }
    TRecord& record = emptied ? static_cast<TRecord&>(*oldest) : FindRoom();
    const std::uint32_t old = record.Number();
    record.Clear();
    lists_.Use(record);
    Renumber(record, old, number);
    if (slot != nullptr) record.Load(slot, storedSize_);
    return record;
}

TRecord& TRecordCache::Take(std::uint32_t number) {
    TRecord& record = Place(number);
    if (!record.Pin()) slots_.CacheCorrupt();
    return record;
}

// `cached`: the record the run found for the number before it read.
void TRecordCache::LoadSlot(std::uint32_t number, TRecord* cached, const std::uint8_t* slot) {
    if (cached != nullptr) {
        if (cached->Pins() == 0 && !cached->Dirty()) cached->Load(slot, storedSize_);
        lists_.Use(*cached);
        return;
    }
    Place(number, slot);
}

// The run's cached records are looked up once, before the read, and held
// so that making room for the others never takes them; a number not cached
// then stays so until its own slot is placed.
void TRecordCache::ReadRun(std::uint32_t number, std::uint32_t count, bool forward,
                           std::span<const std::uint8_t> wanted) {
    count = std::max<std::uint32_t>(count, 1);
    if (!forward) count = std::min(count, number);  // never below slot 1
    const std::uint32_t first = forward ? number : number - count + 1;
    // Every slot of the run may be placed, up to what the cache holds.
    byNumber_.Reserve(std::min<std::size_t>(byNumber_.Size() + count, capacity_));
    marked_.assign(count, nullptr);
    const auto unmark = [&] {
        for (TRecord* r : marked_)
            if (r != nullptr) r->SetMarked(false);
    };
    for (std::uint32_t k = 0; k < count; ++k) {
        marked_[k] = byNumber_.Find(first + k);
        if (marked_[k] != nullptr) marked_[k]->SetMarked(true);
    }
    // Grown, never cut back: a shorter run before a longer one would have
    // the longer one's bytes cleared only to be read over. Bytes past this
    // run's slots are never looked at.
    const std::size_t bytes = std::size_t{count} * storedSize_;
    if (run_.size() < bytes) run_.resize(bytes);
    try {
        // Slots past the file's end read as zeros.
        const std::uint32_t read = std::min(slots_.ReadSlots(first, count, run_.data()), count);
        std::fill(run_.begin() + static_cast<std::ptrdiff_t>(std::size_t{read} * storedSize_),
                  run_.begin() + static_cast<std::ptrdiff_t>(bytes), 0);
        ++reads_;
        // The requested record is loaded last, so it is the one used last.
        const auto placed = [&](std::uint32_t n) {
            return wanted.empty() || n == number || (n >= 1 && (n - 1) / 8 < wanted.size() && BitmapTestBit(n, wanted.data()));
        };
        for (std::uint32_t i = 0; i < count; ++i) {
            const std::uint32_t k = forward ? count - 1 - i : i;
            if (placed(first + k)) LoadSlot(first + k, marked_[k], run_.data() + std::size_t{k} * storedSize_);
        }
    } catch (...) {
        unmark();
        throw;
    }
    unmark();
}

bool TRecordCache::WriteRecords(std::vector<TRecord*>& dirty, TCapturedEntries* captured) {
    if (dirty.empty()) return false;
    // The lists hand the records over newest first: a walk that changed
    // them in order gives them in falling order, which turning round sorts.
    const auto byNumber = [](const TRecord* a, const TRecord* b) { return a->Number() < b->Number(); };
    if (std::is_sorted(dirty.rbegin(), dirty.rend(), byNumber)) std::reverse(dirty.begin(), dirty.end());
    else std::sort(dirty.begin(), dirty.end(), byNumber);
    for (std::size_t i = 0; i < dirty.size();) {
        std::size_t j = i + 1;
        while (j < dirty.size() && dirty[j]->Number() == dirty[j - 1]->Number() + 1) ++j;
        // Each slot is written whole: by the record, and zeros past a shorter
        // buffer. Built where a capture keeps them, else in the run buffer,
        // grown and never cut back as the read run's.
        const auto count = static_cast<std::uint32_t>(j - i);
        // Counted before the write: one that fails counts too.
        ++writes_;
        std::uint8_t* run = slots_.SlotSpace(dirty[i]->Number(), count);
        const bool written = run != nullptr;
        if (!written) {
            if (writeRun_.size() < count * storedSize_) writeRun_.resize(count * storedSize_);
            run = writeRun_.data();
        }
        for (std::size_t k = i; k < j; ++k) {
            std::uint8_t* slot = run + (k - i) * storedSize_;
            dirty[k]->Store(slot, storedSize_);
            if (bufferSize_ < storedSize_) std::fill(slot + bufferSize_, slot + storedSize_, std::uint8_t{0});
        }
        if (!written) slots_.WriteSlots(dirty[i]->Number(), count, run);
        for (std::size_t k = i; k < j; ++k) MarkWritten(*dirty[k], captured);
        i = j;
    }
    return true;
}

bool TRecordCache::WriteDirty() {
    std::vector<TRecord*> dirty;
    lists_.ForEach(TCacheState::Dirty, [&](TCacheEntry& e) {
        auto& r = static_cast<TRecord&>(e);
        if (r.Number() != 0) dirty.push_back(&r);
    });
    return WriteRecords(dirty, nullptr);
}

bool TRecordCache::WriteAllDirty(TCapturedEntries* captured) {
    std::vector<TRecord*> dirty;
    dirty.reserve(lists_.Count(TCacheState::Dirty) + lists_.Count(TCacheState::Held) +
                  lists_.Count(TCacheState::Pinned));
    for (TCacheState state : {TCacheState::Dirty, TCacheState::Held, TCacheState::Pinned}) {
        lists_.ForEach(state, [&](TCacheEntry& e) {
            auto& r = static_cast<TRecord&>(e);
            if (r.Dirty() && r.Number() != 0) dirty.push_back(&r);
        });
    }
    return WriteRecords(dirty, captured);
}

// Their buffers stay in their block until Stop.
void TRecordCache::Shrink() {
    capacity_ = std::min(BufferBudget / bufferSize_, MaxEntries);
    while (entries_.size() > capacity_) {
        TRecord& last = entries_.back();
        if (last.State() != TCacheState::Free) break;
        byNumber_.Erase(last.Number());
        entries_.pop_back();
    }
}

TKeptCacheRecords TRecordCache::KeepClean(std::size_t budget) {
    TKeptCacheRecords kept;
    kept.storedSize = storedSize_;
    const std::size_t each = storedSize_ + sizeof(std::uint32_t);
    const std::size_t count = std::min(lists_.Count(TCacheState::Free), budget / each);
    kept.numbers.reserve(count);
    kept.bytes.resize(count * storedSize_);
    lists_.ForEach(TCacheState::Free, [&](TCacheEntry& e) {
        const auto& r = static_cast<const TRecord&>(e);
        if (kept.numbers.size() == count || r.Number() == 0) return;
        r.Store(kept.bytes.data() + kept.numbers.size() * storedSize_, storedSize_);
        kept.numbers.push_back(r.Number());
    });
    kept.bytes.resize(kept.numbers.size() * storedSize_);
    return kept;
}

void TRecordCache::PlaceKept(const TKeptCacheRecords& kept) {
    if (kept.storedSize != storedSize_ || !entries_.empty() || kept.bytes.size() != kept.numbers.size() * storedSize_)
        return;
    const std::size_t count = std::min<std::size_t>(kept.numbers.size(), capacity_);
    byNumber_.Reserve(count);
    for (std::size_t i = count; i-- > 0;) Place(kept.numbers[i], kept.bytes.data() + i * storedSize_);
}

void TRecordCache::ResetAll() {
    // All at once: one by one, each entry leaving its list would search the
    // free list for its place.
    lists_.FreeAll();
    for (TRecord& r : entries_) r.Forget();
    byNumber_.Clear();
}

void TRecordCache::UnpinAll() {
    lists_.ForEach(TCacheState::Pinned, [](TCacheEntry& e) { e.ClearPins(); });
}

bool TRecordCache::HasDirty() const {
    return std::any_of(entries_.begin(), entries_.end(), [](const TRecord& r) { return r.Dirty(); });
}

}  // namespace orrisel::engine
