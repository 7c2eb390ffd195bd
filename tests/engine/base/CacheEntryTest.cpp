#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "engine/base/CacheEntry.h"

namespace orrisel::engine {
namespace {

struct TestEntry : TCacheEntry {
    using TCacheEntry::SetDirty;
};

// Four entries added in order, all free.
class CacheListsTest : public ::testing::Test {
protected:
    TCacheLists lists_;  // outlives the entries
    std::array<TestEntry, 4> entries_;

    void SetUp() override {
        for (auto& e : entries_) lists_.Add(e);
    }
    // The entries of a state, newest first.
    std::vector<const TCacheEntry*> Newest(TCacheState state) {
        std::vector<const TCacheEntry*> order;
        lists_.ForEach(state, [&](TCacheEntry& e) { order.push_back(&e); });
        return order;
    }
};

// Repeated use of the newest entry (a scan) and use of an older one both
// leave the lists in last-use order.
TEST_F(CacheListsTest, UseKeepsEveryListInLastUseOrder) {
    auto& [a, b, c, d] = entries_;
    lists_.Use(d);
    lists_.Use(d);
    EXPECT_EQ(Newest(TCacheState::Free), (std::vector<const TCacheEntry*>{&d, &c, &b, &a}));
    EXPECT_EQ(lists_.Oldest(TCacheState::Free), &a);
    lists_.Use(a);
    lists_.Use(a);
    EXPECT_EQ(Newest(TCacheState::Free), (std::vector<const TCacheEntry*>{&a, &d, &c, &b}));
    EXPECT_GT(a.LastUse(), d.LastUse());

    // An entry used while pinned comes back to the free list by that use.
    ASSERT_TRUE(b.Pin());
    lists_.Use(b);
    lists_.Use(b);
    b.Unpin();
    EXPECT_EQ(Newest(TCacheState::Free), (std::vector<const TCacheEntry*>{&b, &a, &d, &c}));
    c.SetDirty(true);
    lists_.Use(c);
    EXPECT_EQ(Newest(TCacheState::Dirty), (std::vector<const TCacheEntry*>{&c}));
    EXPECT_EQ(lists_.Count(TCacheState::Free), 3u);
    EXPECT_EQ(lists_.Oldest(TCacheState::Free), &d);
}

// A pin and release that count as uses: the entry leaves its list for the
// pinned one and comes back as the newest of the list of its state then,
// whichever entries were used meanwhile; a second pin keeps it pinned.
TEST_F(CacheListsTest, PinAndReleaseAsUsedPutTheEntryNewestInItsList) {
    auto& [a, b, c, d] = entries_;
    ASSERT_TRUE(b.PinAsUsed());
    EXPECT_EQ(Newest(TCacheState::Pinned), (std::vector<const TCacheEntry*>{&b}));
    EXPECT_EQ(Newest(TCacheState::Free), (std::vector<const TCacheEntry*>{&d, &c, &a}));
    ASSERT_TRUE(a.PinAsUsed());
    ASSERT_TRUE(b.PinAsUsed());
    EXPECT_EQ(Newest(TCacheState::Pinned), (std::vector<const TCacheEntry*>{&b, &a}));
    lists_.Use(d);
    b.UnpinAsUsed();
    EXPECT_EQ(b.Pins(), 1);
    EXPECT_EQ(Newest(TCacheState::Pinned), (std::vector<const TCacheEntry*>{&b, &a}));
    b.SetDirty(true);
    b.UnpinAsUsed();
    a.UnpinAsUsed();
    EXPECT_EQ(Newest(TCacheState::Dirty), (std::vector<const TCacheEntry*>{&b}));
    EXPECT_EQ(Newest(TCacheState::Free), (std::vector<const TCacheEntry*>{&a, &d, &c}));
    EXPECT_GT(a.LastUse(), b.LastUse());
    EXPECT_EQ(lists_.Count(TCacheState::Pinned), 0u);
    a.UnpinAsUsed();  // no pin left: nothing moves
    EXPECT_EQ(Newest(TCacheState::Free), (std::vector<const TCacheEntry*>{&a, &d, &c}));

    // No more than MaxPins pins, as with Pin.
    for (int n = 0; n < TCacheEntry::MaxPins; ++n) ASSERT_TRUE(c.PinAsUsed());
    EXPECT_FALSE(c.PinAsUsed());
    EXPECT_EQ(c.Pins(), TCacheEntry::MaxPins);
}

}  // namespace
}  // namespace orrisel::engine
