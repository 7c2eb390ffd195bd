#pragma once
// The page cache of one index file: as many pages as its memory budget
// holds, found by index slot and file position through a hash, reused least
// recently used first. Pinned, dirty and reusable pages are kept in lists of
// their own (CacheEntry.h), so neither making room, writing dirty pages nor
// unpinning walks every cached page. Each page keeps the image its file
// holds of it, so a write carries only the bytes that changed.
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "engine/base/CacheEntry.h"
#include "engine/index/IndexPage.h"

namespace orrisel::engine {

class TPageCache {
public:
    // Bytes of stored page images; a page in memory takes up to about three
    // times its image: unpacked, and the image its file holds.
    static constexpr std::size_t DefaultBudget = std::size_t{4} << 20;
    // Enough for every page one tree operation holds at once.
    static constexpr std::size_t MinPages = 16;

    // The budget from ORRISEL_INDEX_PAGE_BUDGET (bytes) when set, so the
    // tests can run with the smallest and a large cache; else DefaultBudget.
    static std::size_t StartingBudget();

    TPageCache() { SetBudget(StartingBudget()); }
    TPageCache(const TPageCache&) = delete;
    TPageCache& operator=(const TPageCache&) = delete;

    // Takes effect as pages are next taken; Trim frees the excess at once.
    void SetBudget(std::size_t bytes);
    std::size_t Capacity() const { return capacity_; }
    // Changed pages nothing pins: those a full cache writes to make room.
    std::size_t DirtyCount() const { return lists_.Count(TCacheState::Dirty); }
    std::size_t PinnedCount() const { return lists_.Count(TCacheState::Pinned); }
    std::size_t Size() const { return pages_.size(); }

    // The cached page, now the one used last; nullptr when not cached.
    TPage* Find(std::uint8_t slot, std::uint32_t position);
    // The cached page, pinned and now the one used last (its release counts
    // as its last use); nullptr when not cached. `pinned` is false when the
    // page already held every pin it can.
    TPage* FindPinned(std::uint8_t slot, std::uint32_t position, bool& pinned);
    // A page object to fill, used last, at position 0: a new one while the
    // cache is below its capacity, else the least recently used page that is
    // neither dirty nor pinned; nullptr when every page is one or the other.
    TPage* Reusable();
    // A new page object past the capacity, used last, at position 0: for a
    // change that may not write to make room (TIndexFile::THeldWrites).
    TPage* Grow();
    // Page objects Reusable hands out before it finds none.
    std::size_t Room() const {
        return (pages_.size() < capacity_ ? capacity_ - pages_.size() : 0) + lists_.Count(TCacheState::Free);
    }
    // The least recently used dirty page that is not pinned; nullptr when none.
    TPage* OldestDirty() const;
    // The page now holds `position` of its index.
    void Place(TPage& page, std::uint32_t position);
    // Every dirty page, pinned or not, whose slot `wanted` accepts, into
    // `dirty` (emptied first).
    template <typename F>
    void DirtyPages(std::vector<TPage*>& dirty, F&& wanted) {
        dirty.clear();
        for (TCacheState state : {TCacheState::Dirty, TCacheState::Pinned}) {
            lists_.ForEach(state, [&](TCacheEntry& e) {
                auto& page = static_cast<TPage&>(e);
                if (page.Dirty() && page.Position() != 0 && wanted(page.Format().slot)) dirty.push_back(&page);
            });
        }
    }
    // The page's image as its file holds it (as read or last written,
    // enciphered); nullptr when unknown: a page new to the file, moved, or
    // whose write failed. Setting it tells the page it is stored as it stands.
    const std::uint8_t* FileImage(const TPage& page) const;
    // Where the page's file image holds nothing but zeros up to its end:
    // the end of what the page stored into it (ExchangeFileImage), else the
    // whole page (an image read, whatever its bytes).
    std::size_t FileImageEnd(const TPage& page) const { return static_cast<const TCachedPage&>(page).fileImageEnd; }
    // `image` (a whole page) becomes the page's file image, and `image`
    // takes the buffer of the one it replaces (empty when unknown): a page
    // stored into a buffer keeps it, with no copy. Past `end` it holds zeros.
    void ExchangeFileImage(TPage& page, std::vector<std::uint8_t>& image, std::size_t end = idx::PageSize);
    // The page's file image to store the page over in place (nullptr when
    // unknown); StoredOver then tells where its zeros begin.
    std::uint8_t* FileImageToStoreOver(TPage& page);
    void StoredOver(TPage& page, std::size_t end);
    // Room for the page's file image, for a read to fill; the page notes it
    // when it loads it (else the reader forgets it).
    std::uint8_t* FileImageToFill(TPage& page);
    void ForgetFileImage(TPage& page);
    // Every page's file image unknown (a write that failed after the images
    // were taken as written).
    void ForgetFileImages();
    // Every page emptied: set up afresh, position 0, no pins.
    void Forget();
    void UnpinAll();
    // Frees every page but the `count` used last of those that hold a
    // position and are neither dirty, held nor pinned: what a cache handed
    // on with the same bytes of the same file keeps (a table closed and
    // opened again).
    void KeepNewestClean(std::size_t count);
    // Reusable pages beyond the capacity freed.
    void Trim();
    // Every page freed.
    void Clear();
    // Counts every change of what a page object holds (a page taken from
    // its position, emptied, freed, set up afresh): a page pointer kept
    // while it stays the same still points at the page it did, as that page
    // stood after the keeper's own changes. An object that held no position
    // (new, or counted when it left its last one) and is placed where it
    // was read holds a page no kept pointer met: a read into it counts nothing.
    std::uint64_t Changes() const { return changes_; }
    void Changed() { ++changes_; }

private:
    class TCachedPage final : public TPage {
    public:
        std::vector<std::uint8_t> fileImage;  // empty when unknown
        std::size_t fileImageEnd = idx::PageSize;  // zeros from here on
    };
    static TCachedPage& Cached(TPage& page) { return static_cast<TCachedPage&>(page); }

    static std::uint64_t Key(std::uint8_t slot, std::uint32_t position) {
        return (std::uint64_t{slot} << 32) | position;
    }
    // Every descent finds the same few pages near the root again: the page
    // found last for each of a few hash values is tried before the map. An
    // entry is right when its page still holds that slot and position (a
    // page moved elsewhere or emptied no longer does); pages are only ever
    // destroyed with these forgotten.
    static constexpr std::size_t RecentCount = 256;
    static std::size_t RecentIndex(std::uint8_t slot, std::uint32_t position) {
        return ((position / idx::PageSize) * 7u + slot) % RecentCount;
    }
    void ForgetRecent() { recent_.fill(nullptr); }
    // Whether KeepNewestClean(count) would free nothing: every page is
    // reusable, holds a position, and they are no more than `count`.
    bool KeepsEveryPage(std::size_t count);
    TPage* Lookup(std::uint8_t slot, std::uint32_t position);

    // Before the pages: they leave the lists when freed.
    TCacheLists lists_;
    std::vector<std::unique_ptr<TCachedPage>> pages_;
    std::unordered_map<std::uint64_t, TPage*> byPosition_;
    std::array<TPage*, RecentCount> recent_{};
    std::size_t capacity_ = MinPages;
    std::uint64_t changes_ = 1;
};

}  // namespace orrisel::engine
