/*
 * Derives an entry's state from its pins, hold and dirty flag, and keeps one doubly linked list
 * for each state, ordered by a use clock that Add and Touch advance. Every mutator of an entry
 * notes its state first, changes a field, and then relinks the entry only if the state differs.
 * Link places an entry by its last use, searching from whichever end of the list is nearer in
 * time. FreeAll clears every flag and merges the other lists into the free one without searching.
 */
#include "engine/base/CacheEntry.h"

namespace orrisel::engine {

// Leaving the lists here keeps them from holding a pointer to a destroyed entry.
TCacheEntry::~TCacheEntry() {
    if (lists_ != nullptr) lists_->Remove(*this);
}

// Pinned outranks held, and held outranks dirty. A pinned dirty entry sits in the Pinned list and
// moves to Dirty only when its last pin goes.
TCacheState TCacheEntry::State() const {
    if (pins_ != 0) return TCacheState::Pinned;
    if (held_) return TCacheState::Held;
    return dirty_ ? TCacheState::Dirty : TCacheState::Free;
}

// The entry keeps its old lastUse_, so Link may have to search for its place rather than put it in
// front.
void TCacheEntry::Changed(TCacheState before) {
    if (lists_ == nullptr || State() == before) return;
    lists_->Unlink(*this, before);
    lists_->Link(*this);
}

bool TCacheEntry::Pin() {
    if (pins_ >= MaxPins) return false;
    const TCacheState before = State();
    ++pins_;
    Changed(before);
    return true;
}

void TCacheEntry::Unpin() {
    // Unpinning an entry with no pins does nothing.
    if (pins_ == 0) return;
    const TCacheState before = State();
    --pins_;
    Changed(before);
}

// A second pin leaves the state Pinned, yet Touch still makes the entry the newest of its list.
bool TCacheEntry::PinAsUsed() {
    if (pins_ >= MaxPins) return false;
    const TCacheState before = State();
    ++pins_;
    if (lists_ != nullptr) lists_->Touch(*this, before);
    return true;
}

void TCacheEntry::UnpinAsUsed() {
    if (pins_ == 0) return;
    const TCacheState before = State();
    --pins_;
    if (lists_ != nullptr) lists_->Touch(*this, before);
}

void TCacheEntry::ClearPins() {
    const TCacheState before = State();
    pins_ = 0;
    Changed(before);
}

void TCacheEntry::SetHeld(bool held) {
    const TCacheState before = State();
    held_ = held;
    Changed(before);
}

void TCacheEntry::ChangeDirty(bool dirty) {
    const TCacheState before = State();
    dirty_ = dirty;
    Changed(before);
}

// Re-adding an entry unlinks it first, so it is never in two lists.
void TCacheLists::Add(TCacheEntry& entry) {
    if (entry.lists_ != nullptr) entry.lists_->Remove(entry);
    entry.lists_ = this;
    entry.lastUse_ = ++clock_;
    Link(entry);
}

void TCacheLists::Remove(TCacheEntry& entry) {
    if (entry.lists_ != this) return;
    Unlink(entry, entry.State());
    entry.lists_ = nullptr;
}

void TCacheLists::Use(TCacheEntry& entry) {
    if (entry.lists_ != this) return;
    Touch(entry, entry.State());
}

void TCacheLists::Touch(TCacheEntry& entry, TCacheState before) {
    // Already the newest of its list (a scan using one record after another):
    // a later use keeps it there.
    if (before == entry.State() && lists_[Index(before)].newest == &entry) {
        entry.lastUse_ = ++clock_;
        return;
    }
    Unlink(entry, before);
    entry.lastUse_ = ++clock_;
    Link(entry);
}

TCacheEntry* TCacheLists::Oldest(TCacheState state) const { return lists_[Index(state)].oldest; }

// The state given must be that of the list the entry is in now. Callers pass the state noted
// before a change.
void TCacheLists::Unlink(TCacheEntry& entry, TCacheState state) {
    TList& list = lists_[Index(state)];
    (entry.newer_ != nullptr ? entry.newer_->older_ : list.newest) = entry.older_;
    (entry.older_ != nullptr ? entry.older_->newer_ : list.oldest) = entry.newer_;
    entry.newer_ = entry.older_ = nullptr;
    --list.count;
}

void TCacheLists::Link(TCacheEntry& entry) {
    TList& list = lists_[Index(entry.State())];
    ++list.count;
    const std::uint64_t use = entry.lastUse_;
    // The entry goes in front of the first older one. Entries come back to a
    // list mostly just after their use, so the search starts at the end
    // nearer in time.
    TCacheEntry* older = list.newest;
    // Example: with uses newest 50, oldest 10 and an entry of 45, the gap 50-45=5 is at most
    // 45-10=35, so the walk starts from the newest. An entry of 12 walks from the oldest. An entry
    // older than the oldest goes at the oldest end.
    if (older != nullptr && use < older->lastUse_) {
        if (use < list.oldest->lastUse_) {
            older = nullptr;
        } else if (older->lastUse_ - use <= use - list.oldest->lastUse_) {
            while (older != nullptr && older->lastUse_ > use) older = older->older_;
        } else {
            TCacheEntry* newer = list.oldest;
            while (newer->lastUse_ < use) newer = newer->newer_;
            older = newer->older_;
        }
    }
    entry.older_ = older;
    entry.newer_ = older != nullptr ? older->newer_ : list.oldest;
    (entry.newer_ != nullptr ? entry.newer_->older_ : list.newest) = &entry;
    (older != nullptr ? older->newer_ : list.oldest) = &entry;
}

void TCacheLists::FreeAll() {
    TList& free = lists_[Index(TCacheState::Free)];
    for (TCacheState state : {TCacheState::Dirty, TCacheState::Held, TCacheState::Pinned}) {
        TList& list = lists_[Index(state)];
        if (list.newest == nullptr) continue;
        for (TCacheEntry* e = list.newest; e != nullptr; e = e->older_) {
            // The flags are set directly, without Changed, because Merge does the moving.
            e->pins_ = 0;
            e->held_ = false;
            e->dirty_ = false;
        }
        Merge(free, list);
    }
}

void TCacheLists::Merge(TList& into, TList& from) {
    // Both newest first: each entry of `from` goes in front of the first
    // older one of `into`, found walking on from the last one placed.
    TCacheEntry* older = into.newest;
    for (TCacheEntry* e = from.newest; e != nullptr;) {
        TCacheEntry* next = e->older_;
        while (older != nullptr && older->lastUse_ > e->lastUse_) older = older->older_;
        e->older_ = older;
        e->newer_ = older != nullptr ? older->newer_ : into.oldest;
        (e->newer_ != nullptr ? e->newer_->older_ : into.newest) = e;
        (older != nullptr ? older->newer_ : into.oldest) = e;
        e = next;
    }
    into.count += from.count;
    // Its entries now belong to `into`.
    from = TList{};
}

}  // namespace orrisel::engine
