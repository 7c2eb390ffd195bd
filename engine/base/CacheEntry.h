#pragma once
// An entry of a record or page cache, and the lists a cache keeps of its
// entries by state: pinned, held by a read in progress, dirty, or free for
// reuse. Every list is ordered by last use, newest first. An entry moves to
// the list of its new state by itself whenever its pins, dirty flag or hold
// change, so a cache finds the least recently used entry it may reuse, the
// least recently used dirty one, or all pinned ones, without walking past
// entries in other states.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace orrisel::engine {

class TCacheLists;

enum class TCacheState : std::uint8_t { Free, Dirty, Held, Pinned };

class TCacheEntry {
public:
    static constexpr std::uint16_t MaxPins = 64;

    TCacheEntry() = default;
    TCacheEntry(const TCacheEntry&) = delete;
    TCacheEntry& operator=(const TCacheEntry&) = delete;
    ~TCacheEntry();

    // False (and no pin taken) when the entry already holds MaxPins pins.
    bool Pin();
    void Unpin();
    // Pin and Unpin that count as a use of the entry: it rejoins a list as
    // its newest, so the move costs no search. A page cache pins each page
    // it hands out, so noting the use separately would move it twice.
    bool PinAsUsed();
    void UnpinAsUsed();
    void ClearPins();
    std::uint16_t Pins() const { return pins_; }
    bool Dirty() const { return dirty_; }
    // The file now holds the entry as last stored: clean only once a write
    // went through, so one that fails keeps the change to be written again.
    void MarkWritten() { SetDirty(false); }
    // Held entries are neither reused nor written by a cache making room.
    bool Held() const { return held_; }
    void SetHeld(bool held);
    TCacheState State() const;
    // Larger for a later use.
    std::uint64_t LastUse() const { return lastUse_; }

protected:
    // Every change of a page or record sets it: one already dirty returns here.
    void SetDirty(bool dirty) {
        if (dirty_ != dirty) ChangeDirty(dirty);
    }

private:
    friend class TCacheLists;
    void Changed(TCacheState before);
    void ChangeDirty(bool dirty);

    TCacheLists* lists_ = nullptr;
    TCacheEntry* newer_ = nullptr;
    TCacheEntry* older_ = nullptr;
    std::uint64_t lastUse_ = 0;
    std::uint16_t pins_ = 0;
    bool dirty_ = false;
    bool held_ = false;
};

// Entries whose bytes a journal holds until its commit: they stay dirty
// until the commit has put the bytes in their files, so a commit that fails
// leaves every change to be written again.
using TCapturedEntries = std::vector<TCacheEntry*>;

// Marks the entry written, or leaves that to the holder of `captured`.
inline void MarkWritten(TCacheEntry& entry, TCapturedEntries* captured) {
    if (captured != nullptr) captured->push_back(&entry);
    else entry.MarkWritten();
}

// Does not own its entries; an entry leaves its list when it is destroyed,
// so the lists must outlive the entries.
class TCacheLists {
public:
    TCacheLists() = default;
    TCacheLists(const TCacheLists&) = delete;
    TCacheLists& operator=(const TCacheLists&) = delete;

    // The entry joins the list of its state as the one used last.
    void Add(TCacheEntry& entry);
    void Remove(TCacheEntry& entry);
    // The entry becomes the one used last.
    void Use(TCacheEntry& entry);
    // The least recently used entry in the state; nullptr when none.
    TCacheEntry* Oldest(TCacheState state) const;
    std::size_t Count(TCacheState state) const { return lists_[Index(state)].count; }
    // The entry, which was in the list of `before`, joins the list of its
    // state as the one used last.
    void Touch(TCacheEntry& entry, TCacheState before);
    // Every entry unpinned, let go and clean, all in the free list in their
    // last-use order: each list is walked once, no entry searched for its
    // place (a cache emptied whole, whose entries then hold nothing).
    void FreeAll();
    // Calls `visit` for every entry in the state, newest first; `visit` may
    // change the entry's state.
    template <typename F>
    void ForEach(TCacheState state, F&& visit) {
        for (TCacheEntry* e = lists_[Index(state)].newest; e != nullptr;) {
            TCacheEntry* next = e->older_;
            visit(*e);
            e = next;
        }
    }

private:
    friend class TCacheEntry;
    struct TList {
        TCacheEntry* newest = nullptr;
        TCacheEntry* oldest = nullptr;
        std::size_t count = 0;
    };
    static std::size_t Index(TCacheState state) { return static_cast<std::size_t>(state); }
    // Into the list of its state, in last-use order.
    void Link(TCacheEntry& entry);
    void Unlink(TCacheEntry& entry, TCacheState state);
    // The entries of `from`, already free, merged into `into` by last use.
    static void Merge(TList& into, TList& from);

    std::array<TList, 4> lists_{};
    std::uint64_t clock_ = 0;
};

// Frees entries until no more than `capacity` are left, least recently used
// first, passing over those that are not free; `forget` sees each entry
// before it goes.
template <typename T, typename F>
void TrimCacheEntries(std::vector<std::unique_ptr<T>>& entries, std::size_t capacity, F&& forget) {
    if (entries.size() <= capacity) return;
    std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a->LastUse() > b->LastUse(); });
    for (std::size_t i = entries.size(); i-- > 0 && entries.size() > capacity;) {
        if (entries[i]->State() != TCacheState::Free) continue;
        forget(*entries[i]);
        entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(i));
    }
}

}  // namespace orrisel::engine
