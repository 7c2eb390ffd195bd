#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <functional>
#include <random>
#include <set>
#include <span>

#include "../../tools/LedgerTable.h"
#include "../BaseScratchDir.h"
#include "../DataFileTestSupport.h"
#include "../IndexTestSupport.h"
#include "engine/base/BaseRoutines.h"
#include "engine/base/DbEngineError.h"
#include "engine/index/IndexFile.h"
#include "engine/table/DataFileCursor.h"
#include "engine/format/RecordSlot.h"
#include "engine/format/StoredBytes.h"
#include "platform/os/Clock.h"

namespace orrisel::engine {
namespace {

namespace ft = fieldtype;
using ledger::Entry;
using ledger::FindRecNo;
using ledger::ReadSlot;

class RecordOperationsTest : public EngineScratchTest<::testing::TestWithParam<bool>> {
protected:
    void Open(TDataFile& table, TTableCreateArgs args, bool exclusive) {
        table.SetFileName(Name("Entry"));
        table.SetExclusive(true);
        table.CreateTable(args);
        table.SetExclusive(exclusive);
        table.OpenTable();
    }
    bool Exclusive() const { return GetParam(); }
    void Delete(TDataFile& table, std::int32_t recNo) {
        table.SetCurrentRecord(FindRecNo(table, recNo));
        table.DeleteRecord(true);
    }
    // A new entry table in its own folder under the scratch directory, open.
    void CreateIn(TDataFile& table, const char* folder) {
        std::filesystem::create_directories(dir_ / folder);
        table.SetFileName((dir_ / folder / "Entry").string());
        table.SetExclusive(true);
        table.CreateTable(ledger::EntryTable());
        table.SetExclusive(Exclusive());
        table.OpenTable();
    }
    // The rows deleted in the batch a statement takes, together or one by one.
    static void DeleteInStatementBatch(TDataFile& table, std::span<const std::uint32_t> numbers, bool together) {
        table.LockTable();
        table.BeginWriteBatch();
        if (together) {
            std::uint32_t deleted = 0;
            table.DeleteRecords(numbers, deleted);
            EXPECT_EQ(deleted, numbers.size());
        } else {
            for (const std::uint32_t number : numbers) {
                table.SetCurrentRecord(number);
                table.DeleteRecord(true, false);
            }
        }
        table.EndWriteBatch();
        table.UnlockTable();
    }
    // The rows' RecNo from the first on, in the cursor's order.
    static std::vector<std::int32_t> ReadFromFirst(TDataFile& table) {
        TDataFileCursor cursor(table);
        cursor.First();
        std::vector<std::int32_t> recNos;
        std::vector<std::uint8_t> buffer(table.GetRecordSize());
        while (cursor.GetNextRecord(buffer.data()) == status::Ok) recNos.push_back(ledger::RecNoOf(table, buffer.data()));
        return recNos;
    }
    void ExpectSameFiles(const char* folder, const char* other) {
        for (const char* extension : {".DAT", ".IDX"}) {
            EXPECT_EQ(testing::FileBytes(dir_ / folder / (std::string("Entry") + extension)),
                      testing::FileBytes(dir_ / other / (std::string("Entry") + extension)))
                << extension;
        }
    }
    // Every slot in use is found through every index, and nothing else is.
    void ExpectIndexesConsistent(TDataFile& table) {
        std::uint32_t inUse = 0;
        for (std::uint32_t n = 1; n <= table.GetPhysicalRecordCount(); ++n) {
            const auto slot = ReadSlot(table, n);
            if (RecordSlotStatus(slot.data()) != SlotInUse) continue;
            ++inUse;
            EXPECT_EQ(FindRecNo(table, ledger::RecNoOf(table, slot.data())), n);
        }
        EXPECT_EQ(table.IndexFile().HeaderRecordCount(), inUse);
        for (std::uint8_t slot : {0, 1, 2}) {
            table.IndexFile().SetCurrentIndex(slot);
            EXPECT_EQ(table.IndexFile().Tree().KeyCount(), inUse) << int(slot);
        }
        table.EndRead();
    }
};

TEST_P(RecordOperationsTest, DeletedChainIsReusedLastInFirstOutAndIdentityKeepsRising) {
    TDataFile table;
    Open(table, ledger::EntryTable(), Exclusive());
    for (int i = 1; i <= 6; ++i) table.InsertRecord(Entry(table, 100 + i).data());
    Delete(table, 103);
    Delete(table, 105);
    EXPECT_EQ(table.Header().deletedChainHead, 5u);
    EXPECT_EQ(RecordSlotLink(ReadSlot(table, 5).data()), 3u);
    EXPECT_EQ(RecordSlotLink(ReadSlot(table, 3).data()), 0u);
    EXPECT_EQ(RecordSlotStatus(ReadSlot(table, 3).data()), SlotDeleted);
    EXPECT_EQ(FindRecNo(table, 103), 0u);

    const std::uint32_t expectedSlots[] = {5, 3, 7};
    for (int i = 0; i < 3; ++i) {
        table.InsertRecord(Entry(table, 200 + i).data());
        EXPECT_EQ(FindRecNo(table, 200 + i), expectedSlots[i]);
        EXPECT_EQ(TDataFile::GetRecordIdentity(ReadSlot(table, expectedSlots[i]).data()), 7u + i);
        EXPECT_EQ(table.CurrentRecordNumber(), expectedSlots[i]);
    }
    EXPECT_EQ(table.Header().deletedChainHead, 0u);
    EXPECT_EQ(table.Header().lastIdentity, 9u);
    ExpectIndexesConsistent(table);
    table.CloseTable();

    table.SetExclusive(false);
    table.OpenTable();  // everything reached the file
    EXPECT_EQ(table.GetPhysicalRecordCount(), 7u);
    ExpectIndexesConsistent(table);
    EXPECT_EQ(ledger::RecNoOf(table, ReadSlot(table, 3).data()), 201);
}

// A caller that makes each record current itself may delete without the
// cursor being placed after it: no record is current afterwards, and the
// files hold what deletes that placed the cursor wrote.
TEST_P(RecordOperationsTest, DeletesWithoutPlacingWriteWhatPlacedDeletesWrite) {
    os::ClockOverride clock(46000.5);  // the headers' last-write stamp
    const std::int32_t gone[] = {2, 3, 4, 7, 1};
    for (const bool place : {true, false}) {
        TDataFile table;
        CreateIn(table, place ? "placed" : "unplaced");
        for (int i = 1; i <= 8; ++i) table.InsertRecord(Entry(table, i).data());
        for (const std::int32_t recNo : gone) {
            table.SetCurrentRecord(FindRecNo(table, recNo));
            table.DeleteRecord(true, place);
            if (!place) {
                EXPECT_EQ(table.CurrentRecordNumber(), 0u) << recNo;
            }
            EXPECT_EQ(FindRecNo(table, recNo), 0u) << recNo;
        }
        ExpectIndexesConsistent(table);
        table.CloseTable();
    }
    ExpectSameFiles("unplaced", "placed");
}

// A statement's chosen rows deleted together write what a delete of each in
// turn writes, in the batch a statement takes: a block of neighbouring rows
// (neighbouring keys in the primary and item indexes, apart in the date
// index) that empties leaves to below half, scattered rows, the last rows,
// and a row whose slot a delete before it in the same statement chained.
// A group's rows' bytes come from the record cache where it holds them all,
// as the statement's walk leaves them, and are read again where it does not.
TEST_P(RecordOperationsTest, RowsDeletedTogetherWriteWhatSingleDeletesWrite) {
    os::ClockOverride clock(46000.5);  // the headers' last-write stamp
    enum TWay { Single, Together, TogetherUncached };
    const char* folders[] = {"single", "together", "uncached"};
    std::vector<std::int32_t> read[3];
    std::uint32_t found[3] = {};  // the cache's lookups that found a record
    std::vector<std::uint32_t> used[3];  // the clean cached records, the one used last first
    for (const TWay way : {Single, Together, TogetherUncached}) {
        SCOPED_TRACE(folders[way]);
        TDataFile table;
        CreateIn(table, folders[way]);
        for (int i = 1; i <= 900; ++i) table.InsertRecord(Entry(table, i, "Item " + std::to_string(i / 25)).data());
        Delete(table, 5);
        table.InsertRecord(Entry(table, 901).data());  // takes slot 5
        std::vector<std::uint32_t> numbers;
        for (int r = 3; r <= 330; ++r) numbers.push_back(FindRecNo(table, r == 5 ? 901 : r));
        for (int r = 400; r <= 700; r += 7) numbers.push_back(FindRecNo(table, r));
        for (int r = 850; r <= 900; ++r) numbers.push_back(FindRecNo(table, r));
        table.FlushBuffers(false, false, false);
        table.SetCurrentRecord(0);
        if (way == TogetherUncached) table.RecordCache().ResetAll();
        const std::uint32_t reads = table.RecordCache().Reads(), hits = table.RecordCache().Hits();
        DeleteInStatementBatch(table, numbers, way != Single);
        found[way] = table.RecordCache().Hits() - hits;
        if (way == TogetherUncached) {
            EXPECT_GT(table.RecordCache().Reads(), reads);
        }
        EXPECT_EQ(table.CurrentRecordNumber(), 0u);
        // Each row stood on once and let go: none left pinned.
        EXPECT_EQ(table.RecordCache().PinnedCount(), 0u);
        used[way] = table.RecordCache().KeepClean(std::size_t{1} << 30).numbers;
        read[way] = ReadFromFirst(table);
        ExpectIndexesConsistent(table);
        table.CloseTable();
    }
    EXPECT_EQ(read[Single].size(), 900u - 328u - 43u - 51u);
    EXPECT_EQ(read[Single], read[Together]);
    EXPECT_EQ(read[Single], read[TogetherUncached]);
    // A group's rows stood on as single deletes stand on them leave the
    // cache's order of use theirs, which decides what the cache lets go.
    EXPECT_EQ(used[Single], used[Together]);
    // Groups the cache held took their rows' bytes without making each
    // current (a lookup of its own); a group it lacked a row of made each so.
    // (An exclusive table's groups are long enough to reach rows the cache
    // no longer holds; with the smallest page cache no rows go together,
    // and each is made current once, as a single delete makes it.)
    if (!Exclusive() && found[TogetherUncached] > found[Single]) {
        EXPECT_LT(found[Together], found[TogetherUncached]);
    }
    ExpectSameFiles("single", "together");
    ExpectSameFiles("single", "uncached");
}

// With a page cache the statement's changes fill to half many times over,
// rows deleted together leave the batch's flushes after the rows single
// deletes take them after: every third row of many leaves in every index,
// so each row dirties pages no row before it did. The batch flushes in the
// middle (the counters rise by more than its end's one flush), the same
// number of times both ways.
TEST_P(RecordOperationsTest, RowsDeletedTogetherFlushWhereSingleDeletesFlush) {
    os::ClockOverride clock(46000.5);  // the headers' last-write stamp
    std::uint32_t flushes[2] = {};     // [together]
    for (const bool together : {false, true}) {
        TDataFile table;
        CreateIn(table, together ? "together" : "single");
        for (int i = 1; i <= 3000; ++i) table.InsertRecord(Entry(table, i, "Item " + std::to_string(i * 7 % 400)).data());
        table.FlushBuffers(false, false, false);
        table.IndexFile().SetPageBudget(160 * idx::PageSize);
        std::vector<std::uint32_t> numbers;
        for (int r = 1; r <= 3000; r += 3) numbers.push_back(FindRecNo(table, r));
        const std::uint32_t before = table.Header().changeCounter;
        DeleteInStatementBatch(table, numbers, together);
        flushes[together ? 1 : 0] = table.Header().changeCounter - before;
        ExpectIndexesConsistent(table);
        table.CloseTable();
    }
    if (!Exclusive()) {
        EXPECT_GT(flushes[0], 2u);
    }
    EXPECT_EQ(flushes[0], flushes[1]);
    ExpectSameFiles("single", "together");
}

// A result written whole before it is read appends its rows without the
// cursor standing on each, in physical order as well: the rows read after
// First and the files are those of inserts that placed the cursor.
TEST_P(RecordOperationsTest, AppendsWithoutPlacingWriteWhatPlacedInsertsWrite) {
    os::ClockOverride clock(46000.5);  // the headers' last-write stamp
    const std::int32_t recNos[] = {5, 1, 8, 3, 7, 2};
    std::vector<std::int32_t> read[2];  // [place]
    for (const bool place : {true, false}) {
        TDataFile table;
        CreateIn(table, place ? "placed" : "unplaced");
        TDataFileCursor cursor(table);
        cursor.StartInPhysicalOrder();
        for (const std::int32_t recNo : {40, 41}) table.InsertRecord(Entry(table, recNo).data());
        Delete(table, 40);  // the next row takes the deleted slot
        cursor.StartInPhysicalOrder();
        for (const std::int32_t recNo : recNos) {
            if (place) table.InsertRecord(Entry(table, recNo).data());
            else table.AppendRecord(Entry(table, recNo).data());
        }
        read[place ? 1 : 0] = ReadFromFirst(table);
        ExpectIndexesConsistent(table);
        table.CloseTable();
    }
    EXPECT_EQ(read[0], (std::vector<std::int32_t>{5, 41, 1, 8, 3, 7, 2}));
    EXPECT_EQ(read[0], read[1]);
    ExpectSameFiles("unplaced", "placed");
}

// A table that checks no key for duplicates (a query's result) puts each
// row's keys into their trees as one that checks does, rows arriving out of
// key order with the cursor standing in a secondary index: the same files,
// and every index finds every row.
TEST_P(RecordOperationsTest, InsertsWithoutDuplicateCheckWriteWhatCheckedInsertsWrite) {
    os::ClockOverride clock(46000.5);  // the headers' last-write stamp
    const std::int32_t recNos[] = {50, 10, 80, 30, 70, 20, 90, 60, 40};
    std::vector<std::int32_t> read[2];  // [checked]
    for (const bool checked : {true, false}) {
        TDataFile table;
        CreateIn(table, checked ? "checked" : "unchecked");
        table.SetNoDuplicateCheck(!checked);
        TDataFileCursor cursor(table);
        cursor.SwitchToIndexNumber(1);
        for (const std::int32_t recNo : recNos) table.InsertRecord(Entry(table, recNo).data());
        Delete(table, 30);  // the next row takes the deleted slot
        table.AppendRecord(Entry(table, 35).data());
        read[checked ? 1 : 0] = ReadFromFirst(table);
        ExpectIndexesConsistent(table);
        table.CloseTable();
    }
    EXPECT_EQ(read[0].size(), std::size(recNos));
    EXPECT_EQ(read[0], read[1]);
    ExpectSameFiles("unchecked", "checked");
}

TEST_P(RecordOperationsTest, WithoutPrimaryIndexDeletedSlotsAreNeverReused) {
    TDataFile table;
    TTableCreateArgs args = ledger::EntryTable();
    args.noPrimaryIndex = true;
    args.indexes[0] = TIndexDescriptor{};
    Open(table, args, Exclusive());
    for (int i = 1; i <= 3; ++i) table.InsertRecord(Entry(table, i).data());
    table.SetCurrentRecord(2);
    table.DeleteRecord(true);
    EXPECT_EQ(table.Header().deletedChainHead, 2u);
    EXPECT_EQ(RecordSlotLink(ReadSlot(table, 2).data()), 0u);
    table.InsertRecord(Entry(table, 4).data());
    EXPECT_EQ(table.CurrentRecordNumber(), 4u);
    EXPECT_EQ(table.Header().deletedChainHead, 0u);
}

TEST_P(RecordOperationsTest, ChainHeadThatIsNoDeletedSlotIsNeverOverwritten) {
    TDataFile table;
    Open(table, ledger::EntryTable(), Exclusive());
    for (int i = 1; i <= 3; ++i) table.InsertRecord(Entry(table, i).data());
    for (std::uint32_t head : {2u, 9u}) {  // a record in use; beyond the file
        table.MutableHeader().deletedChainHead = head;
        const std::uint32_t next = table.Header().nextRecordNumber;
        table.InsertRecord(Entry(table, 10 + static_cast<int>(head)).data());
        EXPECT_EQ(table.CurrentRecordNumber(), next);
        EXPECT_EQ(FindRecNo(table, 2), 2u);
        EXPECT_EQ(ledger::RecNoOf(table, ReadSlot(table, 2).data()), 2);
    }
    ExpectIndexesConsistent(table);
}

TEST_P(RecordOperationsTest, DuplicateAndFullTableChangeNothing) {
    TDataFile table;
    Open(table, ledger::EntryTable(), Exclusive());
    table.InsertRecord(Entry(table, 1).data());
    table.InsertRecord(Entry(table, 2, "Gift").data());
    EXPECT_EQ(StatusOf([&] { table.InsertRecord(Entry(table, 2, "Other").data()); }), 9729);
    EXPECT_EQ(table.GetPhysicalRecordCount(), 2u);
    EXPECT_EQ(table.Header().lastIdentity, 2u);

    // The table-full check comes before any key is inserted.
    table.MutableHeader().nextRecordNumber = MaxRecordNumber;
    EXPECT_EQ(StatusOf([&] { table.InsertRecord(Entry(table, 3).data()); }), 9479);
    table.MutableHeader().nextRecordNumber = 3;
    ExpectIndexesConsistent(table);
    EXPECT_EQ(FindRecNo(table, 3), 0u);

    // Modify to an existing key: refused, the record keeps its values.
    table.SetCurrentRecord(1);
    EXPECT_EQ(StatusOf([&] { table.ModifyRecord(Entry(table, 2).data(), false, true); }), 9729);
    EXPECT_EQ(ledger::RecNoOf(table, ReadSlot(table, 1).data()), 1);
    ExpectIndexesConsistent(table);
}

TEST_P(RecordOperationsTest, ModifyMovesKeysAndKeepsIdentity) {
    TDataFile table;
    Open(table, ledger::EntryTable(), Exclusive());
    for (int i = 1; i <= 4; ++i) table.InsertRecord(Entry(table, i).data());
    table.SetCurrentRecord(FindRecNo(table, 2));
    table.ModifyRecord(Entry(table, 20, "Renamed").data(), true, true);
    EXPECT_EQ(FindRecNo(table, 2), 0u);
    EXPECT_EQ(FindRecNo(table, 20), 2u);
    const auto slot = ReadSlot(table, 2);
    EXPECT_EQ(TDataFile::GetRecordIdentity(slot.data()), 2u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(SlotFieldValue(slot.data(), ledger::FieldOf(table, ledger::Item)))), "Renamed");
    ExpectIndexesConsistent(table);
    table.SetCurrentRecord(0);
    EXPECT_EQ(StatusOf([&] { table.DeleteRecord(true); }), 8710);
}

// An update moves the keys of the indexes whose fields it changed (the
// item's alone; the RecNo's and the date's), whichever index is current, and
// leaves the current index as it was.
TEST_P(RecordOperationsTest, ModifyMovesTheChangedIndexWhicheverIsCurrent) {
    struct TCase {
        std::uint8_t current;
        std::int32_t recNo;
        const char* item;
    };
    const TCase cases[] = {{0, 2, "Moved"}, {1, 2, "Moved"}, {2, 2, "Moved"},
                           {0, 30, "Offering"}, {1, 30, "Offering"}, {2, 30, "Offering"}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.current) + " " + c.item);
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        TDataFile table;
        Open(table, ledger::EntryTable(), Exclusive());
        for (int i = 1; i <= 4; ++i) table.InsertRecord(Entry(table, i).data());
        const std::uint32_t number = FindRecNo(table, 2);
        table.IndexFile().SetCurrentIndex(c.current);
        table.SetCurrentRecord(number);
        table.ModifyRecord(Entry(table, c.recNo, c.item).data(), false, true);
        EXPECT_EQ(table.IndexFile().CurrentIndexSlot(), c.current);
        const auto slot = ReadSlot(table, number);
        for (std::uint8_t index : {0, 1, 2}) {
            table.IndexFile().SetCurrentIndex(index);
            std::array<std::uint8_t, idx::MaxKeySize + 4> key{};
            ASSERT_TRUE(BuildRecordKey(table.IndexFile().CurrentLayout(), {slot.data(), table.Header().recordSize},
                                       key.data()));
            EXPECT_TRUE(table.IndexFile().FindKey(key.data(), false, true)) << int(index);
            EXPECT_EQ(table.IndexFile().GetCurrentRecordNumber(), number) << int(index);
        }
        ExpectIndexesConsistent(table);
    }
}

