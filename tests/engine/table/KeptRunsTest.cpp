// A read-only handle keeps the runs of slots it read past its record cache:
// its own later reads and the session's next open of the unchanged file take
// them instead of reading the file again. Every change to the files between
// two reads, or during one open, must drop them: each read is compared with
// the same read in a session that kept nothing.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "../../tools/LedgerTable.h"
#include "../BaseScratchDir.h"
#include "../KeptTableSupport.h"
#include "engine/table/KeptSlotRuns.h"

namespace orrisel::engine {
namespace {

namespace fs = std::filesystem;
using testing::TOpenMode;

// About three of a cursor's longest runs of entries: read in several runs,
// all of which fit what a table keeps.
constexpr int Rows = 2500;

constexpr TOpenMode SharedReadOnly{false, true}, ExclusiveReadOnly{true, true}, SharedWritable{false, false};

class KeptRunsTest : public EngineScratchTest<> {
protected:
    void SetUp() override {
        EngineScratchTest::SetUp();
        path_ = Name("Entry");
    }
    // The table made afresh at `path` with `rows` entries of `income`.
    static void Create(const std::string& path, int rows, double income) {
        ledger::CreateEntryTable(path, false, [&](TDataFile& table) {
            for (int recNo = 1; recNo <= rows; ++recNo)
                table.InsertRecord(ledger::Entry(table, recNo, "Offering", income).data());
        });
    }
    static void Delete(const std::string& path) {
        TDataFile table;
        table.SetFileName(path);
        table.DeleteTable();
    }
    // Each of the table's files copied to (or over) the same name under `to`.
    void CopyFiles(const std::string& from, const std::string& to) const {
        for (const char* extension : {".DAT", ".IDX"}) {
            fs::copy_file(from + extension, to + extension, fs::copy_options::overwrite_existing);
        }
    }
    static std::uint32_t ChangeCounter(const std::string& path) {
        TDataFile table;
        testing::OpenIn(table, path, SharedReadOnly);
        const std::uint32_t counter = table.Header().changeCounter;
        table.CloseTable();
        return counter;
    }

