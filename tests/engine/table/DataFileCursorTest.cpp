#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <numeric>

#include "../CursorTestSupport.h"
#include "../DataFileTestSupport.h"
#include "../FaultyDiskIo.h"
#include "../IndexTestSupport.h"
#include "engine/format/RecordLayout.h"
#include "engine/table/TableJournal.h"
#include "engine/table/DataFileCursor.h"

namespace orrisel::engine {
namespace {

using namespace testing;

class DataFileCursorTest : public CursorTest {};

TEST_F(DataFileCursorTest, EmptyTableAnswersEndsWithBlankBuffers) {
    TDataFile table;
    TDataFileCursor cursor(table);
    Create(table, MemberTable());
    std::vector<std::uint8_t> buffer(table.GetRecordSize(), 0xAB), blank(table.GetRecordSize());
    table.Fields().InitRecord(blank.data());
    cursor.First();
    EXPECT_EQ(cursor.GetNextRecord(buffer.data()), status::Eof);
    EXPECT_EQ(buffer, blank);
    std::fill(buffer.begin(), buffer.end(), 0xAB);
    cursor.Last();
    EXPECT_EQ(cursor.GetPriorRecord(buffer.data()), status::Bof);
    EXPECT_EQ(buffer, blank);
    EXPECT_EQ(cursor.GetRecordCount(), 0);
    EXPECT_EQ(cursor.GetRecNo(), 0);
    EXPECT_EQ(cursor.GetCurrentRecord(nullptr, false), status::Bof);
}

TEST_F(DataFileCursorTest, OneRecordIsReachedFromBothEndsAndTheEndsAnswerTheirCodes) {
    TDataFile table;
    Create(table, MemberTable());
    Insert(table, {7, "Kim", 1});
    std::vector<std::uint8_t> buffer(table.GetRecordSize());
    DataFileCursorTest::Forward(table);  // leaves the cursor at the end
    EXPECT_EQ(TDataFileCursor(table).GetCurrentRecord(buffer.data(), false), status::Eof);
    EXPECT_EQ(TDataFileCursor(table).GetPriorRecord(buffer.data()), status::Ok);
    EXPECT_EQ(IdOf(table, buffer.data()), 7);
    EXPECT_EQ(TDataFileCursor(table).GetCurrentRecord(buffer.data(), true), status::Ok);
    EXPECT_EQ(IdOf(table, buffer.data()), 7);
    EXPECT_EQ(TDataFileCursor(table).GetPriorRecord(buffer.data()), status::Bof);
    EXPECT_EQ(TDataFileCursor(table).GetNextRecord(buffer.data()), status::Ok);
    EXPECT_EQ(IdOf(table, buffer.data()), 7);
    EXPECT_EQ(TDataFileCursor(table).GetNextRecord(nullptr), status::Eof);
}

TEST_F(DataFileCursorTest, DeletedRecordsAreNeverVisitedWithOrWithoutPrimaryIndex) {
    for (bool primary : {true, false}) {
        SCOPED_TRACE(primary);
        TDataFile table;
        Create(table, MemberTable(0, primary), primary ? "WithKey" : "Heap");
        TDataFileCursor cursor(table);
        for (int id : {5, 1, 4, 2, 3}) Insert(table, {id, "N" + std::to_string(id), id});
        EXPECT_FALSE(cursor.FindKey(true, nullptr, 0, false, 0, nullptr));  // nothing to search
        for (int id : {4, 2}) {
            std::vector<std::uint8_t> buffer(table.GetRecordSize());
            cursor.First();
            while (cursor.GetNextRecord(buffer.data()) == status::Ok && IdOf(table, buffer.data()) != id) {
            }
            table.DeleteRecord(true);
        }
        const std::vector<std::int32_t> expected = primary ? std::vector<std::int32_t>{1, 3, 5}
                                                           : std::vector<std::int32_t>{5, 1, 3};
        EXPECT_EQ(DataFileCursorTest::Forward(table), expected);
        EXPECT_EQ(DataFileCursorTest::Backward(table), std::vector<std::int32_t>(expected.rbegin(), expected.rend()));
    }
}

TEST_F(DataFileCursorTest, BookmarksRestorePositionsAndHaveTheIndexSize) {
    for (bool primary : {true, false}) {
        SCOPED_TRACE(primary);
        TDataFile table;
        TDataFileCursor cursor(table);
        Create(table, MemberTable(0, primary), primary ? "WithKey" : "Heap");
        for (int id = 1; id <= 6; ++id) Insert(table, {id, "N", id});
        EXPECT_EQ(cursor.GetBookmarkSize(), primary ? table.IndexFile().CurrentKeySize() : 4u);
        std::vector<std::uint8_t> buffer(table.GetRecordSize());
        cursor.First();
        for (int i = 0; i < 3; ++i) EXPECT_EQ(cursor.GetNextRecord(buffer.data()), status::Ok);
        const std::vector<std::uint8_t> third = cursor.GetBookmark();
        EXPECT_EQ(cursor.GetNextRecord(buffer.data()), status::Ok);
        const std::vector<std::uint8_t> fourth = cursor.GetBookmark();
        EXPECT_EQ(cursor.CompareBookmarks(third, fourth), -1);
        EXPECT_EQ(cursor.CompareBookmarks(fourth, third), 1);
        EXPECT_EQ(cursor.CompareBookmarks(third, third), 0);
        cursor.Last();
        cursor.GotoBookmark(third, true);
        EXPECT_EQ(cursor.GetCurrentRecord(buffer.data(), false), status::Ok);
        EXPECT_EQ(IdOf(table, buffer.data()), 3);
        EXPECT_EQ(cursor.GetNextRecord(buffer.data()), status::Ok);
        EXPECT_EQ(IdOf(table, buffer.data()), 4);
        EXPECT_EQ(Raised([&] { cursor.GotoBookmark(std::span(third).first(2), true); }),
                  status::BadHandle);
    }
}

TEST_F(DataFileCursorTest, IndexSwitchOrdersByTheNewIndexAndKeepsTheCurrentRecord) {
    TDataFile table;
    TDataFileCursor cursor(table);
    Create(table, MemberTable());
    Insert(table, {1, "Park", 30});
    Insert(table, {2, "Choi", 10});
    Insert(table, {3, "Lee", 20});
    cursor.SwitchToIndex("amount");
    EXPECT_EQ(cursor.GetCurrentIndexNumber(), IdxAmount);
    EXPECT_EQ(Forward(table), (std::vector<std::int32_t>{2, 3, 1}));
    cursor.SwitchToIndexNumber(IdxName);
    EXPECT_EQ(Forward(table), (std::vector<std::int32_t>{2, 3, 1}));

    // The current record stays current across a switch.
    std::vector<std::uint8_t> buffer(table.GetRecordSize());
    cursor.First();
    EXPECT_EQ(cursor.GetNextRecord(buffer.data()), status::Ok);
    EXPECT_EQ(cursor.GetNextRecord(buffer.data()), status::Ok);  // Lee
    cursor.SwitchToIndex("");
    EXPECT_EQ(cursor.GetCurrentIndexNumber(), 0);
    EXPECT_EQ(cursor.GetCurrentRecord(buffer.data(), false), status::Ok);
    EXPECT_EQ(IdOf(table, buffer.data()), 3);
    EXPECT_EQ(cursor.GetNextRecord(buffer.data()), status::Eof);

    EXPECT_EQ(Raised([&] { cursor.SwitchToIndexNumber(9); }), status::UnknownIndex);
    EXPECT_EQ(Raised([&] { cursor.SwitchToIndex("NOSUCH"); }), status::UnknownIndex);
    EXPECT_EQ(cursor.GetCurrentIndexNumber(), 0);
}

TEST_F(DataFileCursorTest, SwitchingToTheCurrentIndexDoesNothing) {
    TDataFile table;
    TDataFileCursor cursor(table);
    Create(table, MemberTable(), "Member", true);
    Insert(table, {1, "Kim", 1});
    Forward(table);
    cursor.SwitchToIndexNumber(0);  // would reposition on the first record
    EXPECT_EQ(cursor.GetCurrentRecord(nullptr, false), status::Eof);
    cursor.SwitchToIndexNumber(IdxName);
    EXPECT_EQ(cursor.GetCurrentRecord(nullptr, false), status::Ok);
}

// A statement's source: physical order chosen without reading a record for
// a place nobody takes, and a filter activated on it reading the run its walk
// goes on with under the activation's own lock.
TEST_F(DataFileCursorTest, PhysicalOrderStartsBeforeTheFirstRecordAndAFilterReadsOnUnderOneLock) {
    for (const bool primary : {true, false}) {
        SCOPED_TRACE(primary);
        TDataFile writer, reader;
        Create(writer, MemberTable(0, primary), primary ? "Keyed" : "Heap");
        writer.BeginWriteBatch();
        for (int id = 1; id <= 60; ++id) Insert(writer, {id, "N", id % 7});
        writer.EndWriteBatch();
        TDataFileCursor mine(writer);
        if (primary) ASSERT_TRUE(mine.FindKey(false, MemberRecord(writer, {1, {}, {}}).data(), 0, false, 0, nullptr));
        else mine.SetRecNo(1);  // slot numbers follow the inserts
        writer.DeleteRecord(true);

        TFaultyDiskScope disk;
        reader.SetFileName(writer.FileName());
        reader.SetReadOnly(true);
        reader.OpenTable();
        TDataFileCursor theirs(reader);
        theirs.StartInPhysicalOrder();
        EXPECT_EQ(reader.CurrentRecordNumber(), 0u);
        EXPECT_EQ(reader.RecordCache().Size(), 0u);
        std::vector<std::uint8_t> buffer(reader.GetRecordSize());
        ASSERT_EQ(theirs.GetNextRecord(buffer.data()), status::Ok);
        EXPECT_EQ(IdOf(reader, buffer.data()), 2);  // the deleted first slot passed over

        TFilterDefinition definition;
        definition.callbackData = &reader;
        definition.callback = [](void* data, const std::uint8_t* record, std::uint32_t) {
            const std::int32_t id = IdOf(*static_cast<TDataFile*>(data), record);
            return id >= 10 && id <= 30;
        };
        TFilter* handle = nullptr;
        ASSERT_EQ(theirs.AddFilter(definition, handle), status::Ok);
        ASSERT_EQ(theirs.ActivateFilter(handle), status::Ok);
        ASSERT_EQ(theirs.GetCurrentRecord(buffer.data(), false), status::Ok);
        EXPECT_EQ(IdOf(reader, buffer.data()), 10);
        disk.plan.Arm(TDiskOp::Lock, 0, 0);  // counts from here, fails nothing
        std::vector<std::int32_t> ids;
        while (theirs.GetNextRecord(buffer.data()) == status::Ok) ids.push_back(IdOf(reader, buffer.data()));
        std::vector<std::int32_t> expected(20);
        std::iota(expected.begin(), expected.end(), 11);
        EXPECT_EQ(ids, expected);
        EXPECT_EQ(disk.plan.Calls(TDiskOp::Lock), 0);
    }
}

// A statement's source whose filter leaves its placing to the caller's
// first read (Leave): no reader slot stays held after the activation,
// whether the filter's build read under a frame (a heap's records, each
// evaluated: the placing is then made in that frame, as without Leave) or
// read nothing (a key range over index pages the cache holds), so a writer
// goes through at once; and the walk from the start gives the rows the
// placed filter gives.
TEST_F(DataFileCursorTest, AFilterLeftUnplacedHoldsNoReaderSlotAndWalksAsAPlacedOne) {
    using TPlacing = TDataFileCursor::TFilterPlacing;
    for (const bool primary : {true, false}) {
        std::vector<std::vector<std::int32_t>> placed;  // by round, with the placing
        for (const TPlacing placing : {TPlacing::Reposition, TPlacing::Leave}) {
            SCOPED_TRACE(std::string(primary ? "keyed" : "heap") + (placing == TPlacing::Leave ? ", left" : ", placed"));
            TDataFile writer, reader;
            Create(writer, MemberTable(0, primary), placing == TPlacing::Leave ? "Left" : "Placed");
            writer.BeginWriteBatch();
            for (int id = 1; id <= 119; id += 2) Insert(writer, {id, "N", id % 7});
            writer.EndWriteBatch();
            // Its pauses do not sleep: a writer refused by a held slot gives up at once.
            TFaultyDiskScope disk;
            writer.SetLockRetryCount(0);
            reader.SetFileName(writer.FileName());
            reader.SetReadOnly(true);
            reader.OpenTable();
            TDataFileCursor theirs(reader);
            theirs.StartInPhysicalOrder();
            // The second round's build finds the index pages of the first in the cache.
            for (std::size_t round = 0; round < 2; ++round) {
                TFilter* handle = nullptr;
                ASSERT_EQ(theirs.AddFilter(MemberCondition("Id >= 10 AND Id <= 30"), false, handle), status::Ok);
                ASSERT_EQ(theirs.ActivateFilter(handle, placing), status::Ok);
                EXPECT_FALSE(reader.ReadBegun());
                // Outside the filter: whether the walk looks for it or not, the rows are the same.
                EXPECT_EQ(Raised([&] { Insert(writer, {200 + static_cast<std::int32_t>(round), "W", 0}); }),
                          status::Ok);
                const std::vector<std::int32_t> rows = Forward(reader);
                if (placing == TPlacing::Reposition) placed.push_back(rows);
                else EXPECT_EQ(rows, placed.at(round));
                std::vector<std::int32_t> odd(10);
                std::generate(odd.begin(), odd.end(), [id = 9]() mutable { return id += 2; });
                EXPECT_EQ(rows, odd);
                ASSERT_EQ(theirs.DropFilter(handle), status::Ok);
            }
        }
    }
}

// Physical order's records are every slot when none is marked deleted, and
// leave out exactly the deleted ones otherwise: slots deleted and not reused,
// all reused again, or some reused.
TEST_F(DataFileCursorTest, PhysicalOrderShowsTheLiveSlotsWhateverDeletesAndReusesCameBefore) {
    struct Case {
        const char* name;
        std::vector<std::int32_t> deleted;
        std::int32_t added;  // inserted after the deletes, into freed slots first
    };
    const Case cases[] = {
        {"nothing deleted", {}, 0},
        {"deleted, none reused", {3, 17, 40}, 0},
        {"deleted, all reused", {3, 17, 40}, 3},
        {"deleted, some reused", {1, 2, 39, 40}, 2},
        {"deleted, more added than freed", {20}, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TDataFile writer, reader;
        Create(writer, MemberTable(), c.name);
        std::vector<std::int32_t> live;
        for (std::int32_t id = 1; id <= 40; ++id) {
            Insert(writer, {id, "N", id % 5});
            live.push_back(id);
        }
        TDataFileCursor mine(writer);
        for (const std::int32_t id : c.deleted) {
            ASSERT_TRUE(mine.FindKey(false, MemberRecord(writer, {id, {}, {}}).data(), 0, false, 0, nullptr));
            writer.DeleteRecord(true);
            std::erase(live, id);
        }
        for (std::int32_t id = 101; id < 101 + c.added; ++id) {
            Insert(writer, {id, "A", 0});
            live.push_back(id);
        }

        reader.SetFileName(writer.FileName());
        reader.SetReadOnly(true);
        reader.OpenTable();
        TDataFileCursor theirs(reader);
        theirs.StartInPhysicalOrder();
        EXPECT_EQ(theirs.GetRecordCount(), static_cast<std::int32_t>(live.size()));
        std::vector<std::int32_t> walked = Forward(reader);
        std::sort(walked.begin(), walked.end());
        EXPECT_EQ(walked, live);
    }
}

TEST_F(DataFileCursorTest, PrefixSearchFindsTheFirstNameWithTheLettersOrStopsOnTheNext) {
    TDataFile table;
    TDataFileCursor cursor(table);
    Create(table, MemberTable());
    int id = 0;
    for (const char* name : {"Park", "Kimberly", "Lee", "Kimball", "Choi"}) Insert(table, {++id, name, id});
    cursor.SwitchToIndexNumber(IdxName);
    std::vector<std::uint8_t> out(table.GetRecordSize());
    auto search = [&](const char* name, int partial) {
        const auto record = MemberRecord(table, {0, std::string(name), 0});
        return cursor.FindKey(false, record.data(), 0, true, partial, out.data());
    };
    EXPECT_TRUE(search("Kim", 3));
    EXPECT_EQ(IdOf(table, out.data()), 4);  // Kimball before Kimberly
    EXPECT_FALSE(search("Kin", 3));
    EXPECT_EQ(IdOf(table, out.data()), 3);  // Lee follows
    EXPECT_FALSE(search("Zed", 3));
    EXPECT_EQ(IdOf(table, out.data()), 1);  // past the end: the last entry
    // A whole-field search on a non-unique index leaves the identity out.
    EXPECT_TRUE(
        cursor.FindMatchingRecord(MemberRecord(table, {0, std::string("Lee"), 0}).data(), out.data()));
    EXPECT_EQ(IdOf(table, out.data()), 3);

    cursor.SwitchToIndexNumber(0);
    const auto key = MemberRecord(table, {3, std::nullopt, std::nullopt});
    EXPECT_TRUE(cursor.FindKey(false, key.data(), 0, false, 0, out.data()));
    EXPECT_EQ(IdOf(table, out.data()), 3);
    const auto missing = MemberRecord(table, {9, std::nullopt, std::nullopt});
    EXPECT_FALSE(cursor.FindKey(false, missing.data(), 0, false, 0, nullptr));
}

TEST_F(DataFileCursorTest, LoneLookupsReadOneRecordAndWalksReadAhead) {
    TDataFile table;
    TDataFileCursor cursor(table);
    Create(table, MemberTable());
    for (int id = 1; id <= 60; ++id) Insert(table, {id, "N", id});
    table.CloseTable();
    GetEngineSession().KeptTables().Clear();  // an open that starts from the files
    table.OpenTable();
    const auto key = MemberRecord(table, {30, std::nullopt, std::nullopt});
    ASSERT_TRUE(cursor.FindKey(false, key.data(), 0, false, 0, nullptr));
    EXPECT_EQ(table.RecordCache().Size(), 1u);
    cursor.SetRecNo(10);
    cursor.GotoBookmark(cursor.GetBookmark(), true);
    EXPECT_EQ(table.RecordCache().Size(), 2u);
    ASSERT_EQ(cursor.GetNextRecord(nullptr), status::Ok);
    EXPECT_GT(table.RecordCache().Size(), 3u);
}

TEST_F(DataFileCursorTest, RangesLimitNavigationAndCountsUntilCancelled) {
    TDataFile table;
    TDataFileCursor cursor(table);
    Create(table, MemberTable());
    for (int id = 1; id <= 9; ++id) Insert(table, {id, "N", id * 10});
    cursor.SwitchToIndexNumber(IdxAmount);
    const auto from = MemberRecord(table, {0, std::nullopt, 40});
    const auto to = MemberRecord(table, {0, std::nullopt, 60});
    cursor.SetRange(false, from.data(), 1, nullptr, 0);
    EXPECT_TRUE(cursor.IsRangeActive());
    EXPECT_EQ(Forward(table), (std::vector<std::int32_t>{4, 5, 6, 7, 8, 9}));
    cursor.SetRange(false, from.data(), 1, to.data(), 1);
    EXPECT_EQ(Forward(table), (std::vector<std::int32_t>{4, 5, 6}));
    EXPECT_EQ(Backward(table), (std::vector<std::int32_t>{6, 5, 4}));
    EXPECT_EQ(cursor.GetRecordCount(), 3);
    cursor.CancelRange();
    EXPECT_FALSE(cursor.IsRangeActive());
    EXPECT_EQ(cursor.GetRecordCount(), 9);
}

// A master-detail table writes its lines inside the range it shows.
TEST_F(DataFileCursorTest, WritesInsideAnActiveRangeAreCountedAndReached) {
    TDataFile table;
    TDataFileCursor cursor(table);
    Create(table, MemberTable());
    Insert(table, {1, "N", 10});
    cursor.SwitchToIndexNumber(IdxAmount);
    const auto key = MemberRecord(table, {0, std::nullopt, 40});
    cursor.SetRange(false, key.data(), 1, key.data(), 1);
    EXPECT_EQ(cursor.GetRecordCount(), 0);
    Insert(table, {2, "N", 40});
    Insert(table, {3, "N", 40});
    Insert(table, {4, "N", 50});
    EXPECT_EQ(cursor.GetRecordCount(), 2);
    EXPECT_EQ(Forward(table), (std::vector<std::int32_t>{2, 3}));
    cursor.First();
    ASSERT_EQ(cursor.GetNextRecord(nullptr), status::Ok);
    table.DeleteRecord(true);
    EXPECT_EQ(cursor.GetRecordCount(), 1);
    EXPECT_EQ(Forward(table), (std::vector<std::int32_t>{3}));
}

TEST_F(DataFileCursorTest, RecordNumbersAndSetToCursor) {
    TDataFile table, other;
    TDataFileCursor cursor(other);
    Create(table, MemberTable());
    for (int id = 1; id <= 5; ++id) Insert(table, {id, "N" + std::to_string(6 - id), id});
    TDataFileCursor(table).SetRecNo(4);
    std::vector<std::uint8_t> buffer(table.GetRecordSize());
    EXPECT_EQ(TDataFileCursor(table).GetCurrentRecord(buffer.data(), false), status::Ok);
    EXPECT_EQ(IdOf(table, buffer.data()), 4);
    EXPECT_EQ(TDataFileCursor(table).GetRecNo(), 4);

    other.SetFileName(table.FileName());
    other.OpenTable();
    cursor.SwitchToIndexNumber(IdxName);
    EXPECT_EQ(cursor.SetToCursor(table), status::Ok);
    EXPECT_EQ(cursor.GetCurrentRecord(buffer.data(), false), status::Ok);
    EXPECT_EQ(IdOf(table, buffer.data()), 4);
    EXPECT_EQ(cursor.GetRecNo(), 2);  // N2 after N1
    table.DeleteRecord(true);
    TDataFileCursor(table).SetRecNo(4);
    EXPECT_EQ(cursor.GetCurrentRecord(buffer.data(), false), status::Ok);
    TDataFileCursor(table).First();
    EXPECT_EQ(cursor.SetToCursor(table), status::RecordNotFound);
}

TEST_F(DataFileCursorTest, ReadingWithALockHeldElsewhereFailsWithTheLockStatus) {
    TDataFile first, second;
    TDataFileCursor cursor(second);
    Create(first, MemberTable());
    Insert(first, {1, "Kim", 1});
    second.SetFileName(first.FileName());
    second.SetLockRetryCount(1);
    second.OpenTable();
    TDataFileCursor(first).SetRecNo(1);
    cursor.SetRecNo(1);
    ASSERT_EQ(TDataFileCursor(first).GetCurrentRecord(nullptr, true), status::Ok);
    EXPECT_EQ(Raised([&] { (void)cursor.GetCurrentRecord(nullptr, true); }), status::RecordLocked);
    EXPECT_EQ(cursor.GetCurrentRecord(nullptr, false), status::Ok);
}

TEST_F(DataFileCursorTest, AnotherHandleInsertingBetweenCallsIsSeenOnTheNextMove) {
    TDataFile reader, writer;
    Create(reader, MemberTable(), "Member", true);
    for (int id : {10, 30, 50}) Insert(reader, {id, "N", id});
    writer.SetFileName(reader.FileName());
    writer.OpenTable();
    TDataFileCursor cursor(reader);
    std::vector<std::uint8_t> buffer(reader.GetRecordSize());
    cursor.First();
    ASSERT_EQ(cursor.GetNextRecord(buffer.data()), status::Ok);
    EXPECT_EQ(IdOf(reader, buffer.data()), 10);
    Insert(writer, {20, "N", 20});
    Insert(writer, {60, "N", 60});
    std::vector<std::int32_t> rest;
    while (cursor.GetNextRecord(buffer.data()) == status::Ok) rest.push_back(IdOf(reader, buffer.data()));
    EXPECT_EQ(rest, (std::vector<std::int32_t>{20, 30, 50, 60}));
    EXPECT_EQ(cursor.GetRecordCount(), 5);
}

// Another handle deletes the record this cursor stands on, with or without
// a primary index. A reader that checks for changes on every read is told
// at once that it is gone, with a blank buffer, and its next move goes on
// from where it stood; a move made at once goes on to the neighbour.
TEST_F(DataFileCursorTest, ACurrentRecordAnotherHandleDeletedIsNotFoundAndTheWalkGoesOn) {
    struct MoveCase {
        const char* what;
        std::function<void(TDataFile&, TDataFileCursor&, std::vector<std::uint8_t>&)> move;
    };
    const std::vector<MoveCase> cases = {
        {"current record, then both ways",
         [](TDataFile& reader, TDataFileCursor& cursor, std::vector<std::uint8_t>& buffer) {
             std::vector<std::uint8_t> blank(buffer.size());
             reader.Fields().InitRecord(blank.data());
             for (bool lock : {false, true}) {
                 SCOPED_TRACE(lock ? "locking" : "reading");
                 std::fill(buffer.begin(), buffer.end(), 0xAB);
                 TStatus answer = status::Ok;
                 EXPECT_EQ(Raised([&] { answer = cursor.GetCurrentRecord(buffer.data(), lock); }), status::Ok);
                 EXPECT_EQ(answer, status::RecordNotFound);
                 EXPECT_EQ(buffer, blank);
             }
             ASSERT_EQ(cursor.GetNextRecord(buffer.data()), status::Ok);
             EXPECT_EQ(IdOf(reader, buffer.data()), 3);
             ASSERT_EQ(cursor.GetPriorRecord(buffer.data()), status::Ok);
             EXPECT_EQ(IdOf(reader, buffer.data()), 1);
         }},
        {"next record at once",
         [](TDataFile& reader, TDataFileCursor& cursor, std::vector<std::uint8_t>& buffer) {
             ASSERT_EQ(cursor.GetNextRecord(buffer.data()), status::Ok);
             EXPECT_EQ(IdOf(reader, buffer.data()), 3);
         }},
        {"prior record at once",
         [](TDataFile& reader, TDataFileCursor& cursor, std::vector<std::uint8_t>& buffer) {
             ASSERT_EQ(cursor.GetPriorRecord(buffer.data()), status::Ok);
             EXPECT_EQ(IdOf(reader, buffer.data()), 1);
         }},
    };
    int n = 0;
    for (const MoveCase& c : cases) {
        for (bool primary : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (primary ? ", primary index" : ", no primary index"));
            TDataFile reader, writer;
            Create(reader, MemberTable(0, primary), ("Deleted" + std::to_string(++n)).c_str(), true);
            for (int id : {1, 2, 3, 4}) Insert(reader, {id, "N", id});
            writer.SetFileName(reader.FileName());
            writer.OpenTable();
            TDataFileCursor cursor(reader), other(writer);
            std::vector<std::uint8_t> buffer(reader.GetRecordSize());
            cursor.First();
            for (int step = 0; step < 2; ++step) ASSERT_EQ(cursor.GetNextRecord(buffer.data()), status::Ok);
            ASSERT_EQ(IdOf(reader, buffer.data()), 2);
            other.SetRecNo(2);
            ASSERT_EQ(other.GetCurrentRecord(buffer.data(), false), status::Ok);
            ASSERT_EQ(IdOf(writer, buffer.data()), 2);
            writer.DeleteRecord(true);
            c.move(reader, cursor, buffer);
            EXPECT_EQ(Forward(reader), (std::vector<std::int32_t>{1, 3, 4}));
            EXPECT_EQ(cursor.GetRecordCount(), 3);
        }
    }
}

// The stored fields of every record a walk from First meets.
std::vector<std::vector<std::uint8_t>> Fields(TDataFile& table) {
    std::vector<std::vector<std::uint8_t>> fields;
    std::vector<std::uint8_t> buffer(table.GetRecordSize());
    TDataFileCursor cursor(table);
    cursor.First();
    while (cursor.GetNextRecord(buffer.data()) == status::Ok)
        fields.emplace_back(buffer.begin() + RecordFieldsOffset, buffer.end());
    return fields;
}

// A read-only handle reads its cursor's records in runs past its record
// cache. Over a table of several runs and index pages, with deleted slots,
// in physical order, key order and a key range, it must walk exactly as the
// writing handle does, hand out the record it stands on, and see the
// writer's changes when it checks for them: on every move when strict, else
// after a refresh.
TEST_F(DataFileCursorTest, ReadOnlyHandleWalksAsTheWriterAndSeesItsChanges) {
    struct TCase {
        bool primary;
        int index;
        bool strict;
    };
    for (const TCase c : {TCase{false, idx::PrimarySlot, false}, TCase{false, idx::PrimarySlot, true},
                          TCase{true, idx::PrimarySlot, false}, TCase{true, idx::NoIndex, true},
                          TCase{true, IdxAmount, true}, TCase{true, IdxName, false}}) {
        SCOPED_TRACE(std::to_string(c.primary) + " index " + std::to_string(c.index) + " strict " +
                     std::to_string(c.strict));
        TDataFile writer, reader;
        Create(writer, MemberTable(0, c.primary), c.primary ? "Keyed" : "Heap");
        // Over two cursor runs, and several of the record cache's.
        const int count = static_cast<int>(2 * kCursorRunBytes / writer.GetRecordSize()) + 200;
        writer.BeginWriteBatch();
        for (int id = 1; id <= count; ++id) Insert(writer, {id, "N" + std::to_string(id % 37), (id * 7919) % 1000});
        writer.EndWriteBatch();
        TDataFileCursor mine(writer), theirs(reader);
        for (int id : {3, count / 2, count / 2 + 1, count}) {
            if (c.primary) ASSERT_TRUE(mine.FindKey(false, MemberRecord(writer, {id, {}, {}}).data(), 0, false, 0, nullptr));
            else mine.SetRecNo(id);  // slot numbers follow the inserts
            writer.DeleteRecord(true);
        }
        reader.SetFileName(writer.FileName());
        reader.SetReadOnly(true);
        reader.SetStrictChangeDetection(c.strict);
        reader.OpenTable();
        if (c.index != idx::PrimarySlot) {
            mine.SwitchToIndexNumber(c.index);
            theirs.SwitchToIndexNumber(c.index);
        }
        if (c.index == IdxAmount) {
            const auto from = MemberRecord(writer, {0, std::nullopt, 100}), to = MemberRecord(writer, {0, std::nullopt, 899});
            mine.SetRange(false, from.data(), 1, to.data(), 1);
            theirs.SetRange(false, from.data(), 1, to.data(), 1);
        }
        const std::vector<std::int32_t> walked = Forward(writer);
        ASSERT_GT(walked.size(), 1000u);
        EXPECT_EQ(Forward(reader), walked);
        EXPECT_EQ(Backward(reader), std::vector<std::int32_t>(walked.rbegin(), walked.rend()));
        EXPECT_LT(reader.RecordCache().Size(), 10u);

        // The record stood on is the one the move handed out, however it is asked for.
        std::vector<std::uint8_t> moved(reader.GetRecordSize()), current(reader.GetRecordSize());
        theirs.First();
        for (int n = 0; n < 800; ++n) ASSERT_EQ(theirs.GetNextRecord(moved.data()), status::Ok);
        ASSERT_EQ(theirs.GetCurrentRecord(current.data(), false), status::Ok);
        EXPECT_EQ(current, moved);
        EXPECT_EQ(IdOf(reader, current.data()), walked[799]);

        // While the reader holds a run of records from its fifth on, the
        // writer changes one of them and deletes another.
        theirs.First();
        for (int n = 0; n < 5; ++n) ASSERT_EQ(theirs.GetNextRecord(nullptr), status::Ok);
        mine.First();
        for (int n = 0; n < 10; ++n) ASSERT_EQ(mine.GetNextRecord(nullptr), status::Ok);
        writer.ModifyRecord(MemberRecord(writer, {walked[9], "Changed", 500}).data(), false, true);
        for (int n = 0; n < 10; ++n) ASSERT_EQ(mine.GetNextRecord(nullptr), status::Ok);
        writer.DeleteRecord(true);
        if (!c.strict) reader.Refresh();
        EXPECT_EQ(Fields(reader), Fields(writer));
    }
}

// A pass over chosen records reads each with the slots through the last one
// it wants soon, past the record cache: every record, deleted or live, is
// the one its slot holds, and a `last` outside the file or before the record
// reads that record alone.
TEST_F(DataFileCursorTest, ChosenRecordsReadThroughTheLastWantedAreTheirSlots) {
    TDataFile writer, reader;
    Create(writer, MemberTable(0, false), "Heap");
    const auto reach = static_cast<std::uint32_t>(kRecordRunBytes / writer.GetRecordSize());
    const std::uint32_t count = 3 * reach;
    writer.BeginWriteBatch();
    for (std::uint32_t id = 1; id <= count; ++id) Insert(writer, {static_cast<std::int32_t>(id), "N", 1});
    writer.EndWriteBatch();
    TDataFileCursor mine(writer);
    for (std::uint32_t id : {5u, 41u}) {
        mine.SetRecNo(static_cast<std::int32_t>(id));  // slot numbers follow the inserts
        writer.DeleteRecord(true);
    }
    reader.SetFileName(writer.FileName());
    reader.SetReadOnly(true);
    reader.OpenTable();
    ASSERT_TRUE(reader.ReadsPastCache());
    struct TCase {
        std::uint32_t number, last;
        bool deleted;
    };
    const TCase cases[] = {
        {2, 9, false},                     // a run
        {5, 9, true},                      // within it, deleted
        {9, 9, false},                     // its last slot
        {41, 40 + reach, true},            // the next run starts on a deleted slot
        {42, 40 + reach, false},           // within it
        {40 + reach, 40 + reach, false},   // its last slot
        {2 * reach, count + 50, false},    // past the file's end: alone
        {2 * reach + 10, 2 * reach, false},  // before the record: alone
        {count, count, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.number) + " through " + std::to_string(c.last));
        ASSERT_TRUE(reader.MakeCurrentThrough(c.number, c.last));
        EXPECT_EQ(reader.CurrentRecordNumber(), c.number);
        EXPECT_EQ(reader.CurrentRecordDeleted(), c.deleted);
        ASSERT_NE(reader.CurrentRecordBuffer(), nullptr);
        if (!c.deleted) {
            EXPECT_EQ(IdOf(reader, reader.CurrentRecordBuffer()), static_cast<std::int32_t>(c.number));
        }
    }
    // Only the three records read alone went through the cache.
    EXPECT_EQ(reader.RecordCache().Size(), 3u);
}

// A member table of `count` records, Id = slot number, with the given Ids
// deleted afterwards.
void FillMembers(TDataFile& writer, bool primary, std::int32_t count, const std::vector<std::int32_t>& deleted) {
    writer.BeginWriteBatch();
    for (std::int32_t id = 1; id <= count; ++id)
        writer.InsertRecord(MemberRecord(writer, {id, "N" + std::to_string(id % 37), (id * 7919) % 1000}).data());
    writer.EndWriteBatch();
    TDataFileCursor mine(writer);
    for (const std::int32_t id : deleted) {
        if (primary) ASSERT_TRUE(mine.FindKey(false, MemberRecord(writer, {id, {}, {}}).data(), 0, false, 0, nullptr));
        else mine.SetRecNo(id);  // slot numbers follow the inserts
        writer.DeleteRecord(true);
    }
}

std::int32_t AmountOf(const TDataFile& table, const std::uint8_t* record) {
    return static_cast<std::int32_t>(LoadU32(SlotFieldValue(record, table.StoredFields()[MemberAmount - 1])));
}

// A step in physical order onto a live record the handle already holds (a
// read-only handle's run, or any handle's record cache, which a writing
// handle's runs fill) is taken without the read frame. A handle that looks
// for changes at its reads takes it; a strict one never does. Step by step
// both give the same status, bytes, record number, RecNo and bookmark, over
// deleted slots (in and between runs), a filter (whose pass keeps the
// records it lets through) and several runs, forward and back.
TEST_F(DataFileCursorTest, StepsOntoRecordsTheRunHoldsAreTheGeneralSteps) {
    struct TCase {
        const char* what;
        bool primary;
        bool filtered;
        bool writing;
    };
    for (const TCase c : {TCase{"Heap", false, false, false}, TCase{"Keyed", true, false, false},
                          TCase{"HeapFiltered", false, true, false}, TCase{"KeyedFiltered", true, true, false},
                          TCase{"HeapWriting", false, false, true}, TCase{"KeyedWriting", true, false, true},
                          TCase{"KeyedFilteredWriting", true, true, true}}) {
        SCOPED_TRACE(c.what);
        TDataFile writer, quick, general;
        Create(writer, MemberTable(0, c.primary), c.what);
        const auto count = static_cast<std::int32_t>(2 * kCursorRunBytes / writer.GetRecordSize() + 300);
        const std::int32_t runEnd = static_cast<std::int32_t>(kCursorRunBytes / writer.GetRecordSize());
        ASSERT_NO_FATAL_FAILURE(
            FillMembers(writer, c.primary, count, {1, 2, 500, 501, 502, runEnd, runEnd + 1, count / 2, count}));
        for (TDataFile* reader : {&quick, &general}) {
            reader->SetFileName(writer.FileName());
            reader->SetReadOnly(!c.writing);
            reader->SetStrictChangeDetection(reader == &general);
            reader->OpenTable();
            ASSERT_EQ(reader->ReadsPastCache(), !c.writing);
        }
        TDataFileCursor q(quick), g(general);
        for (TDataFileCursor* cursor : {&q, &g}) {
            cursor->StartInPhysicalOrder();
            if (!c.filtered) continue;
            TFilterDefinition definition;
            definition.callbackData = cursor == &q ? &quick : &general;
            definition.callback = [](void* data, const std::uint8_t* record, std::uint32_t) {
                const std::int32_t amount = AmountOf(*static_cast<TDataFile*>(data), record);
                return amount >= 100 && amount < 600;
            };
            TFilter* handle = nullptr;
            ASSERT_EQ(cursor->AddFilter(definition, handle), status::Ok);
            ASSERT_EQ(cursor->ActivateFilter(handle), status::Ok);
            cursor->First();
        }
        std::vector<std::uint8_t> qb(quick.GetRecordSize()), gb(general.GetRecordSize());
        std::size_t rows = 0, held = 0;
        for (;;) {
            const TStatus gs = g.GetNextRecord(gb.data());
            const std::uint32_t number = general.CurrentRecordNumber();
            held += gs == status::Ok &&
                    (quick.RunHolds(number) || quick.RecordCache().Peek(number) != nullptr);
            const TStatus qs = q.GetNextRecord(qb.data());
            ASSERT_EQ(qs, gs) << rows;
            ASSERT_EQ(qb, gb) << rows;
            ASSERT_EQ(quick.CurrentRecordNumber(), general.CurrentRecordNumber()) << rows;
            ASSERT_EQ(q.GetRecNo(), g.GetRecNo()) << rows;
            ASSERT_EQ(q.GetBookmark(), g.GetBookmark()) << rows;
            if (gs != status::Ok) break;
            ++rows;
        }
        EXPECT_EQ(rows, static_cast<std::size_t>(g.GetRecordCount()));
        EXPECT_GT(rows, static_cast<std::size_t>(count / 3));
        // Most steps landed where the quick handle held the record.
        EXPECT_GT(held, rows / 2);
        // Back from the end, and forward again after it.
        for (int n = 0; n < 40; ++n) {
            ASSERT_EQ(q.GetPriorRecord(qb.data()), g.GetPriorRecord(gb.data()));
            ASSERT_EQ(qb, gb);
        }
        for (int n = 0; n < 40; ++n) {
            ASSERT_EQ(q.GetNextRecord(qb.data()), g.GetNextRecord(gb.data()));
            ASSERT_EQ(qb, gb);
            ASSERT_EQ(q.GetRecNo(), g.GetRecNo());
        }
    }
}

// A writing handle's walk along a filter's visible records reads them in
// runs as long as half of what its record cache can place beside the
// records it must keep (changed ones a batch holds, pinned ones): a dense
// stretch of a whole cache's records comes in two or three reads, not one
// a run of the cache's small size, none pushing out a changed record or a
// record of its own run, and the rows are the filter's. Changed records
// left in the batch make the runs shorter.
TEST_F(DataFileCursorTest, AWritingHandlesFilteredWalkReadsRunsAsLongAsTheCacheHasRoomFor) {
    struct TCase {
        const char* what;
        bool changed;  // records the batch leaves changed in the cache before the walk
    };
    for (const TCase c : {TCase{"Clean", false}, TCase{"Changed", true}}) {
        SCOPED_TRACE(c.what);
        TDataFile table;
        Create(table, MemberTable(0, true), c.what);
        const auto capacity = static_cast<std::int32_t>(table.RecordCache().Capacity());
        // Visible: amounts 1 to `capacity`, after a stretch of hidden ones.
        const std::int32_t hidden = 300, count = hidden + capacity + 200;
        table.BeginWriteBatch();
        for (std::int32_t id = 1; id <= count; ++id) {
            const bool shown = id > hidden && id <= hidden + capacity;
            Insert(table, {id, "N", shown ? id - hidden : -id});
        }
        table.EndWriteBatch();
        // Room for the changes' index pages, so the batch keeps the records changed.
        table.IndexFile().SetPageBudget(512 * idx::PageSize);
        table.BeginWriteBatch();
        if (c.changed) {
            for (std::int32_t id = count + 1; id <= count + capacity / 3; ++id) Insert(table, {id, "C", -id});
        }
        std::vector<std::uint32_t> changed;
        for (std::uint32_t n = 1; n < table.Header().nextRecordNumber; ++n) {
            const TRecord* record = table.RecordCache().Peek(n);
            if (record != nullptr && record->Dirty()) changed.push_back(n);
        }
        EXPECT_EQ(changed.empty(), !c.changed);
        TDataFileCursor cursor(table);
        cursor.StartInPhysicalOrder();
        const std::uint32_t reads = table.RecordCache().Reads(), writes = table.RecordCache().Writes();
        const std::uint32_t room = table.RecordCache().RunRoom();
        TFilter* handle = nullptr;
        ASSERT_EQ(cursor.AddFilter(MemberCondition("Amount >= 1"), false, handle), status::Ok);
        ASSERT_EQ(cursor.ActivateFilter(handle), status::Ok);
        std::vector<std::int32_t> ids;
        std::vector<std::uint8_t> buffer(table.GetRecordSize());
        ASSERT_EQ(cursor.GetCurrentRecord(buffer.data(), false), status::Ok);
        ids.push_back(IdOf(table, buffer.data()));
        while (cursor.GetNextRecord(buffer.data()) == status::Ok) ids.push_back(IdOf(table, buffer.data()));
        std::vector<std::int32_t> expected(static_cast<std::size_t>(capacity));
        std::iota(expected.begin(), expected.end(), hidden + 1);
        EXPECT_EQ(ids, expected);
        // No record written to make room, and every changed one still waits for the flush.
        EXPECT_EQ(table.RecordCache().Writes(), writes);
        for (const std::uint32_t n : changed) {
            const TRecord* record = table.RecordCache().Peek(n);
            ASSERT_TRUE(record != nullptr && record->Dirty()) << n;
        }
        // Runs of at most half the room (the walk keeps only the record it stands on pinned).
        const std::uint32_t most = std::min<std::uint32_t>(room / 2, kCursorRunBytes / table.Header().recordSize);
        const std::uint32_t runs = table.RecordCache().Reads() - reads;
        const std::uint32_t longest = (room + 2) / 2;  // the room the walk's own pin may add
        EXPECT_GE(runs, (static_cast<std::uint32_t>(capacity) + longest - 1) / longest);
        EXPECT_LE(runs, (static_cast<std::uint32_t>(capacity) + most - 2) / (most - 1) + 1);
        table.EndWriteBatch();
    }
}

// Another handle's change while a reader walks in physical order: the
// records the reader's run holds come as that run read them (a step onto
// them looks for no change, as ever), and from its next run on the walk
// shows the change: a deleted record gone, a changed one changed.
TEST_F(DataFileCursorTest, AChangeMidWalkShowsFromTheReadersNextRun) {
    for (const bool primary : {false, true}) {
        SCOPED_TRACE(primary);
        TDataFile writer, reader;
        Create(writer, MemberTable(0, primary), primary ? "Keyed" : "Heap");
        const auto count = static_cast<std::int32_t>(2 * kCursorRunBytes / writer.GetRecordSize() + 300);
        ASSERT_NO_FATAL_FAILURE(FillMembers(writer, primary, count, {}));
        reader.SetFileName(writer.FileName());
        reader.SetReadOnly(true);
        reader.OpenTable();
        TDataFileCursor theirs(reader), mine(writer);
        theirs.StartInPhysicalOrder();
        std::vector<std::uint8_t> buffer(reader.GetRecordSize());
        for (int n = 0; n < 10; ++n) ASSERT_EQ(theirs.GetNextRecord(buffer.data()), status::Ok);
        ASSERT_EQ(IdOf(reader, buffer.data()), 10);
        std::int32_t next = 11;  // the first record the reader's run lacks
        while (reader.RunHolds(static_cast<std::uint32_t>(next))) ++next;
        ASSERT_GT(next, 30);
        ASSERT_LT(next + 10, count);
        const auto find = [&](std::int32_t id) {
            if (primary) ASSERT_TRUE(mine.FindKey(false, MemberRecord(writer, {id, {}, {}}).data(), 0, false, 0, nullptr));
            else mine.SetRecNo(id);
        };
        ASSERT_NO_FATAL_FAILURE(find(20));
        writer.DeleteRecord(true);
        ASSERT_NO_FATAL_FAILURE(find(next + 5));
        writer.DeleteRecord(true);
        ASSERT_NO_FATAL_FAILURE(find(next + 10));
        writer.ModifyRecord(MemberRecord(writer, {next + 10, "Changed", 4321}).data(), false, true);

        std::vector<std::pair<std::int32_t, std::int32_t>> walked, expected;
        while (theirs.GetNextRecord(buffer.data()) == status::Ok)
            walked.emplace_back(IdOf(reader, buffer.data()), AmountOf(reader, buffer.data()));
        for (std::int32_t id = 11; id <= count; ++id) {
            if (id == next + 5) continue;
            expected.emplace_back(id, id == next + 10 ? 4321 : (id * 7919) % 1000);
        }
        EXPECT_EQ(walked, expected);
    }
}

// The orders a cursor walks that another handle's changes may meet.
struct TCursorOrder {
    const char* what;
    bool primary;
    const char* index;  // nullptr: none (physical order)
};
const std::vector<TCursorOrder> kCursorOrders = {
    {"primary index", true, ""}, {"secondary index", true, "AMOUNT"}, {"no primary index", false, nullptr}};

// Another handle changes the table while this cursor stands on Id 2, and
// this handle finds the change outside a move: by a refresh, by the record
// lock an edit takes first, or (strict) on the read itself. The cursor
// goes back to its record, or when the other handle deleted it, answers it
// as not found and walks on to its neighbours on either side.
TEST_F(DataFileCursorTest, AChangeFoundOutsideAMoveKeepsTheCursorsPlace) {
    enum class Finds { Refresh, EditLock, Strict };
    // What the other handle does to the record the cursor stands on (Id 2):
    // nothing, deletes it, or deletes it and inserts a record into its slot.
    enum class Change { Kept, Deleted, Reused };
    int n = 0;
    for (Finds finds : {Finds::Refresh, Finds::EditLock, Finds::Strict}) {
        for (const TCursorOrder& order : kCursorOrders) {
            for (Change change : {Change::Kept, Change::Deleted, Change::Reused}) {
                // A filter that lets every record through: the bitmaps are built again.
                for (bool filtered : {false, true}) {
                    // Physical order has no key to tell a reused slot's new record from the old.
                    if (change == Change::Reused && order.index == nullptr) continue;
                    const bool deleted = change != Change::Kept;
                    const char* changed = change == Change::Kept     ? ", kept"
                                          : change == Change::Reused ? ", slot reused"
                                                                     : ", deleted";
                    const char* finder = finds == Finds::Refresh    ? "refresh"
                                         : finds == Finds::EditLock ? "edit lock"
                                                                    : "strict";
                    SCOPED_TRACE(std::string(order.what) + changed + ", finds by " + finder +
                                 (filtered ? ", filtered" : ""));
                    TDataFile reader, writer;
                    Create(reader, MemberTable(0, order.primary), ("Place" + std::to_string(++n)).c_str(),
                           finds == Finds::Strict);
                    // Amounts fall as Ids rise: the secondary order is the reverse.
                    for (int id : {1, 2, 3, 4}) Insert(reader, {id, "N", 10 * (5 - id)});
                    writer.SetFileName(reader.FileName());
                    writer.OpenTable();
                    TDataFileCursor cursor(reader), other(writer);
                    if (order.index != nullptr) cursor.SwitchToIndex(order.index);
                    TFilterDefinition all;
                    all.callback = [](void*, const std::uint8_t*, std::uint32_t) { return true; };
                    TFilter* handle = nullptr;
                    if (filtered) {
                        ASSERT_EQ(cursor.AddFilter(all, handle), status::Ok);
                        ASSERT_EQ(cursor.ActivateFilter(handle), status::Ok);
                    }
                    const std::vector<std::int32_t> walk = Forward(reader);
                    const auto at = std::find(walk.begin(), walk.end(), 2) - walk.begin();
                    const std::int32_t before = walk[static_cast<std::size_t>(at - 1)];
                    const std::int32_t after = walk[static_cast<std::size_t>(at + 1)];
                    std::vector<std::uint8_t> buffer(reader.GetRecordSize()), blank(reader.GetRecordSize());
                    reader.Fields().InitRecord(blank.data());
                    cursor.First();
                    do ASSERT_EQ(cursor.GetNextRecord(buffer.data()), status::Ok);
                    while (IdOf(reader, buffer.data()) != 2);
                    if (deleted) {
                        other.First();
                        for (int step = 0; step < 2; ++step) ASSERT_EQ(other.GetNextRecord(buffer.data()), status::Ok);
                        ASSERT_EQ(IdOf(writer, buffer.data()), 2);
                        const std::uint32_t slot = writer.CurrentRecordNumber();
                        writer.DeleteRecord(true);
                        if (change == Change::Reused) {
                            // Sorts last by Id, first by amount: never next to Id 2.
                            Insert(writer, {6, "N", 0});
                            ASSERT_EQ(writer.CurrentRecordNumber(), slot) << "the insert took another slot";
                        }
                    } else {
                        // Sorts first by amount, last by Id: never next to Id 2.
                        Insert(writer, {5, "N", 0});
                    }
                    if (finds == Finds::Refresh) reader.Refresh();
                    std::fill(buffer.begin(), buffer.end(), 0xAB);
                    const TStatus answer = cursor.GetCurrentRecord(buffer.data(), finds == Finds::EditLock);
                    if (deleted) {
                        EXPECT_EQ(answer, status::RecordNotFound);
                        EXPECT_EQ(buffer, blank);
                    } else {
                        ASSERT_EQ(answer, status::Ok);
                        EXPECT_EQ(IdOf(reader, buffer.data()), 2);
                        if (finds == Finds::EditLock) reader.UnlockRecord(2);
                    }
                    ASSERT_EQ(cursor.GetNextRecord(buffer.data()), status::Ok);
                    EXPECT_EQ(IdOf(reader, buffer.data()), after);
                    ASSERT_EQ(cursor.GetPriorRecord(buffer.data()), status::Ok);
                    EXPECT_EQ(IdOf(reader, buffer.data()), deleted ? before : 2);
                }
            }
        }
    }
}

// A dataset's row comes in one call: the record, its record number and its
// bookmark read where the move left the cursor. Another handle deletes the
// record walked first while this strict cursor walks, so every later row's
// number drops by one, and the move itself finds the change: each row's
// number must be its place in the table as a fresh handle walks it, its
// bookmark the one asked for afterwards (cut to a short room, zeros after
// it in a long one) and one that leads back to the row.
TEST_F(DataFileCursorTest, ARowFetchedInOneCallCarriesTheNumberAndBookmarkOfItsOwnPlace) {
    using TRowMove = TDataFileCursor::TRowMove;
    int n = 0;
    for (const TCursorOrder& order : kCursorOrders) {
        for (TRowMove move : {TRowMove::Next, TRowMove::Prior, TRowMove::Current}) {
            SCOPED_TRACE(std::string(order.what) + (move == TRowMove::Next    ? ", forward"
                                                    : move == TRowMove::Prior ? ", backward"
                                                                              : ", current record"));
            TDataFile reader, writer, fresh;
            Create(reader, MemberTable(0, order.primary), ("Row" + std::to_string(++n)).c_str(), true);
            // Amounts fall as Ids rise: the secondary order is the reverse.
            for (int id = 1; id <= 6; ++id) Insert(reader, {id, "N", 10 * (7 - id)});
            writer.SetFileName(reader.FileName());
            writer.OpenTable();
            TDataFileCursor cursor(reader), other(writer);
            if (order.index != nullptr) {
                cursor.SwitchToIndex(order.index);
                other.SwitchToIndex(order.index);
            }
            const bool backward = move == TRowMove::Prior;
            backward ? cursor.Last() : cursor.First();
            std::vector<std::uint8_t> buffer(reader.GetRecordSize()), otherBuffer(reader.GetRecordSize());
            std::vector<std::int32_t> seen;
            for (int row = 0; row < 4; ++row) {
                // The current record is asked for after a step of its own,
                // the change coming between the two.
                if (move == TRowMove::Current) {
                    ASSERT_EQ(cursor.GetNextRecord(buffer.data()), status::Ok);
                }
                if (row == 2) {
                    // The record walked first goes; the cursor stands past it.
                    // A forward walk in physical order still counts a slot
                    // another handle emptied before it (its bitmaps number the
                    // rows as they were): there the far end's record goes.
                    const bool farEnd = order.index == nullptr && !backward;
                    const bool fromLast = backward != farEnd;
                    fromLast ? other.Last() : other.First();
                    ASSERT_EQ(fromLast ? other.GetPriorRecord(otherBuffer.data())
                                       : other.GetNextRecord(otherBuffer.data()),
                              status::Ok);
                    ASSERT_EQ(IdOf(writer, otherBuffer.data()), farEnd ? 6 : seen.front());
                    writer.DeleteRecord(true);
                }
                const std::size_t size = cursor.GetBookmarkSize();
                std::vector<std::uint8_t> bookmark(size + 3, 0xAB);
                std::int32_t recNo = -1;
                ASSERT_EQ(cursor.FetchRow(move, buffer.data(), bookmark, recNo), status::Ok);
                const std::int32_t id = IdOf(reader, buffer.data());
                seen.push_back(id);
                SCOPED_TRACE("row " + std::to_string(row) + ", Id " + std::to_string(id));

                const std::vector<std::uint8_t> asked = cursor.GetBookmark();
                ASSERT_EQ(asked.size(), size);
                EXPECT_TRUE(std::equal(asked.begin(), asked.end(), bookmark.begin()));
                EXPECT_EQ(std::vector<std::uint8_t>(bookmark.begin() + static_cast<std::ptrdiff_t>(size), bookmark.end()),
                          std::vector<std::uint8_t>(3, 0));
                std::vector<std::uint8_t> cut(size - 1, 0xAB);
                cursor.GetBookmark(cut);
                EXPECT_TRUE(std::equal(cut.begin(), cut.end(), asked.begin()));
                EXPECT_EQ(recNo, cursor.GetRecNo());

                fresh.SetFileName(reader.FileName());
                fresh.OpenTable();
                if (order.index != nullptr) TDataFileCursor(fresh).SwitchToIndex(order.index);
                const std::vector<std::int32_t> walk = Forward(fresh);
                fresh.CloseTable();
                const auto place = std::find(walk.begin(), walk.end(), id);
                ASSERT_NE(place, walk.end());
                EXPECT_EQ(recNo, place - walk.begin() + 1);

                cursor.GotoBookmark(std::span(bookmark.data(), size), false);
                ASSERT_EQ(cursor.GetCurrentRecord(buffer.data(), false), status::Ok);
                EXPECT_EQ(IdOf(reader, buffer.data()), id);
            }
        }
    }
}

// Another handle deletes the record this cursor stands on at the edge of an
// index leaf, and the cursor finds the change only when its step reads the
// neighbouring leaf: the walk goes on to the record's neighbour and on to
// the end, as if the record had never been there.
TEST_F(DataFileCursorTest, AStepOffALeafFromARecordAnotherHandleDeletedGoesOnToItsNeighbour) {
    struct EdgeCase {
        const char* what;
        int index;
        bool forward;  // from the last record of the first leaf, or back from the first of the last
    };
    const std::vector<EdgeCase> cases = {{"primary index, forward", idx::PrimarySlot, true},
                                         {"primary index, backward", idx::PrimarySlot, false},
                                         {"secondary index, forward", IdxAmount, true},
                                         {"secondary index, backward", IdxAmount, false}};
    TDataFile writer;
    Create(writer, MemberTable(), "Leaves");
    writer.BeginWriteBatch();
    for (int id = 1; id <= 1500; ++id) Insert(writer, {id, "N", id});
    writer.EndWriteBatch();
    TDataFileCursor mine(writer);
    for (const EdgeCase& c : cases) {
        SCOPED_TRACE(c.what);
        mine.SwitchToIndexNumber(c.index);
        const std::vector<int> leaves = CheckTree(writer.IndexFile()).leafSizes;
        writer.EndRead();
        ASSERT_GE(leaves.size(), 3u);
        std::vector<std::int32_t> ids = c.forward ? Forward(writer) : Backward(writer);
        const auto at = static_cast<std::size_t>((c.forward ? leaves.front() : leaves.back()) - 1);
        const std::int32_t gone = ids[at];
        TDataFile reader;  // its pages are read as it walks
        reader.SetFileName(writer.FileName());
        reader.OpenTable();
        TDataFileCursor cursor(reader);
        cursor.SwitchToIndexNumber(c.index);
        std::vector<std::uint8_t> buffer(reader.GetRecordSize());
        auto step = [&] { return c.forward ? cursor.GetNextRecord(buffer.data()) : cursor.GetPriorRecord(buffer.data()); };
        c.forward ? cursor.First() : cursor.Last();
        do ASSERT_EQ(step(), status::Ok);
        while (IdOf(reader, buffer.data()) != gone);
        ASSERT_TRUE(mine.FindKey(false, MemberRecord(writer, {gone, "N", gone}).data(), 0, false, 0, nullptr));
        writer.DeleteRecord(true);
        std::vector<std::int32_t> rest;
        while (step() == status::Ok) rest.push_back(IdOf(reader, buffer.data()));
        EXPECT_EQ(rest, std::vector<std::int32_t>(ids.begin() + static_cast<std::ptrdiff_t>(at) + 1, ids.end()));
        reader.CloseTable();
    }
}

// This handle stands on Id 2 when a write of its own is refused before it
// changed anything (a required name left out), after its index pages were
// dropped: by the journal another handle's failed flush left, which the
// write writes out first, or by the refusal itself. The cursor goes on
// from Id 2.
TEST_F(DataFileCursorTest, AWriteRefusedAfterTheIndexPagesWentKeepsTheCursorsPlace) {
    struct DropCase {
        const char* what;
        bool journal;  // another handle's flush fails at the journal's cut, after it inserted Id 5
        bool batch;
        std::vector<std::int32_t> after;
    };
    const std::vector<DropCase> cases = {
        {"journal written out, in a batch", true, true, {3, 4, 5}},
        {"journal written out", true, false, {3, 4, 5}},
        {"the refusal's own drop", false, false, {3, 4}},
    };
    TTableCreateArgs args = MemberTable();
    args.fields[MemberName - 1].required = 1;
    int n = 0;
    for (const DropCase& c : cases) {
        SCOPED_TRACE(c.what);
        testing::TFaultyDiskScope disk;
        TDataFile reader, writer;
        Create(reader, args, ("Dropped" + std::to_string(++n)).c_str());
        for (int id : {1, 2, 3, 4}) Insert(reader, {id, "N", id});
        writer.SetFileName(reader.FileName());
        writer.OpenTable();
        TDataFileCursor cursor(reader);
        std::vector<std::uint8_t> buffer(reader.GetRecordSize());
        cursor.First();
        for (int step = 0; step < 2; ++step) ASSERT_EQ(cursor.GetNextRecord(buffer.data()), status::Ok);
        if (c.journal) {
            disk.plan.Arm(testing::TDiskOp::Write, 2, 1, ".JNL");  // the record written, its cut failing
            EXPECT_EQ(Raised([&] { Insert(writer, {5, "N", 5}); }), status::WriteError);
            disk.plan.Disarm();
            ASSERT_GT(std::filesystem::file_size(dir_ / ("Dropped" + std::to_string(n) + ".JNL")), 0u);
        }
        if (c.batch) reader.BeginWriteBatch();
        EXPECT_EQ(Raised([&] { Insert(reader, {6, std::nullopt, 6}); }), status::ValueRequired);
        if (c.batch) reader.EndWriteBatch();
        EXPECT_EQ(cursor.GetCurrentRecord(buffer.data(), false), status::Ok);
        EXPECT_EQ(IdOf(reader, buffer.data()), 2);
        std::vector<std::int32_t> rest;
        while (cursor.GetNextRecord(buffer.data()) == status::Ok) rest.push_back(IdOf(reader, buffer.data()));
        EXPECT_EQ(rest, c.after);
    }
}

// An index deleted from an exclusive table: the index the cursor shows stays
// current (a slot lower when one below it went with its definition, the
// primary when it was the one emptied), and the cursor stays on its record.
TEST_F(DataFileCursorTest, DeletingAnIndexKeepsTheIndexShownAndTheCursorsRecord) {
    struct DeleteCase {
        const char* what;
        int shown;
        int deleted;
        bool definition;
        int slot;                       // of the index shown afterwards
        std::array<std::int32_t, 2> beside;  // the Ids before and after Id 3 in its order
    };
    const std::vector<DeleteCase> cases = {
        {"one below with its definition", IdxAmount, IdxName, true, IdxAmount - 1, {4, 2}},
        {"the entries of one below", IdxAmount, IdxName, false, IdxAmount, {4, 2}},
        {"one above", IdxName, IdxAmount, true, IdxName, {4, 5}},
        {"the one shown", IdxAmount, IdxAmount, true, idx::PrimarySlot, {2, 4}},
        {"the entries of the one shown", IdxName, IdxName, false, idx::PrimarySlot, {2, 4}},
    };
    int n = 0;
    for (const DeleteCase& c : cases) {
        SCOPED_TRACE(c.what);
        TDataFile table;
        Create(table, MemberTable(), ("Indexes" + std::to_string(++n)).c_str());
        // By name 2 4 3 5 1, by amount 5 4 3 2 1.
        const std::array<const char*, 5> names = {"Eom", "Ahn", "Cho", "Bae", "Dan"};
        for (int id = 1; id <= 5; ++id) Insert(table, {id, names[static_cast<std::size_t>(id - 1)], 10 * (6 - id)});
        table.CloseTable();
        table.SetExclusive(true);
        table.OpenTable();
        TDataFileCursor cursor(table);
        cursor.SwitchToIndexNumber(c.shown);
        const std::string shownName = cursor.GetCurrentIndexName();
        std::vector<std::uint8_t> buffer(table.GetRecordSize());
        cursor.First();
        do ASSERT_EQ(cursor.GetNextRecord(buffer.data()), status::Ok);
        while (IdOf(table, buffer.data()) != 3);
        table.DeleteIndexByNumber(c.deleted, c.definition);
        EXPECT_EQ(cursor.GetCurrentIndexNumber(), c.slot);
        if (c.slot != idx::PrimarySlot) {
            EXPECT_EQ(cursor.GetCurrentIndexName(), shownName);
        }
        ASSERT_EQ(cursor.GetCurrentRecord(buffer.data(), false), status::Ok);
        EXPECT_EQ(IdOf(table, buffer.data()), 3);
        ASSERT_EQ(cursor.GetNextRecord(buffer.data()), status::Ok);
        EXPECT_EQ(IdOf(table, buffer.data()), c.beside[1]);
        ASSERT_EQ(cursor.GetPriorRecord(buffer.data()), status::Ok);
        ASSERT_EQ(cursor.GetPriorRecord(buffer.data()), status::Ok);
        EXPECT_EQ(IdOf(table, buffer.data()), c.beside[0]);
        table.CloseTable();
    }
}

// A filter activated straight after an open, before any move: the current
// record is the first one it shows, however the index orders them.
TEST_F(DataFileCursorTest, AFilterActivatedStraightAfterAnOpenShowsItsFirstRecord) {
    struct OrderCase {
        const char* what;
        int index;
        bool descending;
        std::vector<std::int32_t> shown;
    };
    const std::vector<OrderCase> cases = {{"primary index", idx::PrimarySlot, false, {2, 4}},
                                          {"descending index", IdxAmount, true, {4, 2}},
                                          {"no index", idx::NoIndex, false, {2, 4}}};
    int n = 0;
    for (const OrderCase& c : cases) {
        SCOPED_TRACE(c.what);
        TTableCreateArgs args = MemberTable();
        args.indexes[IdxAmount].descending = c.descending ? 1 : 0;
        args.indexes[IdxAmount].fieldDescending[0] = c.descending ? 1 : 0;
        TDataFile table;
        Create(table, args, ("Shown" + std::to_string(++n)).c_str());
        for (int id = 1; id <= 5; ++id) Insert(table, {id, "N", id});
        table.CloseTable();
        table.OpenTable();
        TDataFileCursor cursor(table);
        cursor.SwitchToIndexNumber(c.index);
        TFilterDefinition even;
        even.callback = [&](void*, const std::uint8_t* record, std::uint32_t) { return IdOf(table, record) % 2 == 0; };
        TFilter* handle = nullptr;
        ASSERT_EQ(cursor.AddFilter(even, handle), status::Ok);
        ASSERT_EQ(cursor.ActivateFilter(handle), status::Ok);
        std::vector<std::uint8_t> buffer(table.GetRecordSize());
        ASSERT_EQ(cursor.GetCurrentRecord(buffer.data(), false), status::Ok);
        EXPECT_EQ(IdOf(table, buffer.data()), c.shown[0]);
        ASSERT_EQ(cursor.GetNextRecord(buffer.data()), status::Ok);
        EXPECT_EQ(IdOf(table, buffer.data()), c.shown[1]);
        table.CloseTable();
    }
}

// A write refused by a duplicate key, found after the new record's keys were
// built on every index, leaves this handle where it stood (Id 3) on the index
// it shows: its record is current and the next move goes on to its
// neighbour, on a shared and on an exclusive table.
TEST_F(DataFileCursorTest, AWriteRefusedByADuplicateKeepsTheCursorsPlace) {
    struct RefusedWrite {
        const char* what;
        bool modify;  // the current record (Id 3) changed, else a new one inserted
        Member record;
    };
    const std::vector<RefusedWrite> writes = {{"insert, primary", false, {1, "New", 99}},
                                              {"insert, unique name", false, {9, "N1", 99}},
                                              {"modify, primary", true, {5, "N3", 30}},
                                              {"modify, unique name", true, {3, "N2", 30}}};
    struct Shown {
        const char* what;
        int index;
        bool exclusive;
        std::int32_t next;  // after Id 3
    };
    // Amounts fall as Ids rise: the amount index shows them backwards.
    const std::vector<Shown> shown = {{"primary, shared", idx::PrimarySlot, false, 4},
                                      {"amount, shared", IdxAmount, false, 2},
                                      {"primary, exclusive", idx::PrimarySlot, true, 4},
                                      {"amount, exclusive", IdxAmount, true, 2}};
    TTableCreateArgs args = MemberTable();
    args.indexes[IdxName].unique = 1;
    int n = 0;
    for (const RefusedWrite& w : writes) {
        for (const Shown& s : shown) {
            SCOPED_TRACE(::testing::Message() << w.what << " / " << s.what);
            TDataFile table;
            Create(table, args, ("Refused" + std::to_string(++n)).c_str());
            for (int id = 1; id <= 5; ++id) Insert(table, {id, "N" + std::to_string(id), 10 * (6 - id)});
            table.CloseTable();
            table.SetExclusive(s.exclusive);
            table.OpenTable();
            TDataFileCursor cursor(table);
            cursor.SwitchToIndexNumber(s.index);
            std::vector<std::uint8_t> buffer(table.GetRecordSize());
            cursor.First();
            while (cursor.GetNextRecord(buffer.data()) == status::Ok && IdOf(table, buffer.data()) != 3) {
            }
            ASSERT_EQ(cursor.GetCurrentRecord(buffer.data(), w.modify), status::Ok);
            const auto record = MemberRecord(table, w.record);
            EXPECT_EQ(Raised([&] {
                          if (w.modify) table.ModifyRecord(record.data(), true, true);
                          else table.InsertRecord(record.data());
                      }),
                      status::DuplicateKey);
            ASSERT_EQ(cursor.GetCurrentRecord(buffer.data(), false), status::Ok);
            EXPECT_EQ(IdOf(table, buffer.data()), 3);
            ASSERT_EQ(cursor.GetNextRecord(buffer.data()), status::Ok);
            EXPECT_EQ(IdOf(table, buffer.data()), s.next);
            ASSERT_EQ(cursor.GetPriorRecord(buffer.data()), status::Ok);
            EXPECT_EQ(IdOf(table, buffer.data()), 3);
            table.CloseTable();
        }
    }
}

// A delete leaves the record after the deleted one current (the one before
// it when it was the last shown, none when it was the only one), in the
// order, filter and range shown; the next move goes on from there, on a
// shared table and on an exclusive one (whose steps keep no place to start
// over from: no other process can change it under them).
TEST_F(DataFileCursorTest, ADeleteLeavesTheNextRecordCurrent) {
    struct DeleteCase {
        const char* what;
        int index;
        bool primary;
        bool filter;  // Id 3 hidden
        std::int32_t low, high;  // a range of amounts (Id x 10) when high is not 0
        std::int32_t deleted;
        std::int32_t current;  // 0: none
        std::int32_t next;     // 0: the end
    };
    const std::vector<DeleteCase> cases = {
        {"start", idx::PrimarySlot, true, false, 0, 0, 1, 2, 3},
        {"middle", idx::PrimarySlot, true, false, 0, 0, 3, 4, 5},
        {"end", idx::PrimarySlot, true, false, 0, 0, 6, 5, 0},
        {"middle, descending amounts", IdxAmount, true, false, 0, 0, 3, 2, 1},
        {"end, descending amounts", IdxAmount, true, false, 0, 0, 1, 2, 0},
        {"filter, before a hidden one", idx::PrimarySlot, true, true, 0, 0, 2, 4, 5},
        {"filter, end", idx::PrimarySlot, true, true, 0, 0, 6, 5, 0},
        {"range, start", IdxAmount, true, false, 20, 40, 2, 3, 4},
        {"range, end", IdxAmount, true, false, 20, 40, 4, 3, 0},
        {"range, the only one", IdxAmount, true, false, 30, 30, 3, 0, 0},
        {"physical order, middle", idx::NoIndex, false, false, 0, 0, 3, 4, 5},
        {"physical order, end", idx::NoIndex, false, false, 0, 0, 6, 5, 0},
        {"physical order, filter", idx::NoIndex, false, true, 0, 0, 2, 4, 5},
    };
    int n = 0;
    for (const DeleteCase& c : cases) {
        for (bool exclusive : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (exclusive ? ", exclusive" : ", shared"));
            TTableCreateArgs args = MemberTable(0, c.primary);
            if (c.primary) {
                args.indexes[IdxAmount].descending = c.index == IdxAmount && c.high == 0 ? 1 : 0;
                args.indexes[IdxAmount].fieldDescending[0] = args.indexes[IdxAmount].descending;
            }
            TDataFile table;
            Create(table, args, ("Deleted" + std::to_string(++n)).c_str());
            for (int id = 1; id <= 6; ++id) Insert(table, {id, "N", 10 * id});
            if (exclusive) {
                table.CloseTable();
                table.SetExclusive(true);
                table.OpenTable();
            }
            TDataFileCursor cursor(table);
            cursor.SwitchToIndexNumber(c.index);
            TFilterDefinition shown;
            shown.callback = [&](void*, const std::uint8_t* record, std::uint32_t) { return IdOf(table, record) != 3; };
            TFilter* handle = nullptr;
            if (c.filter) {
                ASSERT_EQ(cursor.AddFilter(shown, handle), status::Ok);
                ASSERT_EQ(cursor.ActivateFilter(handle), status::Ok);
            }
            if (c.high != 0) {
                const auto low = MemberRecord(table, {0, std::nullopt, c.low});
                const auto high = MemberRecord(table, {0, std::nullopt, c.high});
                cursor.SetRange(false, low.data(), 1, high.data(), 1);
            }
            std::vector<std::uint8_t> buffer(table.GetRecordSize());
            cursor.First();
            while (cursor.GetNextRecord(buffer.data()) == status::Ok && IdOf(table, buffer.data()) != c.deleted) {
            }
            ASSERT_EQ(IdOf(table, buffer.data()), c.deleted);
            table.DeleteRecord(true);
            const TStatus current = cursor.GetCurrentRecord(buffer.data(), false);
            EXPECT_EQ(current == status::Ok ? IdOf(table, buffer.data()) : 0, c.current);
            const TStatus next = cursor.GetNextRecord(buffer.data());
            EXPECT_EQ(next == status::Ok ? IdOf(table, buffer.data()) : 0, c.next);
            table.CloseTable();
        }
    }
}

