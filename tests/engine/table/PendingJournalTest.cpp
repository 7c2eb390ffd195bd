// A journal left by a writer killed in the middle of its flush: whatever the
// next open's mode, the record is written out first (or the open is refused
// when it cannot write), so no acknowledged row is lost or replayed over
// newer data, and no pending journal is left.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "../../tools/LedgerTable.h"
#include "../BaseScratchDir.h"
#include "../DataFileTestSupport.h"
#include "engine/base/DbEngineError.h"
#include "engine/format/IndexFormat.h"
#include "engine/format/StoredBytes.h"
#include "engine/table/TableJournal.h"

namespace orrisel::engine {
namespace {

using testing::FileBytes;
using testing::PutFileBytes;

constexpr auto AnyWrite =
    std::filesystem::perms::owner_write | std::filesystem::perms::group_write | std::filesystem::perms::others_write;
const std::array<const char*, 3> Extensions = {".DAT", ".IDX", ".BLB"};  // the journal's file ids

struct PendingCase {
    const char* what;
    std::function<void(TDataFile&)> open;
    std::function<void(TDataFile&)> work;
    TStatus refused;                      // the open's status, Ok when it opens
    std::vector<std::int32_t> expected;   // RecNos afterwards
};

class PendingJournalTest : public EngineScratchTest<> {
protected:
    // Entries 1..3 written and closed; the journal holds the flush of a
    // fourth insert whose bytes never reached the files.
    void LeaveJournalOfFourthInsert() {
        {
            TDataFile table;
            ledger::CreateEntryTable(table, Name("Entry"));
            for (std::int32_t recNo : {1, 2, 3}) table.InsertRecord(ledger::Entry(table, recNo).data());
            table.CloseTable();
        }
        const auto before = Files();
        {
            TDataFile table;
            OpenIn(table, true);
            table.InsertRecord(ledger::Entry(table, 4).data());
            table.CloseTable();
        }
        PutFileBytes(dir_ / "Entry.JNL", JournalOf(Files()));
        for (std::size_t i = 0; i < Extensions.size(); ++i) PutFileBytes(dir_ / (std::string("Entry") + Extensions[i]), before[i]);
    }
    std::array<std::vector<std::uint8_t>, 3> Files() const {
        std::array<std::vector<std::uint8_t>, 3> files;
        for (std::size_t i = 0; i < Extensions.size(); ++i) files[i] = FileBytes(dir_ / (std::string("Entry") + Extensions[i]));
        return files;
    }
    // One checked record writing each file whole.
    static std::vector<std::uint8_t> JournalOf(const std::array<std::vector<std::uint8_t>, 3>& files) {
        std::vector<std::uint8_t> record(12, 0);
        StoreU32(record.data(), TTableJournal::ByteMagic);
        StoreU32(record.data() + 8, static_cast<std::uint32_t>(files.size()));
        for (std::size_t i = 0; i < files.size(); ++i) {
            std::uint8_t head[13] = {static_cast<std::uint8_t>(i)};
            StoreU32(head + 9, static_cast<std::uint32_t>(files[i].size()));
            record.insert(record.end(), head, head + 13);
            record.insert(record.end(), files[i].begin(), files[i].end());
        }
        record.resize(record.size() + 4);
        StoreU32(record.data() + 4, static_cast<std::uint32_t>(record.size()));
        std::uint32_t hash = 2166136261u;
        for (std::size_t i = 0; i + 4 < record.size(); ++i) hash = (hash ^ record[i]) * 16777619u;
        StoreU32(record.data() + record.size() - 4, hash);
        return record;
    }
    void OpenIn(TDataFile& table, bool exclusive, bool readOnly = false, const char* name = "Entry") {
        table.SetFileName(Name(name));
        table.SetExclusive(exclusive);
        table.SetReadOnly(readOnly);
        table.OpenTable();
    }
    bool JournalPending() const {
        const auto path = dir_ / "Entry.JNL";
        return std::filesystem::exists(path) && std::filesystem::file_size(path) > 0;
    }
};

TEST_F(PendingJournalTest, EveryOpenCompletesThePendingJournalFirst) {
    auto exclusive = [this](TDataFile& t) { OpenIn(t, true); };
    auto shared = [this](TDataFile& t) { OpenIn(t, false); };
    auto insertFive = [](TDataFile& t) { t.InsertRecord(ledger::Entry(t, 5).data()); };
    auto readsFour = [](TDataFile& t) { EXPECT_EQ(ledger::ConsistencyProblems(t, {1, 2, 3, 4}), ""); };
    const std::vector<PendingCase> cases = {
        {"exclusive open and insert", exclusive, insertFive, status::Ok, {1, 2, 3, 4, 5}},
        {"shared open and insert", shared, insertFive, status::Ok, {1, 2, 3, 4, 5}},
        // A reader has a writable open of the table write the journal out
        // first, and then sees the whole insert.
        {"exclusive read-only open", [this](TDataFile& t) { OpenIn(t, true, true); }, readsFour, status::Ok,
         {1, 2, 3, 4}},
        {"shared read-only open", [this](TDataFile& t) { OpenIn(t, false, true); }, readsFour, status::Ok,
         {1, 2, 3, 4}},
        // The journal is named after the data file as spelt on disk.
        {"shared open in another letter case", [this](TDataFile& t) { OpenIn(t, false, false, "ENTRY"); }, insertFive,
         status::Ok, {1, 2, 3, 4, 5}},
        {"read-only open in another letter case", [this](TDataFile& t) { OpenIn(t, true, true, "entry"); }, readsFour,
         status::Ok, {1, 2, 3, 4}},
        // Files nobody may write: refused rather than shown half-written;
        // the next writable open completes it.
        {"read-only files",
         [this](TDataFile& t) {
             std::filesystem::permissions(dir_ / "Entry.DAT", AnyWrite, std::filesystem::perm_options::remove);
             OpenIn(t, false, true);
         },
         nullptr, status::AccessDenied, {1, 2, 3, 4}},
        {"empty table", exclusive, [](TDataFile& t) { t.EmptyTable(); }, status::Ok, {}},
        {"restructure", [](TDataFile&) {},
         [this](TDataFile& t) {
             t.SetFileName(Name("Entry"));
             ledger::RebuildEntryTable(t);
         },
         status::Ok, {1, 2, 3, 4}},
    };
    for (const PendingCase& c : cases) {
        SCOPED_TRACE(c.what);
        LeaveJournalOfFourthInsert();
        {
            TDataFile table;
            TStatus opened = status::Ok;
            try {
                c.open(table);
                if (c.work) c.work(table);
            } catch (const EDbEngineError& e) {
                opened = e.ErrorCode();
            }
            EXPECT_EQ(opened, c.refused);
            table.CloseTable();
        }
        std::filesystem::permissions(dir_ / "Entry.DAT", AnyWrite, std::filesystem::perm_options::add);
        TDataFile table;
        OpenIn(table, false);
        EXPECT_FALSE(JournalPending());
        EXPECT_EQ(ledger::ConsistencyProblems(table, c.expected), "");
        std::uint32_t live = 0;
        for (std::uint32_t n = 1; n <= table.GetPhysicalRecordCount(); ++n)
            live += RecordSlotStatus(ledger::ReadSlot(table, n).data()) == SlotInUse ? 1 : 0;
        EXPECT_EQ(live, c.expected.size());
        table.CloseTable();
        for (const char* ext : {".DAT", ".IDX", ".BLB", ".JNL"}) std::filesystem::remove(dir_ / (std::string("Entry") + ext));
    }
}

// The writer died with every file it had begun half written: an open of
// either mode writes the journal out before it reads a byte of them (a
// shared one under the write locks), so it never meets the damage.
TEST_F(PendingJournalTest, EveryOpenWritesTheJournalOutBeforeReadingAByte) {
    for (const bool exclusive : {true, false}) {
        SCOPED_TRACE(exclusive ? "exclusive" : "shared");
        LeaveJournalOfFourthInsert();
        for (const char* ext : Extensions) {
            std::vector<std::uint8_t> bytes = FileBytes(dir_ / (std::string("Entry") + ext));
            ASSERT_FALSE(bytes.empty());
            std::fill(bytes.begin(), bytes.end(), 0xEE);
            PutFileBytes(dir_ / (std::string("Entry") + ext), bytes);
        }
        TDataFile table;
        TStatus opened = status::Ok;
        try {
            OpenIn(table, exclusive);
        } catch (const EDbEngineError& e) {
            opened = e.ErrorCode();
        }
        ASSERT_EQ(opened, status::Ok);
        EXPECT_FALSE(JournalPending());
        EXPECT_EQ(ledger::ConsistencyProblems(table, {1, 2, 3, 4}), "");
        table.CloseTable();
        for (const char* ext : {".DAT", ".IDX", ".BLB", ".JNL"}) std::filesystem::remove(dir_ / (std::string("Entry") + ext));
    }
}

// The open's look at the journal serves only the open: a record a writer
// left after it (dying while this table stood open) is written out by the
// next write, which looks again under its write locks, before it reads.
TEST_F(PendingJournalTest, ARecordLeftAfterTheOpenIsWrittenOutByTheNextWrite) {
    LeaveJournalOfFourthInsert();
    const std::vector<std::uint8_t> record = FileBytes(dir_ / "Entry.JNL");
    PutFileBytes(dir_ / "Entry.JNL", {});
    {
        TDataFile table;
        OpenIn(table, false);
        EXPECT_EQ(ledger::ConsistencyProblems(table, {1, 2, 3}), "");
        PutFileBytes(dir_ / "Entry.JNL", record);
        table.InsertRecord(ledger::Entry(table, 5).data());
        EXPECT_FALSE(JournalPending());
        EXPECT_EQ(ledger::ConsistencyProblems(table, {1, 2, 3, 4, 5}), "");
        table.CloseTable();
    }
    TDataFile table;
    OpenIn(table, false);
    EXPECT_EQ(ledger::ConsistencyProblems(table, {1, 2, 3, 4, 5}), "");
    table.CloseTable();
}

// A deleted table takes its journal with it: a new table of the same name
// never gets the old table's record.
TEST_F(PendingJournalTest, DeleteTakesThePendingJournalAlong) {
    LeaveJournalOfFourthInsert();
    {
        TDataFile table;
        table.SetFileName(Name("Entry"));
        table.DeleteTable();
    }
    EXPECT_FALSE(std::filesystem::exists(dir_ / "Entry.JNL"));
    TDataFile table;
    ledger::CreateEntryTable(table, Name("Entry"));
    table.CloseTable();
    OpenIn(table, false);
    EXPECT_EQ(table.GetPhysicalRecordCount(), 0u);
    EXPECT_EQ(ledger::ConsistencyProblems(table, {}), "");
}

}  // namespace
}  // namespace orrisel::engine
