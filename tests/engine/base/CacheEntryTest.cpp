#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <random>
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

// Two caches' lists taken through the same seeded uses, pins, holds and
// changes: one emptied whole by FreeAll, the other entry by entry as each
// leaving its state would move it. Both end with every entry free, clean and
// unpinned, the free list in the same last-use order, and stay alike
// through the uses that follow (each such use searches the list's order).
TEST(CacheListsFreeAllTest, FreeingAllAtOnceEqualsFreeingOneByOne) {
    constexpr std::size_t Count = 40;
    for (unsigned seed = 1; seed <= 30; ++seed) {
        SCOPED_TRACE(seed);
        TCacheLists wholeLists, oneLists;  // outlive their entries
        std::array<TestEntry, Count> whole, one;
        for (std::size_t i = 0; i < Count; ++i) {
            wholeLists.Add(whole[i]);
            oneLists.Add(one[i]);
        }
        std::mt19937 rng(seed);
        const auto step = [&](std::array<TestEntry, Count>& entries, TCacheLists& lists, unsigned kind, std::size_t i) {
            TestEntry& e = entries[i];
            switch (kind) {
                case 0: lists.Use(e); break;
                case 1: (void)e.Pin(); break;
                case 2: e.Unpin(); break;
                case 3: e.SetDirty(true); break;
                case 4: e.SetDirty(false); break;
                case 5: e.SetHeld(!e.Held()); break;
                default: (void)e.PinAsUsed(); break;
            }
        };
        // Some seeds leave a state empty, some leave every entry out of the free list.
        const unsigned kinds = seed % 3 == 0 ? 4 : 7;
        for (int n = 0; n < 400; ++n) {
            const unsigned kind = seed % 5 == 0 ? 3 : rng() % kinds;
            const std::size_t i = rng() % Count;
            step(whole, wholeLists, kind, i);
            step(one, oneLists, kind, i);
        }
        wholeLists.FreeAll();
        for (TestEntry& e : one) {
            e.ClearPins();
            e.SetHeld(false);
            e.SetDirty(false);
        }
        const auto freeOrder = [](TCacheLists& lists, const std::array<TestEntry, Count>& entries) {
            std::vector<std::size_t> order;
            lists.ForEach(TCacheState::Free, [&](TCacheEntry& e) {
                order.push_back(static_cast<std::size_t>(static_cast<TestEntry*>(&e) - entries.data()));
            });
            return order;
        };
        for (int round = 0; round < 3; ++round) {
            ASSERT_EQ(freeOrder(wholeLists, whole), freeOrder(oneLists, one)) << round;
            ASSERT_EQ(wholeLists.Count(TCacheState::Free), Count);
            for (TCacheState state : {TCacheState::Dirty, TCacheState::Held, TCacheState::Pinned}) {
                ASSERT_EQ(wholeLists.Count(state), 0u);
                ASSERT_EQ(wholeLists.Oldest(state), nullptr);
            }
            ASSERT_EQ(static_cast<TestEntry*>(wholeLists.Oldest(TCacheState::Free)) - whole.data(),
                      static_cast<TestEntry*>(oneLists.Oldest(TCacheState::Free)) - one.data());
            for (std::size_t i = 0; i < Count; ++i) {
                ASSERT_EQ(whole[i].State(), TCacheState::Free) << i;
                ASSERT_EQ(whole[i].Pins(), 0) << i;
            }
            for (int n = 0; n < 20; ++n) {
                const std::size_t i = rng() % Count;
                const unsigned kind = rng() % 2 == 0 ? 0 : 3;
                step(whole, wholeLists, kind, i);
                step(one, oneLists, kind, i);
                step(whole, wholeLists, 4, i);
                step(one, oneLists, 4, i);
            }
        }
    }
}

}  // namespace
}  // namespace orrisel::engine
