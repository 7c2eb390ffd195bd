/*
 * Exercises the object lists: capacity growth, ownership and freeing, index errors and
 * FindAdjacent on TObjectList, sorted insertion under each duplicates mode of TSortedObjectList,
 * and saving and loading through the class registry. Item records its own destruction in a
 * caller's counter, so the tests can see which objects the list deleted. ItemList supplies the key
 * ordering for the sorted list.
 */
#include "zip/ClassRegistry.h"
#include "zip/MemoryStream.h"
#include "zip/ObjectList.h"
#include "zip/ZipErrors.h"

#include <gtest/gtest.h>

#include <memory>

namespace orrisel::zip {
namespace {

// Increments *freedCount on destruction when a counter is given, so freed objects can be counted.
struct Item : TZipObject {
    explicit Item(int k = 0, int* freed = nullptr) : key(k), freedCount(freed) {}
    ~Item() override {
        if (freedCount) ++*freedCount;
    }
    // This name is the key that RegisterZipClass and the stream use.
    std::string ClassName() const override { return "TItem"; }
    int key;
    int* freedCount;
};

// Never registered, so saving it must fail.
struct Unknown : TZipObject {
    std::string ClassName() const override { return "TUnknown"; }
};

class ItemList : public TSortedObjectList {
public:
    using TSortedObjectList::TSortedObjectList;
    // Orders by key through subtraction; the keys used here are small.
    int Compare(const void* a, const void* b) const override {
        return static_cast<const Item*>(a)->key - static_cast<const Item*>(b)->key;
    }
};

TEST(ObjectListTest, GrowsByFourThenEightThenSixteen) {
    TObjectList list;
    // Each pair is an item count and the capacity expected after it: 4, 8, 16, 32.
    const std::pair<int, int> steps[] = {{1, 4}, {5, 8}, {9, 16}, {17, 32}};
    int added = 0;
    for (auto [count, capacity] : steps) {
        while (added < count) list.Add(new Item(added++));
        EXPECT_EQ(list.Capacity(), capacity) << "after " << count;
    }
}

TEST(ObjectListTest, OwningListFreesItsObjectsAndReportsBadIndexes) {
    int freed = 0;
    {
        TObjectList list;
        list.Add(new Item(1, &freed));
        list.Add(new Item(2, &freed));
        EXPECT_THROW(list.Items(2), EListError);
        EXPECT_THROW(list.Put(-1, nullptr), EListError);
        auto* middle = new Item(3, &freed);
        list.Insert(1, middle);
        EXPECT_EQ(list.IndexOf(middle), 1);
        // After the insert, the order is 1, 3, 2. Step 1 from the middle item gives the last item,
        // and step 1 from the last gives nullptr.
        EXPECT_EQ(list.FindAdjacent(middle, 1), list.Last());
        EXPECT_EQ(list.FindAdjacent(list.Last(), 1), nullptr);
        EXPECT_EQ(list.FindAdjacent(nullptr, 0), list.Last());
        Item stranger;
        EXPECT_THROW(list.FindAdjacent(&stranger, 1), EListError);
        // The count is 3, so the capacity stays 4.
        list.SetCapacity(1);  // below the count: refused
        EXPECT_EQ(list.Capacity(), 4);
    }
    // All three listed Items are deleted when the list leaves scope. The stack-held stranger has
    // no counter.
    EXPECT_EQ(freed, 3);
}

TEST(ObjectListTest, SortedListHonoursItsDuplicatesMode) {
    struct Case {
        TDuplicates mode;
        int countAfter;
    };
    // Ignore drops the duplicate, Accept keeps it and Error throws, leaving counts of 3, 4 and 3.
    for (Case c : {Case{TDuplicates::Ignore, 3}, Case{TDuplicates::Accept, 4}, Case{TDuplicates::Error, 3}}) {
        ItemList list(c.mode);
        for (int k : {5, 1, 3}) list.Add(new Item(k));
        auto* dup = new Item(3);
        if (c.mode == TDuplicates::Error) {
            EXPECT_THROW(list.Add(dup), EListError);
            // The refused object was never taken by the list, so the test deletes it.
            delete dup;
        } else {
            list.Add(dup);
        }
        ASSERT_EQ(list.Count(), c.countAfter);
        EXPECT_EQ(static_cast<Item*>(list.First())->key, 1);
        EXPECT_EQ(static_cast<Item*>(list.Last())->key, 5);
        if (c.mode == TDuplicates::Accept) {
            // The new key-3 item sits at index 1, ahead of the existing one.
            EXPECT_EQ(list.Items(1), dup);  // before the equal one already there
            EXPECT_EQ(list.IndexOf(list.Items(2)), 2);
        }
        // Put is refused on a sorted list even at an index that exists.
        EXPECT_THROW(list.Put(0, nullptr), EListError);
    }
}

TEST(ObjectListTest, StreamsRegisteredClassesAndRefusesOthers) {
    // Name, factory, and functions that read and write the raw bytes of key.
    RegisterZipClass({"TItem", [] { return new Item; },
                      [](TZipObject& o, TStream& s) { s.ReadBuffer(&static_cast<Item&>(o).key, sizeof(int)); },
                      [](const TZipObject& o, TStream& s) { s.WriteBuffer(&static_cast<const Item&>(o).key, sizeof(int)); }});
    ItemList source(TDuplicates::Accept);
    for (int k : {7, 2, 9}) source.Add(new Item(k));
    TMemoryStream stream;
    source.SaveToStream(stream);
    stream.SetPosition(0);
    ItemList copy(TDuplicates::Ignore);
    copy.LoadFromStream(stream);
    // The duplicates mode travels with the stream and overrides the Ignore that copy was built
    // with.
    EXPECT_EQ(copy.Duplicates(), TDuplicates::Accept);
    ASSERT_EQ(copy.Count(), 3);
    // The loaded items come back sorted as 2, 7, 9.
    EXPECT_EQ(static_cast<Item*>(copy.Items(0))->key, 2);
    EXPECT_EQ(static_cast<Item*>(copy.Items(2))->key, 9);

    TObjectList withStranger;
    withStranger.Add(new Unknown);
    TMemoryStream out;
    try {
        withStranger.SaveToStream(out);
        FAIL();
    } catch (const EClassNotFound& e) {
        // The message names the unregistered class.
        EXPECT_STREQ(e.what(), "Source Class <TUnknown> not registered");
    }
    // Once TItem is unregistered, the same stream can no longer be loaded.
    UnregisterZipClass("TItem");
    stream.SetPosition(0);
    ItemList again(TDuplicates::Accept);
    EXPECT_THROW(again.LoadFromStream(stream), EClassNotFound);
}

TEST(ObjectListTest, HostileStreamCountIsRefused) {
    // This stream's count is refused with EListError. The shorter stream below ends early and
    // gives EStreamError.
    TMemoryStream stream({1, 1, 0xFF, 0xFF, 0xFF, 0x7F});
    ItemList list(TDuplicates::Accept);
    EXPECT_THROW(list.LoadFromStream(stream), EListError);
    TMemoryStream cut({1, 1, 2, 0});
    EXPECT_THROW(list.LoadFromStream(cut), EStreamError);
}

}  // namespace
}  // namespace orrisel::zip