TEST_P(RecordOperationsTest, RandomWritesAgainstAModel) {
    TDataFile table;
    Open(table, ledger::EntryTable(), Exclusive());
    std::mt19937 random(1112);
    std::set<int> model;
    for (int step = 0; step < 600; ++step) {
        const int recNo = static_cast<int>(random() % 200);
        const bool present = model.count(recNo) != 0;
        if (!present) {
            table.InsertRecord(Entry(table, recNo, "I" + std::to_string(random() % 7)).data());
            model.insert(recNo);
        } else if (random() % 2 == 0) {
            Delete(table, recNo);
            model.erase(recNo);
        } else {
            table.SetCurrentRecord(FindRecNo(table, recNo));
            table.ModifyRecord(Entry(table, recNo, "M" + std::to_string(step)).data(), false, true);
        }
    }
    for (int recNo = 0; recNo < 200; ++recNo) EXPECT_EQ(FindRecNo(table, recNo) != 0, model.count(recNo) != 0) << recNo;
    ExpectIndexesConsistent(table);
    table.CloseTable();
    table.SetExclusive(false);
    table.OpenTable();
    ExpectIndexesConsistent(table);
}

TEST_P(RecordOperationsTest, FieldRulesRefuseBeforeAnythingChanges) {
    TDataFile table;
    TTableCreateArgs args = ledger::EntryTable();
    args.fields[ledger::Account - 1].required = 1;
    args.fields[ledger::Income - 1].maximum = "5000";
    Open(table, args, Exclusive());
    std::vector<std::uint8_t> record = Entry(table, 1);
    EXPECT_EQ(StatusOf([&] { table.InsertRecord(record.data()); }), 9732);
    std::uint8_t account[21] = "General";
    StoreSlotField(record.data(), ledger::FieldOf(table, ledger::Account), account);
    table.InsertRecord(record.data());
    std::vector<std::uint8_t> rich = Entry(table, 2, "Gift", 9000);
    StoreSlotField(rich.data(), ledger::FieldOf(table, ledger::Account), account);
    EXPECT_EQ(StatusOf([&] { table.InsertRecord(rich.data()); }), 9731);
    table.SetCurrentRecord(1);
    EXPECT_EQ(StatusOf([&] { table.ModifyRecord(rich.data(), false, true); }), 9731);
    EXPECT_EQ(table.GetPhysicalRecordCount(), 1u);
    EXPECT_EQ(table.Header().lastIdentity, 1u);
    ExpectIndexesConsistent(table);
}