    std::string path_;
};

class KeptRunsModeTest : public KeptRunsTest, public ::testing::WithParamInterface<TOpenMode> {};

// Read whole in several runs, closed and read whole again: the second open
// reads fewer runs of the data file (the orders' first records, read alone,
// may lie past a kept run's end) and shows what a fresh session reads.
TEST_P(KeptRunsModeTest, AnUnchangedTableIsReadAgainFromTheKeptRuns) {
    Create(path_, Rows, 1000);
    const testing::TTableRead first = testing::ReadWhole(path_, GetParam());
    ASSERT_GT(first.slotReads, 2u) << "the table should take several runs";
    const testing::TTableRead again = testing::ReadWhole(path_, GetParam());
    EXPECT_LT(again.slotReads, first.slotReads);
    EXPECT_EQ(again.rows, first.rows);
    EXPECT_EQ(again.rows, testing::ReadInFreshSession(path_, GetParam()).rows);
}

// Each change between two opens of this session, made after the kept runs
// were in place: the reopen shows the files as a fresh session reads them.
TEST_P(KeptRunsModeTest, ChangesBetweenTwoOpensAreReadAsTheFilesHoldThem) {
    const std::string copy = Name("Copy");
    struct TChange {
        const char* name;
        std::function<void()> before;  // when the table is made, before its first read
        std::function<void()> change;  // between the two reads
    };
    const std::vector<TChange> changes = {
        {"every row changed in place by another session", {},
         [&] {
             testing::InFreshSession([&] {
                 TDataFile table;
                 testing::OpenIn(table, path_, SharedWritable);
                 ledger::SetEveryIncome(table, 7);
             });
         }},
        {"every row changed in place by another handle of this session", {},
         [&] {
             TDataFile table;
             testing::OpenIn(table, path_, SharedWritable);
             ledger::SetEveryIncome(table, 7);
         }},
        // Made by the same steps, the other table's change counter is this
        // one's: only the stamp tells the files apart.
        {"replaced by another table's files with the same change counter",
         [&] { Create(copy, Rows, 5); },
         [&] {
             ASSERT_EQ(ChangeCounter(copy), ChangeCounter(path_));
             for (const char* extension : {".DAT", ".IDX"}) fs::rename(copy + extension, path_ + extension);
         }},
        {"an older copy with fewer rows restored over the files",
         [&] {
             CopyFiles(path_, copy);
             TDataFile table;
             testing::OpenIn(table, path_, SharedWritable);
             for (int recNo = Rows + 1; recNo <= Rows + 300; ++recNo)
                 table.InsertRecord(ledger::Entry(table, recNo, "Offering", 3).data());
         },
         [&] { CopyFiles(copy, path_); }},
        {"deleted and made again with other rows", {},
         [&] {
             Delete(path_);
             Create(path_, Rows - 100, 9);
         }},
    };
    for (const TChange& c : changes) {
        SCOPED_TRACE(c.name);
        Create(path_, Rows, 1000);
        if (c.before) c.before();
        const testing::TTableRead before = testing::ReadWhole(path_, GetParam());
        ASSERT_LT(testing::ReadWhole(path_, GetParam()).slotReads, before.slotReads) << "the kept runs should be in place";
        c.change();
        const testing::TTableRead after = testing::ReadWhole(path_, GetParam());
        EXPECT_NE(after.rows, before.rows);
        EXPECT_EQ(after.rows, testing::ReadInFreshSession(path_, GetParam()).rows);
        Delete(path_);
        GetEngineSession().KeptTables().Clear();
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, KeptRunsModeTest, ::testing::Values(SharedReadOnly, ExclusiveReadOnly),
                         [](const auto& info) { return info.param.exclusive ? "Exclusive" : "Shared"; });

// Another session's change while the table is open here, after a read that
// kept its runs: the next read's frame finds it, and reads the rows anew.
TEST_F(KeptRunsTest, AChangeWhileOpenIsReadByTheNextFrame) {
    Create(path_, Rows, 1000);
    TDataFile open;
    testing::OpenIn(open, path_, SharedReadOnly);
    const testing::TTableRead before = testing::ReadWhole(open);
    ASSERT_GT(before.slotReads, 2u);
    testing::InFreshSession([&] {
        TDataFile table;
        testing::OpenIn(table, path_, SharedWritable);
        ledger::SetEveryIncome(table, 7);
    });
    const testing::TTableRead during = testing::ReadWhole(open);
    EXPECT_NE(during.rows, before.rows);
    EXPECT_EQ(during.rows, testing::ReadInFreshSession(path_, SharedReadOnly).rows);
    open.CloseTable();
    EXPECT_EQ(testing::ReadWhole(path_, SharedReadOnly).rows, during.rows);
}

// The runs held stay within the budget however many are read, the runs
// used last staying; a run held by a reader outlives its push out.
TEST(KeptSlotRuns, StayWithinTheBudgetKeepingTheRunsUsedLast) {
    constexpr std::size_t RunBytes = TKeptSlotRuns::Budget / 4;
    constexpr std::uint32_t Slots = 100;
    TKeptSlotRuns runs;
    std::shared_ptr<const std::uint8_t[]> held;
    for (std::uint32_t n = 0; n < 10; ++n) {
        const TKeptSlotRuns::TBuffer buffer = runs.Room(RunBytes);
        ASSERT_TRUE(buffer.bytes);
        buffer.bytes[0] = static_cast<std::uint8_t>(n);
        runs.Add(1 + n * Slots, Slots, buffer);
        if (n == 0) held = buffer.bytes;
        // The first run used again each time: it stays while the others go.
        ASSERT_NE(runs.Find(1, Slots), nullptr);
        EXPECT_LE(runs.Bytes(), TKeptSlotRuns::Budget);
    }
    EXPECT_EQ(runs.Find(1 + 2 * Slots, Slots), nullptr) << "an early run pushed out";
    const TKeptSlotRuns::TRun* last = runs.Find(1 + 9 * Slots + 10, Slots - 10);
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->bytes[0], 9);
    EXPECT_EQ(runs.Find(1 + 9 * Slots + 10, Slots), nullptr) << "past the run's end";
    EXPECT_EQ(held[0], 0);
    EXPECT_FALSE(runs.Room(TKeptSlotRuns::Budget + 1).bytes);
    runs.Clear();
    EXPECT_EQ(runs.Find(1, Slots), nullptr);
    EXPECT_EQ(runs.Bytes(), 0u);
}

}  // namespace
}  // namespace orrisel::engine
