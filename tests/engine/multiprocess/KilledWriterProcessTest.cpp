// A writer killed with its journal pending (its insert's flush written to the
// journal, not yet to the table's files), then the table used each way a
// ledger uses it: every acknowledged row is there exactly once, every index
// agrees with the records, and no journal is left pending.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "../../tools/LedgerTable.h"
#include "../BaseScratchDir.h"
#include "../DataFileTestSupport.h"
#include "TableProbeProcess.h"
#include "engine/base/DbEngineError.h"
#include "engine/format/RecordSlot.h"

namespace orrisel::engine {
namespace {

namespace fs = std::filesystem;

constexpr std::int32_t Preloaded = 300;  // makes the data file larger than one insert's journal record
constexpr std::int32_t Added = 9001;     // the row each case inserts, where it inserts one

struct AfterKill {
    const char* what;
    std::function<void(TDataFile&)> use;  // on a closed table object whose name is set
    bool emptied;                         // the table is emptied on purpose
    bool adds;                            // the case inserts Added
};

class KilledWriterProcessTest : public EngineScratchTest<> {
protected:
    void SetUp() override {
        EngineScratchTest::SetUp();
        TDataFile table;
        ledger::CreateEntryTable(table, Name("Entry"));
        for (std::int32_t recNo = 1; recNo <= Preloaded; ++recNo) table.InsertRecord(ledger::Entry(table, recNo).data());
        table.CloseTable();
        for (const char* ext : {".DAT", ".IDX", ".BLB"}) pristine_.push_back(testing::FileBytes(File(ext)));
    }
    fs::path File(const char* extension) const { return dir_ / (std::string("Entry") + extension); }
    void Restore() {
        const char* extensions[] = {".DAT", ".IDX", ".BLB"};
        for (std::size_t i = 0; i < pristine_.size(); ++i) testing::PutFileBytes(File(extensions[i]), pristine_[i]);
        fs::remove(File(".JNL"));
    }
    bool JournalPending() const { return fs::exists(File(".JNL")) && fs::file_size(File(".JNL")) > 0; }

    // Runs the writer until it stops inside its last insert, then kills it;
    // returns the RecNos it acknowledged.
    std::vector<std::int32_t> KillWriterWithJournalPending() {
        TProbe writer({"pending", Name("Entry"), "1001", "5"});
        std::vector<std::int32_t> acknowledged;
        std::string line;
        for (line = writer.Line(); line.rfind("ok ", 0) == 0; line = writer.Line())
            acknowledged.push_back(std::stoi(line.substr(3)));
        EXPECT_EQ(line, "pending");
        writer.Kill();
        EXPECT_TRUE(JournalPending());
        return acknowledged;
    }

    std::vector<std::vector<std::uint8_t>> pristine_;
};

void Open(TDataFile& table, bool exclusive, bool readOnly = false) {
    table.SetExclusive(exclusive);
    table.SetReadOnly(readOnly);
    table.OpenTable();
}

void InsertAdded(TDataFile& table) { table.InsertRecord(ledger::Entry(table, Added).data()); }

std::uint32_t LiveRecords(TDataFile& table) {
    std::uint32_t live = 0;
    for (std::uint32_t n = 1; n <= table.GetPhysicalRecordCount(); ++n)
        live += RecordSlotStatus(ledger::ReadSlot(table, n).data()) == SlotInUse ? 1 : 0;
    return live;
}

TEST_F(KilledWriterProcessTest, EveryOpenAfterTheKillKeepsEveryAcknowledgedRowOnce) {
    const std::vector<AfterKill> cases = {
        {"exclusive open and insert",
         [](TDataFile& t) {
             Open(t, true);
             InsertAdded(t);
         },
         false, true},
        {"read-only open",
         [](TDataFile& t) {
             Open(t, false, true);
             // The reader sees the killed insert whole, never half-written.
             EXPECT_EQ(ledger::ConsistencyProblems(t, {1006}), "");
         },
         false, false},
        {"shared open and insert",
         [](TDataFile& t) {
             Open(t, false);
             InsertAdded(t);
         },
         false, true},
        {"restructure", ledger::RebuildEntryTable, false, false},
        {"empty table",
         [](TDataFile& t) {
             Open(t, true);
             t.EmptyTable();
             InsertAdded(t);
         },
         true, true},
    };
    for (const AfterKill& c : cases) {
        SCOPED_TRACE(c.what);
        Restore();
        const std::vector<std::int32_t> acknowledged = KillWriterWithJournalPending();
        ASSERT_EQ(acknowledged.size(), 5u);
        {
            TDataFile table;
            table.SetFileName(Name("Entry"));
            c.use(table);
            table.CloseTable();
        }
        // The killed insert (1006) was in the journal whole: it is written
        // out with the rest.
        std::vector<std::int32_t> expected;
        if (!c.emptied) {
            for (std::int32_t recNo = 1; recNo <= Preloaded; ++recNo) expected.push_back(recNo);
            expected.insert(expected.end(), acknowledged.begin(), acknowledged.end());
            expected.push_back(1006);
        }
        if (c.adds) expected.push_back(Added);
        TDataFile table;
        table.SetFileName(Name("Entry"));
        Open(table, false);
        EXPECT_FALSE(JournalPending());
        EXPECT_EQ(ledger::ConsistencyProblems(table, expected), "");
        EXPECT_EQ(LiveRecords(table), expected.size());
        table.CloseTable();
    }
}

}  // namespace
}  // namespace orrisel::engine