TEST_P(RecordOperationsTest, DamagedSlotsAreEngineErrors) {
    {
        TDataFile table;
        Open(table, ledger::EntryTable(), true);
        for (int i = 1; i <= 40; ++i) table.InsertRecord(Entry(table, i).data());
        table.CloseTable();
    }
    const auto path = dir_ / "Entry.DAT";
    const auto good = testing::FileBytes(path);
    const auto goodIndex = testing::FileBytes(dir_ / "Entry.IDX");
    const std::size_t slots = 127 + 8 * 768;
    std::mt19937 random(1110);
    for (int round = 0; round < 60; ++round) {
        auto bad = good;
        for (int flip = 0; flip < (round == 0 ? 0 : 1 + round % 5); ++flip)
            bad[slots + random() % (bad.size() - slots)] ^= static_cast<std::uint8_t>(1u << (random() % 8));
        testing::PutFileBytes(path, bad);
        testing::PutFileBytes(dir_ / "Entry.IDX", goodIndex);
        TDataFile table;
        table.SetFileName(Name("Entry"));
        table.SetExclusive(Exclusive());
        table.OpenTable();
        for (std::uint32_t n = 1; n <= table.GetPhysicalRecordCount(); ++n) {
            const TStatus s = StatusOf([&] { (void)ReadSlot(table, n); });
            EXPECT_TRUE(s == 0 || s == 8962) << s;
        }
        const TStatus s = StatusOf([&] {
            table.SetCurrentRecord(7);
            table.DeleteRecord(true);
        });
        // A flipped key byte leaves the record's key unknown to its index.
        EXPECT_TRUE(s == 0 || s == 8962 || s == 8710 || s == 8708) << "status " << s << " round " << round;
        table.CloseTable();
    }
}

