// A table closed and opened again in the same session takes the records its
// close had read (the cursor's run of slots, the record cache's clean
// records) only while its data file holds the same bytes. Rows changed in
// place leave the index as it was: only the data file's change counter and
// stamp tell the reopen that the records it kept are old.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "../../tools/LedgerTable.h"
#include "../BaseScratchDir.h"
#include "../FaultyDiskIo.h"
#include "../KeptTableSupport.h"
#include "engine/base/DbEngineError.h"
#include "engine/sql/DataQuery.h"

namespace orrisel::engine {
namespace {

using testing::TOpenMode;

// A week's rows: few enough that the smallest budget keeps them all.
constexpr int Rows = 50;

constexpr TOpenMode SharedReadOnly{false, true}, SharedWritable{false, false}, Exclusive{true, false};

struct ModeCase {
    const char* name;
    TOpenMode mode;
};
const auto CaseName = [](const auto& info) { return std::string(info.param.name); };

class KeptReadsTest : public EngineScratchTest<> {
protected:
    void SetUp() override {
        EngineScratchTest::SetUp();
        path_ = Name("Entry");
        Create();
    }
    void Create() {
        ledger::CreateEntryTable(path_, false, [](TDataFile& table) {
            for (int recNo = 1; recNo <= Rows; ++recNo) table.InsertRecord(ledger::Entry(table, recNo).data());
        });
        GetEngineSession().KeptTables().Clear();  // what the creating close kept
    }
    void SetIncomes(TOpenMode mode, double income) {
        TDataFile table;
        testing::OpenIn(table, path_, mode);
        ledger::SetEveryIncome(table, income);
        table.CloseTable();
    }

