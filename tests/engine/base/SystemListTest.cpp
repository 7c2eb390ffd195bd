/*
 * Tests TSystemList, a growable list of untyped pointers, for its capacity growth steps, for order
 * after insert, delete and move, for the texts of its range errors and for sorting. It also checks
 * that the engine allocator returns zero-filled blocks and keeps bytes on reallocation. P turns
 * small integers into distinct pointer values, so contents can be compared without real objects.
 */
#include <gtest/gtest.h>

#include "engine/base/EngineMemory.h"
#include "engine/base/SystemList.h"

namespace orrisel::engine {
namespace {

// These pointers are only compared, never dereferenced.
void* P(std::intptr_t n) {
    return reinterpret_cast<void*>(n);
}

TEST(SystemListTest, GrowthSteps) {
    struct Case {
        std::int32_t capacity, grown;
    };
    // The rows fit a growth step of 4 up to capacity 8, of 16 up to 64 and of a quarter above
    // that: 9 grows by 16 to 25, and 100 grows by 25 to 125.
    const Case cases[] = {{0, 4}, {8, 12}, {9, 25}, {64, 80}, {65, 81}, {100, 125}};
    for (const auto& c : cases) {
        TSystemList list;
        list.SetCapacity(c.capacity);
        // Setting the count equal to the capacity makes the next Add outgrow it.
        list.SetCount(c.capacity);
        list.Add(P(1));
        EXPECT_EQ(list.Capacity(), c.grown) << c.capacity;
    }
}

TEST(SystemListTest, InsertDeleteMoveKeepOrder) {
    TSystemList list;
    for (int i = 1; i <= 5; ++i) list.Add(P(i));
    list.Insert(0, P(0));
    list.Insert(6, P(6));
    list.Delete(3);  // removes 3
    // Trace: after the inserts the list is 0..6, Delete(3) gives 0,1,2,4,5,6, and Move takes the
    // item at index 0 out and puts it back at index 5.
    list.Move(0, 5);
    std::vector<void*> items;
    for (int i = 0; i < list.Count(); ++i) items.push_back(list.Get(i));
    EXPECT_EQ(items, (std::vector<void*>{P(1), P(2), P(4), P(5), P(6), P(0)}));
    EXPECT_EQ(list.First(), P(1));
    // Growing the count fills the new slots with null.
    list.SetCount(8);
    EXPECT_EQ(list.Get(7), nullptr);
    list.Clear();
    EXPECT_EQ(list.Count(), 0);
    // Clear releases the storage as well, not just the count.
    EXPECT_EQ(list.Capacity(), 0);
}

TEST(SystemListTest, RangeErrors) {
    TSystemList list;
    list.Add(P(1));
    // Returns the EListError text, or "no error" when the call does not throw.
    auto message = [](auto&& call) -> std::string {
        try {
            call();
        } catch (const EListError& e) {
            return e.what();
        }
        return "no error";
    };
    EXPECT_EQ(message([&] { list.Get(1); }), "List index out of bounds (1)");
    EXPECT_EQ(message([&] { list.Get(-1); }), "List index out of bounds (-1)");
    // Inserting at the count (1) is allowed; 2 is past it.
    EXPECT_EQ(message([&] { list.Insert(2, P(2)); }), "List index out of bounds (2)");
    EXPECT_EQ(message([&] { list.Delete(1); }), "List index out of bounds (1)");
    EXPECT_EQ(message([&] { list.Move(0, 3); }), "List index out of bounds (3)");
    // Capacity may not drop below the count (1), and 262141 is rejected at the top end.
    EXPECT_EQ(message([&] { list.SetCapacity(0); }), "List capacity out of bounds (0)");
    EXPECT_EQ(message([&] { list.SetCapacity(262141); }), "List capacity out of bounds (262141)");
    EXPECT_EQ(message([&] { list.SetCount(-1); }), "List count out of bounds (-1)");
    // None of the failed calls changed the list.
    EXPECT_EQ(list.Count(), 1);
}

TEST(SystemListTest, SortUsesTheCompareFunction) {
    TSystemList list;
    for (std::intptr_t v : {5, 3, 9, 1, 3}) list.Add(P(v));
    // The comparator subtracts the raw pointer values; they are small here, so the int cast cannot
    // overflow. Duplicates (the two 3s) must both stay.
    list.Sort([](const void* a, const void* b) {
        return static_cast<int>(reinterpret_cast<std::intptr_t>(a) - reinterpret_cast<std::intptr_t>(b));
    });
    std::vector<void*> items;
    for (int i = 0; i < list.Count(); ++i) items.push_back(list.Get(i));
    EXPECT_EQ(items, (std::vector<void*>{P(1), P(3), P(3), P(5), P(9)}));
}

TEST(EngineMemoryTest, ZeroedBlocksAndEmptySizes) {
    // Zero and negative sizes yield null rather than a block.
    EXPECT_EQ(AllocEngineMemory(0), nullptr);
    EXPECT_EQ(AllocEngineMemory(-5), nullptr);
    void* block = AllocEngineMemory(64);
    ASSERT_NE(block, nullptr);
    auto* bytes = static_cast<unsigned char*>(block);
    EXPECT_TRUE(std::all_of(bytes, bytes + 64, [](unsigned char b) { return b == 0; }));
    bytes[63] = 7;
    // Reallocation keeps the bytes that were already there.
    block = ReallocEngineMemory(block, 128);
    EXPECT_EQ(static_cast<unsigned char*>(block)[63], 7);
    FreeEngineMemory(block);
    // The variable itself must be null afterwards, so the free call clears the pointer it is
    // given.
    EXPECT_EQ(block, nullptr);
}

}  // namespace
}  // namespace orrisel::engine