INSTANTIATE_TEST_SUITE_P(SharedAndExclusive, RecordOperationsTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Exclusive" : "Shared"; });

class RecordCacheTest : public EngineScratchTest<> {
protected:
    // A new ledger table opened as asked.
    void Open(TDataFile& table, bool exclusive) {
        table.SetFileName(Name("Entry"));
        table.SetExclusive(true);
        table.CreateTable(ledger::EntryTable());
        table.SetExclusive(exclusive);
        table.OpenTable();
    }
};

TEST_F(RecordCacheTest, CapacityFollowsTheBufferSize) {
    struct Slots : TRecordSlots {
        std::uint32_t ReadSlots(std::uint32_t, std::uint32_t, std::uint8_t*) override { return 0; }
        void WriteSlots(std::uint32_t, std::uint32_t, const std::uint8_t*) override {}
        void CacheCorrupt() const override { throw std::runtime_error("8962"); }
    } slots;
    TRecordCache cache(slots);
    cache.Start(200, 200);
    EXPECT_EQ(cache.Capacity(), 655u);
    cache.Start(65535, 65535);
    EXPECT_EQ(cache.Capacity(), 2u);
    // Both entries pinned: no room for a third.
    cache.Take(1);
    cache.Take(2);
    EXPECT_THROW(cache.Take(3), std::runtime_error);
}

// Making room takes the least recently used record that is neither dirty,
// pinned nor marked; with none, the dirty unpinned records are written in
// sorted runs first and the least recently used of them is taken.
TEST_F(RecordCacheTest, RoomIsMadeFromTheLeastRecentlyUsedReusableRecord) {
    struct Slots : TRecordSlots {
        std::uint32_t ReadSlots(std::uint32_t, std::uint32_t count, std::uint8_t*) override { return count; }
        void WriteSlots(std::uint32_t first, std::uint32_t count, const std::uint8_t*) override {
            writes.emplace_back(first, count);
        }
        void CacheCorrupt() const override { throw std::runtime_error("8962"); }
        std::vector<std::pair<std::uint32_t, std::uint32_t>> writes;
    } slots;
    TRecordCache cache(slots);
    cache.Start(32767, 32767);
    ASSERT_EQ(cache.Capacity(), 4u);
    const auto cached = [&] {
        std::set<std::uint32_t> numbers;
        for (std::uint32_t n = 1; n <= 12; ++n) {
            // Find makes a record the one used last; look without it.
            if (cache.Find(n) != nullptr) numbers.insert(n);
        }
        return numbers;
    };
    const auto take = [&](std::uint32_t n) { cache.Take(n).Unpin(); };
    for (std::uint32_t n = 1; n <= 4; ++n) take(n);
    cache.Find(2)->MarkDirty();
    cache.Find(1);  // used last: 1, 2, 4, 3
    take(5);
    EXPECT_EQ(cached(), (std::set<std::uint32_t>{1, 2, 4, 5}));  // 3 was the oldest clean record

    // The lookups above used 1, 2, 4, 5 in that order; pin 1, dirty 4 and 5.
    cache.Find(1)->Pin();
    cache.Find(4)->MarkDirty();
    cache.Find(5)->MarkDirty();
    take(6);  // nothing reusable: 2, 4, 5 written, then the oldest of them goes
    EXPECT_EQ(slots.writes, (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{2, 1}, {4, 2}}));
    EXPECT_EQ(cached(), (std::set<std::uint32_t>{1, 4, 5, 6}));

    // A record marked by a read run is not taken; after UnpinAll the pinned one is.
    slots.writes.clear();
    cache.Find(4)->SetMarked(true);
    cache.UnpinAll();
    cache.Find(5);
    cache.Find(6);  // used last: 6, 5, 4 (marked), 1
    take(7);
    EXPECT_EQ(cached(), (std::set<std::uint32_t>{4, 5, 6, 7}));
    EXPECT_TRUE(slots.writes.empty());
}

