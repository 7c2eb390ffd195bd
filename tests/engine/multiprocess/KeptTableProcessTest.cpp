// A table closed here, written by another process, then opened here again:
// the open reads what the other process wrote, not what the close kept.
#include <gtest/gtest.h>

#include <string>

#include "../../tools/LedgerTable.h"
#include "../BaseScratchDir.h"
#include "../KeptTableSupport.h"
#include "engine/base/DbEngineError.h"
#include "TableProbeProcess.h"

namespace orrisel::engine {
namespace {

class KeptTableProcessTest : public EngineScratchTest<> {
protected:
    void SetUp() override {
        EngineScratchTest::SetUp();
        path_ = Name("Entry");
        ledger::CreateEntryTable(path_, false, [](TDataFile& table) {
            for (int recNo = 1; recNo <= 300; ++recNo) table.InsertRecord(ledger::Entry(table, recNo).data());
        });
    }
    std::string path_;
};

struct ProbeCase {
    const char* name;
    testing::TOpenMode mode;
};

class KeptTableProcessModeTest : public KeptTableProcessTest, public ::testing::WithParamInterface<ProbeCase> {};

TEST_P(KeptTableProcessModeTest, ReopenAfterAnotherProcessInsertedSeesItsRows) {
    const testing::TOpenMode mode = GetParam().mode;
    const testing::TTableRead before = testing::ReadWhole(path_, mode);
    ASSERT_EQ(GetEngineSession().KeptTables().Count(), 1u);
    {
        TProbe writer({"insert", path_, "1000", "3"});
        EXPECT_EQ(writer.Line(), "ok 1000");
        EXPECT_EQ(writer.Wait(), 0);
    }
    const testing::TTableRead after = testing::ReadWhole(path_, mode);
    EXPECT_EQ(after.rows.size(), before.rows.size() + 3 * 4);  // three rows in each of four orders
    EXPECT_EQ(after.rows, testing::ReadInFreshSession(path_, mode).rows);
    TDataFile table;
    testing::OpenIn(table, path_, mode);
    EXPECT_NE(ledger::FindRecNo(table, 1002), 0u);
}

// The other process inserts while the table is open here and has been read;
// nothing is read here after it. The close keeps what was read before, and
// the reopen reads the rows the other process added.
class KeptTableProcessSharedTest : public KeptTableProcessModeTest {};

TEST_P(KeptTableProcessSharedTest, RowsInsertedElsewhereWhileOpenHereAreSeenByTheReopen) {
    const testing::TOpenMode mode = GetParam().mode;
    const testing::TTableRead before = testing::ReadWhole(path_, mode);
    TDataFile table;
    testing::OpenIn(table, path_, mode);
    EXPECT_EQ(testing::ReadWhole(table).rows, before.rows);
    {
        TProbe writer({"insert", path_, "1000", "3"});
        EXPECT_EQ(writer.Line(), "ok 1000");
        EXPECT_EQ(writer.Wait(), 0);
    }
    table.CloseTable();
    const testing::TTableRead after = testing::ReadWhole(path_, mode);
    EXPECT_EQ(after.rows.size(), before.rows.size() + 3 * 4);  // three rows in each of four orders
    EXPECT_EQ(after.rows, testing::ReadInFreshSession(path_, mode).rows);
}

// The other process changes every row in place (no key, no size changes),
// after the close here or while the table is open here after its last read:
// only the data file's change counter and stamp tell the reopen that the
// records its close kept are old.
TEST_P(KeptTableProcessModeTest, RowsChangedInPlaceElsewhereAreReadByTheReopen) {
    const testing::TOpenMode mode = GetParam().mode;
    for (const bool whileOpen : {false, true}) {
        if (whileOpen && mode.exclusive) continue;  // the other process could not open it
        SCOPED_TRACE(whileOpen ? "while open here" : "after the close");
        const std::string income = whileOpen ? "11" : "7";
        const testing::TTableRead before = testing::ReadWhole(path_, mode);
        TDataFile table;
        if (whileOpen) {
            testing::OpenIn(table, path_, mode);
            ASSERT_EQ(testing::ReadWhole(table).rows, before.rows);
        }
        ASSERT_EQ(GetEngineSession().KeptTables().Count(), whileOpen ? 0u : 1u);
        {
            TProbe writer({"income", path_, income});
            EXPECT_EQ(writer.Line(), "ok");
            EXPECT_EQ(writer.Wait(), 0);
        }
        if (whileOpen) table.CloseTable();
        const testing::TTableRead after = testing::ReadWhole(path_, mode);
        EXPECT_EQ(after.rows.size(), before.rows.size());
        EXPECT_NE(after.rows, before.rows);
        EXPECT_EQ(after.rows, testing::ReadInFreshSession(path_, mode).rows);
    }
}

// The files the close left open claim nothing: another process opens them
// exclusively right after it; while that process holds them the reopen
// here is refused, and once it is gone the reopen reads them.
TEST_P(KeptTableProcessModeTest, AnotherProcessOpensTheFilesExclusivelyRightAfterTheClose) {
    const testing::TOpenMode mode = GetParam().mode;
    const testing::TTableRead before = testing::ReadWhole(path_, mode);
    ASSERT_EQ(GetEngineSession().KeptTables().Count(), 1u);
    {
        TProbe exclusive({"exclusive", path_});
        EXPECT_EQ(exclusive.Line(), "ok");
        EXPECT_EQ(exclusive.Wait(), 0);
    }
    (void)testing::ReadWhole(path_, mode);
    {
        TProbe holder({"exclusive", path_, "20000"});
        ASSERT_EQ(holder.Line(), "ok");
        TStatus refused = status::Ok;
        try {
            TDataFile table;
            testing::OpenIn(table, path_, mode);
        } catch (const EDbEngineError& e) {
            refused = e.ErrorCode();
        }
        EXPECT_EQ(refused, status::AccessDenied);
    }
    EXPECT_EQ(testing::ReadWhole(path_, mode).rows, before.rows);
}

// Another process renames other files over the table's between the close
// here and the reopen: the reopen reads those, not the files the close left
// open.
TEST_P(KeptTableProcessModeTest, FilesAnotherProcessRenamedOverAreReadByTheReopen) {
    const testing::TOpenMode mode = GetParam().mode;
    const testing::TTableRead before = testing::ReadWhole(path_, mode);
    ASSERT_EQ(GetEngineSession().KeptTables().Count(), 1u);
    const std::string other = Name("Other");
    testing::InFreshSession([&] {
        ledger::CreateEntryTable(other, false, [](TDataFile& table) {
            for (int recNo = 1; recNo <= 40; ++recNo) table.InsertRecord(ledger::Entry(table, recNo, "Other").data());
        });
    });
    {
        TProbe replace({"replace", path_, other});
        EXPECT_EQ(replace.Line(), "ok");
        EXPECT_EQ(replace.Wait(), 0);
    }
    const testing::TTableRead after = testing::ReadWhole(path_, mode);
    EXPECT_NE(after.rows, before.rows);
    EXPECT_EQ(after.rows, testing::ReadInFreshSession(path_, mode).rows);
    TDataFile table;
    testing::OpenIn(table, path_, mode);
    EXPECT_EQ(ledger::FindRecNo(table, 41), 0u);
    EXPECT_NE(ledger::FindRecNo(table, 40), 0u);
}

INSTANTIATE_TEST_SUITE_P(Modes, KeptTableProcessSharedTest,
                         ::testing::Values(ProbeCase{"SharedReadOnly", {false, true}},
                                           ProbeCase{"SharedWritable", {false, false}}),
                         [](const auto& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(Modes, KeptTableProcessModeTest,
                         ::testing::Values(ProbeCase{"SharedReadOnly", {false, true}},
                                           ProbeCase{"SharedWritable", {false, false}},
                                           ProbeCase{"Exclusive", {true, false}}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace orrisel::engine
