#include <gtest/gtest.h>

#include <filesystem>

#include "../CursorTestSupport.h"
#include "../DataFileTestSupport.h"
#include "engine/table/TableJournal.h"

namespace orrisel::engine {
namespace {

using namespace testing;

class DataFileCursorTest : public CursorTest {};

TEST_F(DataFileCursorTest, EmptyTableAnswersEndsWithBlankBuffers) {
    TDataFile table;
    Create(table, MemberTable());
    std::vector<std::uint8_t> buffer(table.GetRecordSize(), 0xAB), blank(table.GetRecordSize());
    table.Fields().InitRecord(blank.data());
    table.Cursor().First();
    EXPECT_EQ(table.Cursor().GetNextRecord(buffer.data()), status::Eof);
    EXPECT_EQ(buffer, blank);
    std::fill(buffer.begin(), buffer.end(), 0xAB);
    table.Cursor().Last();
    EXPECT_EQ(table.Cursor().GetPriorRecord(buffer.data()), status::Bof);
    EXPECT_EQ(buffer, blank);
    EXPECT_EQ(table.Cursor().GetRecordCount(), 0);
    EXPECT_EQ(table.Cursor().GetRecNo(), 0);
    EXPECT_EQ(table.Cursor().GetCurrentRecord(nullptr, false), status::Bof);
}

TEST_F(DataFileCursorTest, OneRecordIsReachedFromBothEndsAndTheEndsAnswerTheirCodes) {
    TDataFile table;
    Create(table, MemberTable());
    Insert(table, {7, "Kim", 1});
    std::vector<std::uint8_t> buffer(table.GetRecordSize());
    DataFileCursorTest::Forward(table);  // leaves the cursor at the end
    EXPECT_EQ(table.Cursor().GetCurrentRecord(buffer.data(), false), status::Eof);
    EXPECT_EQ(table.Cursor().GetPriorRecord(buffer.data()), status::Ok);
    EXPECT_EQ(IdOf(table, buffer.data()), 7);
    EXPECT_EQ(table.Cursor().GetCurrentRecord(buffer.data(), true), status::Ok);
    EXPECT_EQ(IdOf(table, buffer.data()), 7);
    EXPECT_EQ(table.Cursor().GetPriorRecord(buffer.data()), status::Bof);
    EXPECT_EQ(table.Cursor().GetNextRecord(buffer.data()), status::Ok);
    EXPECT_EQ(IdOf(table, buffer.data()), 7);
    EXPECT_EQ(table.Cursor().GetNextRecord(nullptr), status::Eof);
}

TEST_F(DataFileCursorTest, DeletedRecordsAreNeverVisitedWithOrWithoutPrimaryIndex) {
    for (bool primary : {true, false}) {
        SCOPED_TRACE(primary);
        TDataFile table;
        Create(table, MemberTable(0, primary), primary ? "WithKey" : "Heap");
        for (int id : {5, 1, 4, 2, 3}) Insert(table, {id, "N" + std::to_string(id), id});
        EXPECT_FALSE(table.Cursor().FindKey(true, nullptr, 0, false, 0, nullptr));  // nothing to search
        for (int id : {4, 2}) {
            std::vector<std::uint8_t> buffer(table.GetRecordSize());
            table.Cursor().First();
            while (table.Cursor().GetNextRecord(buffer.data()) == status::Ok && IdOf(table, buffer.data()) != id) {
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
        Create(table, MemberTable(0, primary), primary ? "WithKey" : "Heap");
        for (int id = 1; id <= 6; ++id) Insert(table, {id, "N", id});
        EXPECT_EQ(table.Cursor().GetBookmarkSize(), primary ? table.IndexFile().CurrentKeySize() : 4u);
        std::vector<std::uint8_t> buffer(table.GetRecordSize());
        table.Cursor().First();
        for (int i = 0; i < 3; ++i) EXPECT_EQ(table.Cursor().GetNextRecord(buffer.data()), status::Ok);
        const std::vector<std::uint8_t> third = table.Cursor().GetBookmark();
        EXPECT_EQ(table.Cursor().GetNextRecord(buffer.data()), status::Ok);
        const std::vector<std::uint8_t> fourth = table.Cursor().GetBookmark();
        EXPECT_EQ(table.Cursor().CompareBookmarks(third, fourth), -1);
        EXPECT_EQ(table.Cursor().CompareBookmarks(fourth, third), 1);
        EXPECT_EQ(table.Cursor().CompareBookmarks(third, third), 0);
        table.Cursor().Last();
        table.Cursor().GotoBookmark(third, true);
        EXPECT_EQ(table.Cursor().GetCurrentRecord(buffer.data(), false), status::Ok);
        EXPECT_EQ(IdOf(table, buffer.data()), 3);
        EXPECT_EQ(table.Cursor().GetNextRecord(buffer.data()), status::Ok);
        EXPECT_EQ(IdOf(table, buffer.data()), 4);
        EXPECT_EQ(Raised([&] { table.Cursor().GotoBookmark(std::span(third).first(2), true); }), status::BadHandle);
    }
}

TEST_F(DataFileCursorTest, IndexSwitchOrdersByTheNewIndexAndKeepsTheCurrentRecord) {
    TDataFile table;
    Create(table, MemberTable());
    Insert(table, {1, "Park", 30});
    Insert(table, {2, "Choi", 10});
    Insert(table, {3, "Lee", 20});
    table.Cursor().SwitchToIndex("amount");
    EXPECT_EQ(table.Cursor().GetCurrentIndexNumber(), IdxAmount);
    EXPECT_EQ(Forward(table), (std::vector<std::int32_t>{2, 3, 1}));
    table.Cursor().SwitchToIndexNumber(IdxName);
    EXPECT_EQ(Forward(table), (std::vector<std::int32_t>{2, 3, 1}));

    // The current record stays current across a switch.
    std::vector<std::uint8_t> buffer(table.GetRecordSize());
    table.Cursor().First();
    EXPECT_EQ(table.Cursor().GetNextRecord(buffer.data()), status::Ok);
    EXPECT_EQ(table.Cursor().GetNextRecord(buffer.data()), status::Ok);  // Lee
    table.Cursor().SwitchToIndex("");
    EXPECT_EQ(table.Cursor().GetCurrentIndexNumber(), 0);
    EXPECT_EQ(table.Cursor().GetCurrentRecord(buffer.data(), false), status::Ok);
    EXPECT_EQ(IdOf(table, buffer.data()), 3);
    EXPECT_EQ(table.Cursor().GetNextRecord(buffer.data()), status::Eof);

    EXPECT_EQ(Raised([&] { table.Cursor().SwitchToIndexNumber(9); }), status::UnknownIndex);
    EXPECT_EQ(Raised([&] { table.Cursor().SwitchToIndex("NOSUCH"); }), status::UnknownIndex);
    EXPECT_EQ(table.Cursor().GetCurrentIndexNumber(), 0);
}

TEST_F(DataFileCursorTest, SwitchingToTheCurrentIndexDoesNothing) {
    TDataFile table;
    Create(table, MemberTable(), "Member", true);
    Insert(table, {1, "Kim", 1});
    Forward(table);
    table.Cursor().SwitchToIndexNumber(0);  // would reposition on the first record
    EXPECT_EQ(table.Cursor().GetCurrentRecord(nullptr, false), status::Eof);
    table.Cursor().SwitchToIndexNumber(IdxName);
    EXPECT_EQ(table.Cursor().GetCurrentRecord(nullptr, false), status::Ok);
}

TEST_F(DataFileCursorTest, PrefixSearchFindsTheFirstNameWithTheLettersOrStopsOnTheNext) {
    TDataFile table;
    Create(table, MemberTable());
    int id = 0;
    for (const char* name : {"Park", "Kimberly", "Lee", "Kimball", "Choi"}) Insert(table, {++id, name, id});
    table.Cursor().SwitchToIndexNumber(IdxName);
    std::vector<std::uint8_t> out(table.GetRecordSize());
    auto search = [&](const char* name, int partial) {
        const auto record = MemberRecord(table, {0, std::string(name), 0});
        return table.Cursor().FindKey(false, record.data(), 0, true, partial, out.data());
    };
    EXPECT_TRUE(search("Kim", 3));
    EXPECT_EQ(IdOf(table, out.data()), 4);  // Kimball before Kimberly
    EXPECT_FALSE(search("Kin", 3));
    EXPECT_EQ(IdOf(table, out.data()), 3);  // Lee follows
    EXPECT_FALSE(search("Zed", 3));
    EXPECT_EQ(IdOf(table, out.data()), 1);  // past the end: the last entry
    // A whole-field search on a non-unique index leaves the identity out.
    EXPECT_TRUE(table.Cursor().FindMatchingRecord(MemberRecord(table, {0, std::string("Lee"), 0}).data(), out.data()));
    EXPECT_EQ(IdOf(table, out.data()), 3);

    table.Cursor().SwitchToIndexNumber(0);
    const auto key = MemberRecord(table, {3, std::nullopt, std::nullopt});
    EXPECT_TRUE(table.Cursor().FindKey(false, key.data(), 0, false, 0, out.data()));
    EXPECT_EQ(IdOf(table, out.data()), 3);
    const auto missing = MemberRecord(table, {9, std::nullopt, std::nullopt});
    EXPECT_FALSE(table.Cursor().FindKey(false, missing.data(), 0, false, 0, nullptr));
}

TEST_F(DataFileCursorTest, LoneLookupsReadOneRecordAndWalksReadAhead) {
    TDataFile table;
    Create(table, MemberTable());
    for (int id = 1; id <= 60; ++id) Insert(table, {id, "N", id});
    table.CloseTable();
    table.OpenTable();
    const auto key = MemberRecord(table, {30, std::nullopt, std::nullopt});
    ASSERT_TRUE(table.Cursor().FindKey(false, key.data(), 0, false, 0, nullptr));
    EXPECT_EQ(table.RecordCache().Size(), 1u);
    table.Cursor().SetRecNo(10);
    table.Cursor().GotoBookmark(table.Cursor().GetBookmark(), true);
    EXPECT_EQ(table.RecordCache().Size(), 2u);
    ASSERT_EQ(table.Cursor().GetNextRecord(nullptr), status::Ok);
    EXPECT_GT(table.RecordCache().Size(), 3u);
}

TEST_F(DataFileCursorTest, RangesLimitNavigationAndCountsUntilCancelled) {
    TDataFile table;
    Create(table, MemberTable());
    for (int id = 1; id <= 9; ++id) Insert(table, {id, "N", id * 10});
    table.Cursor().SwitchToIndexNumber(IdxAmount);
    const auto from = MemberRecord(table, {0, std::nullopt, 40});
    const auto to = MemberRecord(table, {0, std::nullopt, 60});
    table.Cursor().SetRange(false, from.data(), 1, nullptr, 0);
    EXPECT_TRUE(table.Cursor().IsRangeActive());
    EXPECT_EQ(Forward(table), (std::vector<std::int32_t>{4, 5, 6, 7, 8, 9}));
    table.Cursor().SetRange(false, from.data(), 1, to.data(), 1);
    EXPECT_EQ(Forward(table), (std::vector<std::int32_t>{4, 5, 6}));
    EXPECT_EQ(Backward(table), (std::vector<std::int32_t>{6, 5, 4}));
    EXPECT_EQ(table.Cursor().GetRecordCount(), 3);
    table.Cursor().CancelRange();
    EXPECT_FALSE(table.Cursor().IsRangeActive());
    EXPECT_EQ(table.Cursor().GetRecordCount(), 9);
}

// A master-detail table writes its lines inside the range it shows.
TEST_F(DataFileCursorTest, WritesInsideAnActiveRangeAreCountedAndReached) {
    TDataFile table;
    Create(table, MemberTable());
    Insert(table, {1, "N", 10});
    table.Cursor().SwitchToIndexNumber(IdxAmount);
    const auto key = MemberRecord(table, {0, std::nullopt, 40});
    table.Cursor().SetRange(false, key.data(), 1, key.data(), 1);
    EXPECT_EQ(table.Cursor().GetRecordCount(), 0);
    Insert(table, {2, "N", 40});
    Insert(table, {3, "N", 40});
    Insert(table, {4, "N", 50});
    EXPECT_EQ(table.Cursor().GetRecordCount(), 2);
    EXPECT_EQ(Forward(table), (std::vector<std::int32_t>{2, 3}));
    table.Cursor().First();
    ASSERT_EQ(table.Cursor().GetNextRecord(nullptr), status::Ok);
    table.DeleteRecord(true);
    EXPECT_EQ(table.Cursor().GetRecordCount(), 1);
    EXPECT_EQ(Forward(table), (std::vector<std::int32_t>{3}));
}

TEST_F(DataFileCursorTest, RecordNumbersAndSetToCursor) {
    TDataFile table, other;
    Create(table, MemberTable());
    for (int id = 1; id <= 5; ++id) Insert(table, {id, "N" + std::to_string(6 - id), id});
    table.Cursor().SetRecNo(4);
    std::vector<std::uint8_t> buffer(table.GetRecordSize());
    EXPECT_EQ(table.Cursor().GetCurrentRecord(buffer.data(), false), status::Ok);
    EXPECT_EQ(IdOf(table, buffer.data()), 4);
    EXPECT_EQ(table.Cursor().GetRecNo(), 4);

    other.SetFileName(table.FileName());
    other.OpenTable();
    other.Cursor().SwitchToIndexNumber(IdxName);
    EXPECT_EQ(other.Cursor().SetToCursor(table), status::Ok);
    EXPECT_EQ(other.Cursor().GetCurrentRecord(buffer.data(), false), status::Ok);
    EXPECT_EQ(IdOf(table, buffer.data()), 4);
    EXPECT_EQ(other.Cursor().GetRecNo(), 2);  // N2 after N1
    table.DeleteRecord(true);
    table.Cursor().SetRecNo(4);
    EXPECT_EQ(other.Cursor().GetCurrentRecord(buffer.data(), false), status::Ok);
    table.Cursor().First();
    EXPECT_EQ(other.Cursor().SetToCursor(table), status::RecordNotFound);
}

TEST_F(DataFileCursorTest, ReadingWithALockHeldElsewhereFailsWithTheLockStatus) {
    TDataFile first, second;
    Create(first, MemberTable());
    Insert(first, {1, "Kim", 1});
    second.SetFileName(first.FileName());
    second.SetLockRetryCount(1);
    second.OpenTable();
    first.Cursor().SetRecNo(1);
    second.Cursor().SetRecNo(1);
    ASSERT_EQ(first.Cursor().GetCurrentRecord(nullptr, true), status::Ok);
    EXPECT_EQ(Raised([&] { (void)second.Cursor().GetCurrentRecord(nullptr, true); }), status::RecordLocked);
    EXPECT_EQ(second.Cursor().GetCurrentRecord(nullptr, false), status::Ok);
}

TEST_F(DataFileCursorTest, AnotherHandleInsertingBetweenCallsIsSeenOnTheNextMove) {
    TDataFile reader, writer;
    Create(reader, MemberTable(), "Member", true);
    for (int id : {10, 30, 50}) Insert(reader, {id, "N", id});
    writer.SetFileName(reader.FileName());
    writer.OpenTable();
    std::vector<std::uint8_t> buffer(reader.GetRecordSize());
    reader.Cursor().First();
    ASSERT_EQ(reader.Cursor().GetNextRecord(buffer.data()), status::Ok);
    EXPECT_EQ(IdOf(reader, buffer.data()), 10);
    Insert(writer, {20, "N", 20});
    Insert(writer, {60, "N", 60});
    std::vector<std::int32_t> rest;
    while (reader.Cursor().GetNextRecord(buffer.data()) == status::Ok) rest.push_back(IdOf(reader, buffer.data()));
    EXPECT_EQ(rest, (std::vector<std::int32_t>{20, 30, 50, 60}));
    EXPECT_EQ(reader.Cursor().GetRecordCount(), 5);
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