// Every byte of slot N holds N; answers no slot past `last` and leaves
// those bytes as they were.
struct NumberedSlots : TRecordSlots {
    std::uint32_t ReadSlots(std::uint32_t first, std::uint32_t count, std::uint8_t* buffer) override {
        const std::uint32_t present = first > last ? 0 : std::min(count, last - first + 1);
        for (std::uint32_t i = 0; i < present; ++i)
            std::fill_n(buffer + std::size_t{i} * size, size, static_cast<std::uint8_t>(first + i));
        return present;
    }
    void WriteSlots(std::uint32_t, std::uint32_t, const std::uint8_t*) override {}
    void CacheCorrupt() const override { throw std::runtime_error("8962"); }
    std::uint32_t size = 0;
    std::uint32_t last = 0;
};

// Read runs: every slot the file answers is loaded under its own number,
// also while a small cache reuses its entries; slots past the file's end
// read as zeros, whatever an earlier, longer run read.
TEST_F(RecordCacheTest, ReadRunsLoadEachSlotUnderItsNumber) {
    NumberedSlots slots;
    TRecordCache cache(slots);
    const auto expectFields = [&](std::uint32_t number, std::uint8_t byte) {
        const TRecord* record = cache.Find(number);
        ASSERT_NE(record, nullptr) << number;
        for (std::uint32_t i = RecordFieldsOffset; i < record->Size(); ++i)
            ASSERT_EQ(record->Buffer()[i], byte) << "record " << number << " byte " << i;
    };

    slots.size = 64;
    cache.Start(slots.size, slots.size);
    slots.last = 40;
    cache.ReadRun(1, 30, true);
    for (std::uint32_t n = 1; n <= 30; ++n) expectFields(n, static_cast<std::uint8_t>(n));
    cache.ReadRun(38, 6, true);  // 41..43 lie past the end
    for (std::uint32_t n = 38; n <= 40; ++n) expectFields(n, static_cast<std::uint8_t>(n));
    for (std::uint32_t n = 41; n <= 43; ++n) expectFields(n, 0);

    // Four entries: a forward and a backward scan renumber them again and again.
    slots.size = 32767;
    slots.last = 60;
    cache.Start(slots.size, slots.size);
    ASSERT_EQ(cache.Capacity(), 4u);
    for (std::uint32_t n = 1; n <= 40; n += 3) {
        cache.ReadRun(n, 3, true);
        for (std::uint32_t k = n; k < n + 3; ++k) expectFields(k, static_cast<std::uint8_t>(k));
    }
    for (std::uint32_t n = 40; n >= 3; n -= 3) {
        cache.ReadRun(n, 3, false);
        for (std::uint32_t k = n - 2; k <= n; ++k) expectFields(k, static_cast<std::uint8_t>(k));
    }
    EXPECT_LE(cache.Size(), 4u);
}

