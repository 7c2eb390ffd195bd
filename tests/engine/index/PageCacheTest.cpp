#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <vector>
#include <set>

#include "engine/index/PageCache.h"

namespace orrisel::engine {
namespace {

// A cache of the smallest size with every page taken, placed and released.
class PageCacheTest : public ::testing::Test {
protected:
    void SetUp() override {
        cache.SetBudget(0);
        for (std::uint32_t n = 1; n <= cache.Capacity(); ++n) Take(1, n * 4096);
    }
    TPage& Take(std::uint8_t slot, std::uint32_t position) {
        TPage* page = cache.Reusable();
        EXPECT_NE(page, nullptr);
        TPageFormat format;
        format.keySize = 5;
        format.slot = slot;
        page->SetUp(format);
        cache.Place(*page, position);
        return *page;
    }
    TPageCache cache;
};

TEST_F(PageCacheTest, BudgetGivesTheCapacityWithAFloor) {
    EXPECT_EQ(cache.Capacity(), TPageCache::MinPages);
    EXPECT_EQ(cache.Size(), TPageCache::MinPages);
    cache.SetBudget(std::size_t{1} << 20);
    EXPECT_EQ(cache.Capacity(), 256u);
    for (std::uint32_t n = 1; n <= 4; ++n) Take(3, n * 4096);
    EXPECT_EQ(cache.Size(), TPageCache::MinPages + 4);
    // Shrinking frees the least recently used pages: the first of slot 1.
    cache.SetBudget(0);
    cache.Trim();
    EXPECT_EQ(cache.Size(), TPageCache::MinPages);
    EXPECT_EQ(cache.Find(1, 4 * 4096), nullptr);
    EXPECT_NE(cache.Find(1, 5 * 4096), nullptr);
    EXPECT_NE(cache.Find(3, 1 * 4096), nullptr);
}

TEST_F(PageCacheTest, PagesAreFoundBySlotAndPosition) {
    TPage* page = cache.Find(1, 3 * 4096);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->Position(), 3 * 4096u);
    EXPECT_EQ(cache.Find(2, 3 * 4096), nullptr);  // the same position in another index
    EXPECT_EQ(cache.Find(1, 99 * 4096), nullptr);
}

// A page found a moment ago is not found where it no longer is: moved,
// emptied, or with the cache cleared (where a stale answer would be a page
// already freed).
TEST_F(PageCacheTest, APageIsFoundOnlyWhereItStandsNow) {
    struct Case {
        const char* change;
        std::function<void(TPageCache&, TPage&)> apply;
        std::uint32_t movedTo;  // 0: found nowhere
    };
    const std::vector<Case> cases = {
        {"moved", [](TPageCache& c, TPage& p) { c.Place(p, 200 * 4096); }, 200 * 4096},
        {"emptied", [](TPageCache& c, TPage& p) { c.Place(p, 0); }, 0},
        {"all forgotten", [](TPageCache& c, TPage&) { c.Forget(); }, 0},
        {"cleared", [](TPageCache& c, TPage&) { c.Clear(); }, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.change);
        TPageCache fresh;
        fresh.SetBudget(0);
        for (std::uint32_t n = 1; n <= 4; ++n) {
            TPage* page = fresh.Reusable();
            page->SetUp(TPageFormat{5, 1, false, true, 0, false});
            fresh.Place(*page, n * 4096);
        }
        TPage* page = fresh.Find(1, 3 * 4096);
        ASSERT_NE(page, nullptr);
        c.apply(fresh, *page);
        EXPECT_EQ(fresh.Find(1, 3 * 4096), nullptr);
        if (c.movedTo != 0) {
            EXPECT_EQ(fresh.Find(1, c.movedTo), page);
        }
    }
}

// A tree keeps page pointers while Changes() stands still: every change of
// what an object it may have met holds must count, and a page read into an
// object that held none may not (it would send every kept walk back to the root).
TEST_F(PageCacheTest, ChangesCountWhatAKeptPagePointerMayHaveMetAndNothingElse) {
    struct Case {
        const char* change;
        std::function<void(TPageCache&, TPage&)> apply;
        bool counted;
    };
    const auto readInto = [](TPageCache& c, TPage& page, std::uint32_t position) {
        // As a read does: the object takes the position, then its place.
        page.SetUp(TPageFormat{5, 1, false, true, 0, false});
        page.SetPosition(position);
        c.Place(page, position);
    };
    const std::vector<Case> cases = {
        {"moved", [](TPageCache& c, TPage& p) { c.Place(p, 200 * 4096); }, true},
        {"emptied", [](TPageCache& c, TPage& p) { c.Place(p, 0); }, true},
        {"all forgotten", [](TPageCache& c, TPage&) { c.Forget(); }, true},
        {"trimmed", [](TPageCache& c, TPage&) { c.Trim(); }, true},
        {"cleared", [](TPageCache& c, TPage&) { c.Clear(); }, true},
        {"its object reused for another page, all others pinned",
         [&](TPageCache& c, TPage& p) {
             for (std::uint32_t n = 1; n <= c.Capacity(); ++n)
                 if (TPage* other = c.Find(1, n * 4096); other != &p) other->Pin();
             TPage* reused = c.Reusable();
             ASSERT_EQ(reused, &p);
             readInto(c, *reused, 300 * 4096);
         },
         true},
        {"a new object read at another position",
         [&](TPageCache& c, TPage&) { readInto(c, *c.Grow(), 400 * 4096); }, false},
        {"a new object placed at another position",
         [](TPageCache& c, TPage&) {
             TPage* page = c.Grow();
             page->SetUp(TPageFormat{5, 1, false, true, 0, false});
             c.Place(*page, 500 * 4096);
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.change);
        TPageCache fresh;
        fresh.SetBudget(0);
        for (std::uint32_t n = 1; n <= fresh.Capacity(); ++n) {
            TPage* page = fresh.Reusable();
            page->SetUp(TPageFormat{5, 1, false, true, 0, false});
            fresh.Place(*page, n * 4096);
        }
        TPage* kept = fresh.Find(1, 3 * 4096);
        ASSERT_NE(kept, nullptr);
        const std::uint64_t before = fresh.Changes();
        c.apply(fresh, *kept);
        EXPECT_EQ(fresh.Changes() != before, c.counted);
        if (!c.counted) {
            EXPECT_EQ(fresh.Find(1, 3 * 4096), kept);
        }
    }
}

TEST_F(PageCacheTest, APageFoundAndThenTrimmedAwayIsNotFound) {
    cache.SetBudget(std::size_t{1} << 20);
    for (std::uint32_t n = 1; n <= 4; ++n) Take(3, n * 4096);
    ASSERT_NE(cache.Find(3, 1 * 4096), nullptr);
    // Every other page used since: the one found first is the least recent.
    for (std::uint32_t n = 1; n <= TPageCache::MinPages; ++n) cache.Find(1, n * 4096);
    for (std::uint32_t n = 2; n <= 4; ++n) cache.Find(3, n * 4096);
    cache.SetBudget(0);
    cache.Trim();
    EXPECT_EQ(cache.Find(3, 1 * 4096), nullptr);
    EXPECT_NE(cache.Find(3, 4 * 4096), nullptr);
}

// What a close hands on: the pages used last are found where they stand,
// the others nowhere, also once a kept page moves or a new one takes a
// freed page's place.
TEST_F(PageCacheTest, TheNewestCleanPagesKeptAreFoundAndNoOther) {
    const std::uint32_t count = static_cast<std::uint32_t>(cache.Capacity());
    cache.Find(1, 2 * 4096);  // used last of all
    cache.KeepNewestClean(3);
    EXPECT_EQ(cache.Size(), 3u);
    for (std::uint32_t n = 1; n <= count; ++n) {
        const bool kept = n == 2 || n == count || n == count - 1;
        TPage* page = cache.Find(1, n * 4096);
        EXPECT_EQ(page != nullptr, kept) << n;
        if (page != nullptr) {
            EXPECT_EQ(page->Position(), n * 4096) << n;
        }
    }
    TPage* moved = cache.Find(1, count * 4096);
    ASSERT_NE(moved, nullptr);
    cache.Place(*moved, 1 * 4096);
    EXPECT_EQ(cache.Find(1, count * 4096), nullptr);
    EXPECT_EQ(cache.Find(1, 1 * 4096), moved);
    TPage& fresh = Take(1, 3 * 4096);
    EXPECT_EQ(cache.Find(1, 3 * 4096), &fresh);
    EXPECT_EQ(cache.Find(1, 2 * 4096)->Position(), 2 * 4096u);
}

// The close's quick answer that every page stays must agree with the
// pages the whole walk keeps: a page too many, a changed or an emptied page
// each leaves the quick answer out, and the right page goes.
TEST_F(PageCacheTest, KeepingEveryPageAgreesWithTheWalk) {
    const auto size = static_cast<std::uint32_t>(cache.Capacity());
    struct Case {
        const char* name;
        std::size_t count;
        std::uint32_t dirty;    // page number changed, 0 for none
        std::uint32_t emptied;  // page number taken from its position, 0 for none
        std::uint32_t gone;     // page number expected freed, 0 for none
    };
    const std::vector<Case> cases = {
        {"all fit exactly", size, 0, 0, 0},
        {"room to spare", size + 1, 0, 0, 0},
        {"one too many: the oldest goes", size - 1, 0, 0, 1},
        {"a changed page goes", size, 5, 0, 5},
        {"an emptied page goes", size, 0, 9, 9},
        {"a changed page with room to spare", size + 4, size, 0, size},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TPageCache fresh;
        fresh.SetBudget(0);
        std::vector<TPage*> pages;
        for (std::uint32_t n = 1; n <= size; ++n) {
            TPage* page = fresh.Reusable();
            ASSERT_NE(page, nullptr);
            TPageFormat format;
            format.keySize = 5;
            format.slot = 1;
            page->SetUp(format);
            fresh.Place(*page, n * 4096);
            pages.push_back(page);
        }
        if (c.dirty != 0) pages[c.dirty - 1]->MarkDirty();
        if (c.emptied != 0) fresh.Place(*pages[c.emptied - 1], 0);
        fresh.KeepNewestClean(c.count);
        EXPECT_EQ(fresh.Size(), size - (c.gone != 0 ? 1 : 0));
        for (std::uint32_t n = 1; n <= size; ++n) {
            TPage* page = fresh.Find(1, n * 4096);
            EXPECT_EQ(page != nullptr, n != c.gone && n != c.emptied) << n;
            if (page != nullptr) {
                EXPECT_EQ(page->Position(), n * 4096) << n;
            }
        }
    }
}

TEST_F(PageCacheTest, ReuseTakesTheLeastRecentlyUsedCleanUnpinnedPage) {
    cache.Find(1, 1 * 4096)->Pin();
    cache.Find(1, 2 * 4096)->MarkDirty();
    cache.Find(1, 3 * 4096);
    // Oldest first now: 4, 5, ... then 3; 1 is pinned and 2 dirty.
    TPage& reused = Take(2, 100 * 4096);
    EXPECT_EQ(cache.Find(1, 4 * 4096), nullptr);
    EXPECT_EQ(&reused, cache.Find(2, 100 * 4096));
    EXPECT_EQ(cache.OldestDirty(), cache.Find(1, 2 * 4096));

    // Every page dirty or pinned: nothing to reuse until one is written.
    for (std::uint32_t n = 3; n <= 99; ++n) {
        if (TPage* page = cache.Find(1, n * 4096)) page->MarkDirty();
    }
    cache.Find(2, 100 * 4096)->MarkDirty();
    EXPECT_EQ(cache.Reusable(), nullptr);
    TPage* oldest = cache.OldestDirty();
    EXPECT_EQ(oldest->Position(), 2 * 4096u);
    std::array<std::uint8_t, 4096> image{};
    oldest->Store(image.data());
    EXPECT_EQ(cache.Reusable(), nullptr) << "stored is not yet written";
    oldest->MarkWritten();
    EXPECT_EQ(cache.Reusable(), oldest);
    EXPECT_EQ(cache.Find(1, 2 * 4096), nullptr);
}

// A page handed out pinned is released as the one used last: reuse takes
// the pages nobody asked for since first.
TEST_F(PageCacheTest, APageFoundPinnedIsReusedLastOnceReleased) {
    bool pinned = false;
    TPage* page = cache.FindPinned(1, 1 * 4096, pinned);
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(pinned);
    EXPECT_EQ(page->PinCount(), 1);
    EXPECT_EQ(cache.FindPinned(1, 99 * 4096, pinned), nullptr);
    EXPECT_EQ(cache.FindPinned(2, 1 * 4096, pinned), nullptr);
    // Every other page used after the pin, then the page released.
    for (std::uint32_t n = 2; n <= TPageCache::MinPages; ++n) cache.Find(1, n * 4096);
    page->UnpinAsUsed();
    for (std::uint32_t n = 2; n <= TPageCache::MinPages; ++n) Take(2, n * 4096);
    EXPECT_EQ(cache.Find(1, 1 * 4096), page);
    EXPECT_EQ(cache.Find(1, TPageCache::MinPages * 4096), nullptr);
}

TEST_F(PageCacheTest, DirtyPagesPinnedOrNotAreGatheredForTheSlotsAsked) {
    cache.Find(1, 1 * 4096)->MarkDirty();
    TPage* pinned = cache.Find(1, 2 * 4096);
    pinned->MarkDirty();
    pinned->Pin();
    Take(2, 200 * 4096).MarkDirty();
    std::set<std::uint32_t> positions;
    std::vector<TPage*> dirty;
    cache.DirtyPages(dirty, [](std::uint8_t slot) { return slot == 1; });
    for (TPage* page : dirty) positions.insert(page->Position());
    EXPECT_EQ(positions, (std::set<std::uint32_t>{1 * 4096, 2 * 4096}));
    EXPECT_EQ(dirty.size(), 2u);

    cache.UnpinAll();
    EXPECT_EQ(pinned->PinCount(), 0);
    cache.Forget();
    EXPECT_EQ(cache.Find(1, 1 * 4096), nullptr);
    cache.DirtyPages(dirty, [](std::uint8_t) { return true; });
    EXPECT_TRUE(dirty.empty());  // the list of the last call emptied first
    EXPECT_NE(cache.Reusable(), nullptr);
}

}  // namespace
}  // namespace orrisel::engine