// Table files damaged on disk are refused with a status whatever the open mode.
class DamagedTableFileTest : public CursorTest {
protected:
    std::filesystem::path DataPath() const { return dir_ / "Member.DAT"; }
    // A table of three members, closed.
    void MakeTable() {
        TDataFile table;
        Create(table, MemberTable());
        for (std::int32_t id : {1, 2, 3}) Insert(table, {id, "m", id});
        table.CloseTable();
    }
    // The status of opening the table in the mode and walking it.
    TStatus OpenAndWalk(bool exclusive) {
        TDataFile table;
        table.SetFileName(Name("Member"));
        table.SetExclusive(exclusive);
        return Raised([&] {
            table.OpenTable();
            Forward(table);
        });
    }
};

TEST_F(DamagedTableFileTest, ShortDataFileGivesTheReadStatusInBothModes) {
    MakeTable();
    std::filesystem::resize_file(DataPath(), std::filesystem::file_size(DataPath()) - 1);
    for (bool exclusive : {true, false}) {
        SCOPED_TRACE(exclusive ? "exclusive" : "shared");
        EXPECT_EQ(OpenAndWalk(exclusive), status::ReadError);
    }
}

TEST_F(DamagedTableFileTest, ReplayedHeaderWithRecordSizeZeroIsRefused) {
    MakeTable();
    // A journal left by a killed writer whose header write sets the record size to 0.
    std::vector<std::uint8_t> record(12 + 13 + 2 + 4, 0);
    StoreU32(record.data(), TTableJournal::ByteMagic);
    StoreU32(record.data() + 4, static_cast<std::uint32_t>(record.size()));
    StoreU32(record.data() + 8, 1);
    StoreU32(record.data() + 13, 21);  // the header's record size
    StoreU32(record.data() + 21, 2);
    std::uint32_t hash = 2166136261u;
    for (std::size_t i = 0; i + 4 < record.size(); ++i) hash = (hash ^ record[i]) * 16777619u;
    StoreU32(record.data() + record.size() - 4, hash);
    testing::PutFileBytes(dir_ / "Member.JNL", record);
    EXPECT_EQ(OpenAndWalk(false), status::HeaderError);
    EXPECT_EQ(OpenAndWalk(true), status::HeaderError);
}

}  // namespace
}  // namespace orrisel::engine