// Filled to its capacity, every entry keeps bytes of its own: the buffers
// the cache hands out in blocks never overlap, a reused entry starts from
// zeros, and a restarted cache with another record size does the same.
TEST_F(RecordCacheTest, EveryEntryKeepsItsOwnBufferUpToTheCapacity) {
    NumberedSlots slots;
    TRecordCache cache(slots);
    for (const std::uint32_t size : {1000u, 600u}) {
        slots.size = size;
        slots.last = 250;
        cache.Start(size, size);
        const std::uint32_t capacity = cache.Capacity();
        ASSERT_EQ(capacity, TRecordCache::BufferBudget / size);
        cache.ReadRun(1, capacity, true);
        ASSERT_EQ(cache.Size(), capacity);
        for (std::uint32_t n = 1; n <= capacity; ++n) {
            const TRecord* record = cache.Peek(n);
            ASSERT_NE(record, nullptr) << n;
            ASSERT_EQ(record->Size(), size);
            const std::uint8_t* bytes = record->Buffer();
            ASSERT_TRUE(std::all_of(bytes + RecordFieldsOffset, bytes + size,
                                    [&](std::uint8_t b) { return b == static_cast<std::uint8_t>(n); }))
                << "record " << n << " of size " << size;
        }
        TRecord& reused = cache.Take(capacity + 1);
        EXPECT_EQ(cache.Size(), capacity);
        EXPECT_TRUE(std::all_of(reused.Buffer() + RecordFieldsOffset, reused.Buffer() + size,
                                [](std::uint8_t b) { return b == 0; }));
        reused.Unpin();
    }
}

// Emptied whole (a kept result taken up again, another process's change),
// the cache forgets every record, whatever it was (pinned, changed, marked
// by a run, used last or not): none is found, none written, none kept for
// the next open; the emptied entries serve the next records, from zeros,
// before any new entry is made, and a read run loads its slots into them.
TEST_F(RecordCacheTest, ResetAllForgetsEveryRecordAndReusesItsEntriesFirst) {
    NumberedSlots slots;
    slots.size = 1000;
    slots.last = 200;
    TRecordCache cache(slots);
    cache.Start(slots.size, slots.size);
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        cache.ReadRun(1, 30, true);
        for (std::uint32_t n = 1; n <= 30; ++n) {
            TRecord* record = cache.Find(n);
            ASSERT_NE(record, nullptr) << n;
            if (n % 3 == 0) record->MarkDirty();
            if (n % 4 == 0) {
                ASSERT_TRUE(record->Pin());
            }
            if (n % 5 == 0) record->SetMarked(true);
        }
        TRecord& taken = cache.Take(31);  // pinned and changed, as an insert leaves it
        taken.MarkDirty();
        const std::size_t size = cache.Size();
        cache.ResetAll();
        EXPECT_EQ(cache.Size(), size);
        EXPECT_EQ(cache.DirtyCount(), 0u);
        EXPECT_EQ(cache.PinnedCount(), 0u);
        EXPECT_EQ(cache.RunRoom(), cache.Capacity());
        EXPECT_FALSE(cache.HasDirty());
        for (std::uint32_t n = 1; n <= 31; ++n) EXPECT_EQ(cache.Peek(n), nullptr) << n;
        EXPECT_FALSE(cache.WriteDirty());
        EXPECT_TRUE(cache.KeepClean(1u << 20).numbers.empty());
        // As many records as before, on the emptied entries, from zeros.
        for (std::uint32_t n = 101; n < 101 + size; ++n) {
            TRecord& record = cache.Take(n);
            ASSERT_TRUE(std::all_of(record.Buffer() + RecordFieldsOffset, record.Buffer() + record.Size(),
                                    [](std::uint8_t b) { return b == 0; }))
                << n;
            EXPECT_EQ(record.Pins(), 1) << n;
            record.Unpin();
        }
        EXPECT_EQ(cache.Size(), size);
        cache.ResetAll();
        // A read run over the same numbers loads the file's bytes, not what was there before.
        cache.ReadRun(1, 30, true);
        EXPECT_EQ(cache.Size(), size);
        for (std::uint32_t n = 1; n <= 30; ++n) {
            const TRecord* record = cache.Peek(n);
            ASSERT_NE(record, nullptr) << n;
            EXPECT_FALSE(record->Dirty()) << n;
            EXPECT_EQ(record->Buffer()[RecordFieldsOffset], static_cast<std::uint8_t>(n)) << n;
        }
        cache.ResetAll();
    }
}

