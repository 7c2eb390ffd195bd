#include "engine/table/RecordCache.h"

#include <algorithm>
#include <vector>

namespace orrisel::engine {

void TRecordCache::Start(std::uint32_t bufferSize, std::uint32_t storedSize) {
    Stop();
    bufferSize_ = std::max<std::uint32_t>(bufferSize, 1);
    storedSize_ = storedSize;
    capacity_ = std::min(BufferBudget / bufferSize_, MaxEntries);
    hits_ = reads_ = writes_ = 0;
}

void TRecordCache::Stop() {
    entries_.clear();
    byNumber_.clear();
}

void TRecordCache::MoveToFront(TEntries::iterator it) {
    if (it != entries_.begin()) entries_.splice(entries_.begin(), entries_, it);
}

void TRecordCache::Renumber(TRecord& record, std::uint32_t number) {
    if (record.Number() != 0) byNumber_.erase(record.Number());
    record.SetNumber(number);
    if (number != 0) byNumber_[number] = entries_.begin();
}

TRecord* TRecordCache::Find(std::uint32_t number) {
    const auto found = byNumber_.find(number);
    if (found == byNumber_.end()) return nullptr;
    ++hits_;
    MoveToFront(found->second);
    return &entries_.front();
}

TRecordCache::TEntries::iterator TRecordCache::FindRoom() {
    for (int pass = 0; pass < 2; ++pass) {
        for (auto it = entries_.end(); it != entries_.begin();) {
            --it;
            if (!it->Dirty() && it->Pins() == 0 && !it->Marked()) return it;
        }
        if (pass == 0 && !WriteDirty()) break;
    }
    slots_.CacheCorrupt();
    return entries_.end();
}

TRecord& TRecordCache::Take(std::uint32_t number) {
    if (entries_.size() < capacity_) {
        entries_.emplace_front(bufferSize_);
    } else {
        const auto it = FindRoom();
        if (it->Number() != 0) byNumber_.erase(it->Number());
        it->Clear();
        MoveToFront(it);
    }
    TRecord& record = entries_.front();
    Renumber(record, number);
    if (!record.Pin()) slots_.CacheCorrupt();
    return record;
}

void TRecordCache::LoadSlot(std::uint32_t number, const std::uint8_t* slot) {
    const auto found = byNumber_.find(number);
    if (found != byNumber_.end()) {
        TRecord& cached = *found->second;
        if (cached.Pins() == 0 && !cached.Dirty()) cached.Load(slot, storedSize_);
        MoveToFront(found->second);
        return;
    }
    TRecord& record = Take(number);
    record.Load(slot, storedSize_);
    record.Unpin();
}

void TRecordCache::ReadRun(std::uint32_t number, std::uint32_t count, bool forward) {
    count = std::max<std::uint32_t>(count, 1);
    if (!forward) count = std::min(count, number);  // never below slot 1
    const std::uint32_t first = forward ? number : number - count + 1;
    std::vector<TRecord*> marked;
    for (std::uint32_t n = first; n < first + count; ++n) {
        const auto found = byNumber_.find(n);
        if (found == byNumber_.end()) continue;
        found->second->SetMarked(true);
        marked.push_back(&*found->second);
    }
    std::vector<std::uint8_t> run(std::size_t{count} * storedSize_);
    try {
        slots_.ReadSlots(first, count, run.data());
        ++reads_;
        // The requested record is loaded last, so it ends at the front.
        for (std::uint32_t i = 0; i < count; ++i) {
            const std::uint32_t k = forward ? count - 1 - i : i;
            LoadSlot(first + k, run.data() + std::size_t{k} * storedSize_);
        }
    } catch (...) {
        for (TRecord* r : marked) r->SetMarked(false);
        throw;
    }
    for (TRecord* r : marked) r->SetMarked(false);
}

bool TRecordCache::WriteWhere(bool ignorePins) {
    std::vector<TRecord*> dirty;
    for (TRecord& r : entries_) {
        if (r.Dirty() && r.Number() != 0 && (ignorePins || (r.Pins() == 0 && !r.Marked()))) dirty.push_back(&r);
    }
    if (dirty.empty()) return false;
    std::sort(dirty.begin(), dirty.end(), [](const TRecord* a, const TRecord* b) { return a->Number() < b->Number(); });
    std::vector<std::uint8_t> run;
    for (std::size_t i = 0; i < dirty.size();) {
        std::size_t j = i + 1;
        while (j < dirty.size() && dirty[j]->Number() == dirty[j - 1]->Number() + 1) ++j;
        run.assign((j - i) * storedSize_, 0);
        for (std::size_t k = i; k < j; ++k) dirty[k]->Store(run.data() + (k - i) * storedSize_, storedSize_);
        slots_.WriteSlots(dirty[i]->Number(), static_cast<std::uint32_t>(j - i), run.data());
        ++writes_;
        i = j;
    }
    return true;
}

bool TRecordCache::WriteDirty() { return WriteWhere(false); }

bool TRecordCache::WriteAllDirty() { return WriteWhere(true); }

void TRecordCache::Shrink() {
    capacity_ = std::min(BufferBudget / bufferSize_, MaxEntries);
    while (entries_.size() > capacity_) {
        auto last = std::prev(entries_.end());
        if (last->Dirty() || last->Pins() != 0) break;
        if (last->Number() != 0) byNumber_.erase(last->Number());
        entries_.pop_back();
    }
}

void TRecordCache::ResetAll() {
    for (TRecord& r : entries_) r.Clear();
    byNumber_.clear();
}

void TRecordCache::UnpinAll() {
    for (TRecord& r : entries_) r.ClearPins();
}

bool TRecordCache::HasDirty() const {
    return std::any_of(entries_.begin(), entries_.end(), [](const TRecord& r) { return r.Dirty(); });
}

}  // namespace orrisel::engine