    std::string path_;
};

class KeptReadsModeTest : public KeptReadsTest, public ::testing::WithParamInterface<ModeCase> {};

// Read whole, closed and read whole again: the second open reads no slot of
// the data file and shows the same rows as a session that kept nothing.
TEST_P(KeptReadsModeTest, AnUnchangedTableIsReadAgainWithoutItsDataFile) {
    const TOpenMode mode = GetParam().mode;
    const testing::TTableRead first = testing::ReadWhole(path_, mode);
    ASSERT_GT(first.slotReads, 0u);
    const testing::TTableRead again = testing::ReadWhole(path_, mode);
    EXPECT_EQ(again.slotReads, 0u);
    EXPECT_EQ(again.rows, first.rows);
    EXPECT_EQ(again.rows, testing::ReadInFreshSession(path_, mode).rows);
}

// Rows changed in place between the close and the reopen, by each kind of
// writer; and, for a shared table, while it is still open here after its
// last read (what that close keeps was read before the change).
struct ChangeCase {
    const char* name;
    std::function<void(KeptReadsTest&, const std::string& path)> change;
};

const std::vector<ChangeCase>& InPlaceChanges() {
    static const std::vector<ChangeCase> changes = {
        {"AnotherHandleOfThisSession",
         [](KeptReadsTest&, const std::string& path) {
             TDataFile table;
             testing::OpenIn(table, path, SharedWritable);
             ledger::SetEveryIncome(table, 7);
         }},
        {"AnotherSession",
         [](KeptReadsTest&, const std::string& path) {
             testing::InFreshSession([&] {
                 TDataFile table;
                 testing::OpenIn(table, path, SharedWritable);
                 ledger::SetEveryIncome(table, 7);
             });
         }},
        {"AStatementOfThisSession",
         [](KeptReadsTest&, const std::string& path) {
             TDataQuery query;
             query.SetDatabaseDirectory(std::filesystem::path(path).parent_path().string());
             ASSERT_EQ(query.Prepare("Update Entry Set Income = 7"), status::Ok);
             TDataFile* result = nullptr;
             ASSERT_EQ(query.Execute(result), status::Ok);
             EXPECT_EQ(query.RowsAffected(), static_cast<std::uint32_t>(Rows));
         }},
    };
    return changes;
}

TEST_P(KeptReadsModeTest, RowsChangedInPlaceAreReadAsTheFileHoldsThem) {
    const TOpenMode mode = GetParam().mode;
    for (const ChangeCase& c : InPlaceChanges()) {
        for (const bool whileOpen : {false, true}) {
            if (whileOpen && mode.exclusive) continue;  // no other handle writes then
            SCOPED_TRACE(std::string(c.name) + (whileOpen ? ", while open here" : ""));
            SetIncomes(SharedWritable, 1000);
            const testing::TTableRead before = testing::ReadWhole(path_, mode);
            TDataFile open;
            if (whileOpen) {
                testing::OpenIn(open, path_, mode);
                ASSERT_EQ(testing::ReadWhole(open).rows, before.rows);
                ASSERT_EQ(open.SlotReads(), 0u) << "the rows the close before kept";
            }
            ASSERT_EQ(GetEngineSession().KeptTables().Count(), whileOpen ? 0u : 1u);
            c.change(*this, path_);
            if (whileOpen) open.CloseTable();
            // A writer of this session in the same mode may have taken what
            // was kept and kept its index's state after the change (its
            // records it does not keep).
            const testing::TTableRead after = testing::ReadWhole(path_, mode);
            EXPECT_NE(after.rows, before.rows);
            EXPECT_EQ(after.rows, testing::ReadInFreshSession(path_, mode).rows);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, KeptReadsModeTest,
                         ::testing::Values(ModeCase{"SharedReadOnly", SharedReadOnly},
                                           ModeCase{"SharedWritable", SharedWritable},
                                           ModeCase{"Exclusive", Exclusive}),
                         CaseName);

// A handle that wrote keeps none of its cached records, whatever it read
// before (its cache holds mostly what it wrote): the reopen reads the data
// file and shows what the file holds. A handle that only read still keeps
// its records for the open after.
TEST_F(KeptReadsTest, AHandleThatWroteKeepsNoRecords) {
    const std::vector<std::pair<const char*, std::function<void(TDataFile&)>>> writes = {
        {"every row changed", [](TDataFile& table) { ledger::SetEveryIncome(table, 7); }},
        {"one row added after a whole read",
         [](TDataFile& table) {
             (void)testing::ReadWhole(table);
             table.InsertRecord(ledger::Entry(table, Rows + 1, "Offering", 9).data());
         }},
    };
    for (const TOpenMode mode : {SharedWritable, Exclusive}) {
        for (const auto& [what, write] : writes) {
            SCOPED_TRACE(std::string(what) + (mode.exclusive ? ", exclusive" : ", shared"));
            TDataFile gone;
            gone.SetFileName(path_);
            gone.DeleteTable();
            Create();
            {
                TDataFile table;
                testing::OpenIn(table, path_, mode);
                write(table);
                table.CloseTable();
            }
            const testing::TTableRead after = testing::ReadWhole(path_, mode);
            EXPECT_GT(after.slotReads, 0u) << "records kept by the handle that wrote";
            EXPECT_EQ(after.rows, testing::ReadInFreshSession(path_, mode).rows);
            const testing::TTableRead again = testing::ReadWhole(path_, mode);
            EXPECT_EQ(again.slotReads, 0u) << "the reading handle's records";
            EXPECT_EQ(again.rows, after.rows);
        }
    }
}

// A write of this session that fails: what its handle's close keeps, and
// the reopen, show the files as a fresh session reads them, whether the
// change reached them or not.
TEST_F(KeptReadsTest, AFailedWriteLeavesNoRecordTheFileDoesNotHold) {
    for (const TOpenMode mode : {SharedWritable, Exclusive}) {
        // A shared write puts the row, then the header that counts it; an
        // exclusive flush writes the data file once.
        for (long failing = 1; failing <= (mode.exclusive ? 1 : 2); ++failing) {
            SCOPED_TRACE(std::string(mode.exclusive ? "exclusive" : "shared") + ", write " + std::to_string(failing));
            SetIncomes(SharedWritable, 1000);
            (void)testing::ReadWhole(path_, mode);
            {
                testing::TFaultyDiskScope disk;
                TDataFile table;
                testing::OpenIn(table, path_, mode);
                disk.plan.Arm(testing::TDiskOp::Write, failing, 1, ".DAT");
                TStatus status = status::Ok;
                try {
                    ledger::SetEveryIncome(table, 7);
                    table.FlushBuffers(false, false, false);
                } catch (const EDbEngineError& e) {
                    status = e.ErrorCode();
                }
                EXPECT_EQ(status, status::WriteError);
                disk.plan.Disarm();
                try {
                    table.CloseTable();
                } catch (const EDbEngineError&) {
                    // Told; the close's own keep is what is checked below.
                }
            }
            const testing::TTableRead after = testing::ReadWhole(path_, mode);
            EXPECT_EQ(after.rows, testing::ReadInFreshSession(path_, mode).rows);
            EXPECT_EQ(testing::ReadWhole(path_, mode).rows, after.rows);
        }
    }
}

// The table emptied and filled again with the same rows but for their
// Income, or restructured: the reopen reads the rows the files hold.
TEST_F(KeptReadsTest, AnEmptiedOrRestructuredTableIsReadAgain) {
    const std::vector<std::pair<const char*, std::function<void()>>> changes = {
        {"emptied and filled again through this session",
         [&] {
             TDataFile table;
             testing::OpenIn(table, path_, Exclusive);
             table.EmptyTable();
             for (int recNo = 1; recNo <= Rows; ++recNo)
                 table.InsertRecord(ledger::Entry(table, recNo, "Offering", 3).data());
         }},
        {"emptied and filled again in another session",
         [&] {
             testing::InFreshSession([&] {
                 TDataFile table;
                 testing::OpenIn(table, path_, Exclusive);
                 table.EmptyTable();
                 for (int recNo = 1; recNo <= Rows; ++recNo)
                     table.InsertRecord(ledger::Entry(table, recNo, "Offering", 5).data());
             });
         }},
        {"restructured",
         [&] {
             TDataFile table;
             table.SetFileName(path_);
             ledger::RebuildEntryTable(table);
         }},
    };
    for (const auto& [what, change] : changes) {
        for (const TOpenMode mode : {SharedReadOnly, SharedWritable}) {
            SCOPED_TRACE(std::string(what) + (mode.readOnly ? ", read-only" : ", writable"));
            // Each change starts from the table as first made.
            TDataFile gone;
            gone.SetFileName(path_);
            gone.DeleteTable();
            Create();
            const testing::TTableRead before = testing::ReadWhole(path_, mode);
            change();
            const testing::TTableRead after = testing::ReadWhole(path_, mode);
            EXPECT_NE(after.rows, before.rows);
            EXPECT_EQ(after.rows, testing::ReadInFreshSession(path_, mode).rows);
        }
    }
}

}  // namespace
}  // namespace orrisel::engine