// A run over records already cached refreshes the clean ones from the file
// and keeps what a pinned or changed record holds; the others of the run
// are placed around them, also when that takes the cache's last entries.
TEST_F(RecordCacheTest, ReadRunRefreshesOnlyCleanUnpinnedRecords) {
    struct Slots : TRecordSlots {
        // Every byte of slot N holds N + generation.
        std::uint32_t ReadSlots(std::uint32_t first, std::uint32_t count, std::uint8_t* buffer) override {
            for (std::uint32_t i = 0; i < count; ++i)
                std::fill_n(buffer + std::size_t{i} * size, size, static_cast<std::uint8_t>(first + i + generation));
            return count;
        }
        void WriteSlots(std::uint32_t, std::uint32_t, const std::uint8_t*) override {}
        void CacheCorrupt() const override { throw std::runtime_error("8962"); }
        std::uint32_t size = 16383;
        std::uint32_t generation = 0;
    } slots;
    TRecordCache cache(slots);
    cache.Start(slots.size, slots.size);
    ASSERT_EQ(cache.Capacity(), 8u);
    cache.ReadRun(2, 3, true);  // 2, 3, 4 as generation 0
    cache.ReadRun(20, 2, true);  // room the next run takes: 2 is older, but in the run
    cache.Find(3)->MarkDirty();
    cache.Find(4)->Pin();
    slots.generation = 100;
    cache.ReadRun(1, 8, true);  // 1 .. 8 with 2, 3, 4 among them
    const struct {
        std::uint32_t number;
        std::uint8_t byte;
    } expected[] = {{1, 101}, {2, 102}, {3, 3}, {4, 4}, {5, 105}, {6, 106}, {7, 107}, {8, 108}};
    for (const auto& e : expected) {
        const TRecord* record = cache.Find(e.number);
        ASSERT_NE(record, nullptr) << e.number;
        EXPECT_EQ(record->Number(), e.number);
        EXPECT_EQ(record->Buffer()[RecordFieldsOffset], e.byte) << e.number;
        EXPECT_FALSE(record->Marked()) << e.number;
    }
    EXPECT_TRUE(cache.Find(3)->Dirty());
    EXPECT_EQ(cache.Size(), 8u);
    EXPECT_EQ(cache.Find(20), nullptr);
    EXPECT_EQ(cache.Find(21), nullptr);
}

// A flush writes the changed records in runs of neighbouring numbers, in
// rising order, each slot with its own record's bytes, whatever order the
// records were changed in (a walk forward, one backward, scattered).
TEST_F(RecordCacheTest, FlushWritesChangedRecordsInRisingRunsWhateverTheOrderOfChanges) {
    struct Slots : TRecordSlots {
        std::uint32_t ReadSlots(std::uint32_t, std::uint32_t count, std::uint8_t*) override { return count; }
        void WriteSlots(std::uint32_t first, std::uint32_t count, const std::uint8_t* buffer) override {
            writes.emplace_back(first, count);
            for (std::uint32_t i = 0; i < count; ++i) {
                const std::uint8_t* slot = buffer + std::size_t{i} * size;
                EXPECT_TRUE(std::all_of(slot + RecordFieldsOffset, slot + size,
                                        [&](std::uint8_t b) { return b == static_cast<std::uint8_t>(first + i); }))
                    << "slot " << first + i;
            }
        }
        void CacheCorrupt() const override { throw std::runtime_error("8962"); }
        std::uint32_t size = 64;
        std::vector<std::pair<std::uint32_t, std::uint32_t>> writes;
    } slots;
    using TRuns = std::vector<std::pair<std::uint32_t, std::uint32_t>>;
    const struct {
        std::vector<std::uint32_t> changed;  // in the order of the changes
        std::uint32_t pinned;                // also changed, left pinned; 0 for none
        TRuns runs;
    } cases[] = {
        {{3, 4, 5, 6, 9, 10}, 0, {{3, 4}, {9, 2}}},
        {{10, 9, 6, 5, 4, 3}, 0, {{3, 4}, {9, 2}}},
        {{5, 3, 10, 4, 9, 6}, 0, {{3, 4}, {9, 2}}},
        {{7}, 0, {{7, 1}}},
        {{1, 2, 4}, 3, {{1, 4}}},
        {{4, 2, 1}, 3, {{1, 4}}},
        {{8, 6}, 7, {{6, 3}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "first change " << c.changed.front() << " of " << c.changed.size());
        slots.writes.clear();
        TRecordCache cache(slots);
        cache.Start(slots.size, slots.size);
        const auto change = [&](std::uint32_t n) {
            TRecord& record = cache.Take(n);
            std::fill(record.Buffer() + RecordFieldsOffset, record.Buffer() + record.Size(), static_cast<std::uint8_t>(n));
            record.MarkDirty();
            return &record;
        };
        if (c.pinned != 0) change(c.pinned);  // stays pinned
        for (const std::uint32_t n : c.changed) change(n)->Unpin();
        EXPECT_TRUE(cache.WriteAllDirty());
        EXPECT_EQ(slots.writes, c.runs);
    }
}

// A run given the records wanted (a sparse scan's visible ones) places
// those and the requested record only; what the cache held stays.
TEST_F(RecordCacheTest, ReadRunPlacesOnlyTheWantedSlots) {
    NumberedSlots slots;
    slots.size = 16383;
    slots.last = 100;
    const struct {
        std::uint32_t number, count;
        bool forward;
        std::set<std::uint32_t> wanted, placed;
    } cases[] = {
        {1, 8, true, {3, 6}, {1, 3, 6}},
        {1, 8, true, {1, 8, 9}, {1, 8}},
        {12, 4, false, {10}, {10, 12}},
        {5, 4, true, {}, {5}},
        {17, 8, true, {18, 24}, {17, 18, 24}},
        {20, 8, true, {21}, {20, 21}},  // 25 to 27 lie past the bitmap's end
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "run at " << c.number);
        TRecordCache cache(slots);
        cache.Start(slots.size, slots.size);
        ASSERT_EQ(cache.Capacity(), 8u);
        cache.ReadRun(30, 1, true);
        std::vector<std::uint8_t> wanted(3, 0);  // records 1 to 24
        for (std::uint32_t n : c.wanted)
            if (n <= 24) BitmapSetBit(n, wanted.data());
        if (c.wanted.empty()) wanted.assign(1, 0);  // a bitmap with nothing visible
        cache.ReadRun(c.number, c.count, c.forward, wanted);
        const std::uint32_t first = c.forward ? c.number : c.number - c.count + 1;
        for (std::uint32_t n = first; n < first + c.count; ++n) {
            const TRecord* record = cache.Find(n);
            EXPECT_EQ(record != nullptr, c.placed.count(n) == 1) << n;
            if (record != nullptr) {
                EXPECT_EQ(std::uint32_t{record->Buffer()[RecordFieldsOffset]}, n) << n;
            }
        }
        EXPECT_NE(cache.Find(30), nullptr);
        EXPECT_EQ(cache.Size(), c.placed.size() + 1);
    }
}

TEST_F(RecordCacheTest, ExclusiveTableWritesOnlyOnEvictionOrClose) {
    TDataFile table;
    Open(table, true);
    const auto size = std::filesystem::file_size(dir_ / "Entry.DAT");
    for (int i = 1; i <= 20; ++i) table.InsertRecord(Entry(table, i).data());
    EXPECT_EQ(std::filesystem::file_size(dir_ / "Entry.DAT"), size);
    // A new slot lives in memory until written.
    TRecord* fresh = nullptr;
    ASSERT_TRUE(table.FetchRecord(21, false, false, TDataFile::Forward, fresh));
    table.ReleaseRecord(fresh);
    EXPECT_EQ(table.GetPhysicalRecordCount(), 21u);
    table.CloseTable();
    // The fetched slot was never written: the file holds the 20 records.
    EXPECT_EQ(std::filesystem::file_size(dir_ / "Entry.DAT"), size + 20 * table.Header().recordSize);
}

TEST_F(RecordCacheTest, ModifyWithoutKeyChangeTouchesNoIndexPage) {
    TDataFile table;
    Open(table, false);
    for (int i = 1; i <= 3; ++i) table.InsertRecord(Entry(table, i).data());
    const std::uint32_t written = table.IndexFile().PagesWritten();
    table.SetCurrentRecord(2);
    std::vector<std::uint8_t> changed = Entry(table, 2);
    const double income = 5;
    std::uint8_t value[8];
    std::memcpy(value, &income, 8);
    StoreSlotField(changed.data(), ledger::FieldOf(table, ledger::Income), value);
    table.ModifyRecord(changed.data(), false, true);
    EXPECT_EQ(table.IndexFile().PagesWritten(), written);
    table.SetCurrentRecord(2);
    table.ModifyRecord(Entry(table, 2, "Moved").data(), false, true);
    EXPECT_GT(table.IndexFile().PagesWritten(), written);
}

// A shared write that fails half-way leaves nothing in the caches that a
// later write would flush.
TEST_F(RecordCacheTest, FailedSharedWriteDropsTheCaches) {
    TDataFile table;
    Open(table, false);
    for (int i = 1; i <= 3; ++i) table.InsertRecord(Entry(table, i).data());
    const std::uint32_t itemRoot = table.IndexFile().GetIndexDescriptor(1).root;
    table.CloseTable();
    const auto path = dir_ / "Entry.IDX";
    const auto good = testing::FileBytes(path);
    auto bad = good;
    std::fill(bad.begin() + itemRoot, bad.begin() + itemRoot + 64, 0xEE);
    testing::PutFileBytes(path, bad);

    table.OpenTable();
    // The primary key goes in, then the damaged ITEM page stops the insert.
    EXPECT_EQ(StatusOf([&] { table.InsertRecord(Entry(table, 4).data()); }), 8965);
    testing::PutFileBytes(path, good);
    table.InsertRecord(Entry(table, 5).data());
    table.CloseTable();
    table.OpenTable();
    EXPECT_EQ(FindRecNo(table, 4), 0u);
    EXPECT_EQ(FindRecNo(table, 5), 4u);
    table.IndexFile().SetCurrentIndex(0);
    EXPECT_EQ(table.IndexFile().Tree().KeyCount(), 4u);
    table.EndRead();
}

}  // namespace
}  // namespace orrisel::engine
