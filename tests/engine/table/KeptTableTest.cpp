// A table closed and opened again in the same session starts from what its
// close kept (clean index pages, key layouts, stored fields) only while its
// files hold the same bytes; every other reopen reads what the files hold now.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "../../tools/LedgerTable.h"
#include "../BaseScratchDir.h"
#include "../DataFileTestSupport.h"
#include "../KeptTableSupport.h"
#include "engine/base/DbEngineError.h"
#include "engine/format/StoredBytes.h"

namespace orrisel::engine {
namespace {

namespace fs = std::filesystem;
using testing::TOpenMode;

constexpr int Rows = 500;

// The entry table at `path` with RecNos first .. first + count - 1, written
// by an exclusive open.
void Create(const std::string& path, int first, int count, const std::string& item = "Item") {
    ledger::CreateEntryTable(path, false, [&](TDataFile& table) {
        for (int recNo = first; recNo < first + count; ++recNo)
            table.InsertRecord(ledger::Entry(table, recNo, item + std::to_string(recNo % 17)).data());
    });
}

void Insert(const std::string& path, TOpenMode mode, int first, int count, const std::string& item) {
    TDataFile table;
    testing::OpenIn(table, path, mode);
    for (int recNo = first; recNo < first + count; ++recNo) table.InsertRecord(ledger::Entry(table, recNo, item).data());
    table.CloseTable();
}

class KeptTableTest : public EngineScratchTest<> {
protected:
    void SetUp() override {
        EngineScratchTest::SetUp();
        path_ = Name("Entry");
        Create(path_, 1, Rows);
    }
    static std::size_t KeptCount() { return GetEngineSession().KeptTables().Count(); }

    std::string path_;
};

struct ModeCase {
    const char* name;
    TOpenMode mode;
};

class KeptTableModeTest : public KeptTableTest, public ::testing::WithParamInterface<ModeCase> {};

// Read whole, closed, opened again and read whole: the second open reads
// fewer index pages (none while the cache holds them all) and sees the same
// rows in every order.
TEST_P(KeptTableModeTest, ReopenOfUnchangedFilesReadsFewerPagesAndTheSameRows) {
    const TOpenMode mode = GetParam().mode;
    GetEngineSession().KeptTables().Clear();  // what the creating close kept
    const testing::TTableRead first = testing::ReadWhole(path_, mode);
    ASSERT_GT(first.pagesRead, 0u);
    EXPECT_EQ(KeptCount(), 1u);
    const testing::TTableRead again = testing::ReadWhole(path_, mode);
    EXPECT_LT(again.pagesRead, first.pagesRead);
    EXPECT_EQ(again.rows, first.rows);
    EXPECT_EQ(again.rows, testing::ReadInFreshSession(path_, mode).rows);
}

// Writes through a handle that adopted the kept state reach the files as a
// fresh session reads them, and the next reopen sees them.
class KeptTableWriteTest : public KeptTableModeTest {};

TEST_P(KeptTableWriteTest, WritesAfterAnAdoptedOpenAreSeenByTheNextOpens) {
    const TOpenMode mode = GetParam().mode;
    (void)testing::ReadWhole(path_, mode);
    Insert(path_, mode, Rows + 1, 40, "Later");
    const testing::TTableRead fresh = testing::ReadInFreshSession(path_, mode);
    EXPECT_EQ(testing::ReadWhole(path_, mode).rows, fresh.rows);
    EXPECT_EQ(testing::ReadWhole(path_, mode).rows, fresh.rows);
    TDataFile table;
    testing::OpenIn(table, path_, mode);
    EXPECT_EQ(ledger::ConsistencyProblems(table, {1, Rows, Rows + 40}), "");
}

// The index header an open takes up from the bytes the last close kept is
// the header a fresh session reads: one table object opened again and again
// (as a kept statement opens its target), with its own session's inserts,
// another session's and nothing between.
TEST_P(KeptTableWriteTest, TheHeaderTakenFromTheKeptBytesIsTheOneAFreshOpenReads) {
    const TOpenMode mode = GetParam().mode;
    const auto header = [](TDataFile& table) {
        const std::uint8_t* bytes = table.IndexFile().HeaderImage();
        return std::vector<std::uint8_t>(bytes, bytes + idx::PageSize);
    };
    TDataFile table;
    for (int round = 0; round < 6; ++round) {
        SCOPED_TRACE(round);
        testing::OpenIn(table, path_, mode);
        const std::vector<std::uint8_t> taken = header(table);
        table.CloseTable();
        ASSERT_EQ(KeptCount(), 1u);
        std::vector<std::uint8_t> fresh;
        testing::InFreshSession([&] {
            TDataFile other;
            testing::OpenIn(other, path_, mode);
            fresh = header(other);
            other.CloseTable();
        });
        EXPECT_EQ(taken, fresh);
        const int first = Rows + 1 + 10 * round;
        if (round % 3 == 0) Insert(path_, mode, first, 10, "Here");
        if (round % 3 == 1) testing::InFreshSession([&] { Insert(path_, mode, first, 10, "There"); });
    }
}

constexpr ModeCase SharedReadOnly{"SharedReadOnly", {false, true}}, SharedWritable{"SharedWritable", {false, false}},
                   Exclusive{"Exclusive", {true, false}};
const auto ModeName = [](const auto& info) { return std::string(info.param.name); };
INSTANTIATE_TEST_SUITE_P(Modes, KeptTableModeTest, ::testing::Values(SharedReadOnly, SharedWritable, Exclusive),
                         ModeName);
INSTANTIATE_TEST_SUITE_P(Modes, KeptTableWriteTest, ::testing::Values(SharedWritable, Exclusive), ModeName);

// What happens to the files between the close and the reopen (the state of
// that close is kept); each reopen must read the files' bytes as they are.
struct ChangeCase {
    const char* name;
    std::function<void(const std::string& path, const fs::path& dir)> change;
};

class KeptTableChangeTest : public KeptTableTest, public ::testing::WithParamInterface<ChangeCase> {};

TEST_P(KeptTableChangeTest, ReopenReadsTheFilesAsTheyAreNow) {
    const TOpenMode shared{false, false};
    const testing::TTableRead before = testing::ReadWhole(path_, shared);
    ASSERT_EQ(KeptCount(), 1u);
    GetParam().change(path_, dir_);
    const testing::TTableRead after = testing::ReadWhole(path_, shared);
    EXPECT_NE(after.rows, before.rows);
    EXPECT_EQ(after.rows, testing::ReadInFreshSession(path_, shared).rows);
}

fs::path DataPath(const std::string& path) { return fs::path(path).replace_extension(".DAT"); }
fs::path IndexPath(const std::string& path) { return fs::path(path).replace_extension(".IDX"); }

// A copy of the table beside it, and the table, take the same writes from
// the same state (the table's here, so what this session keeps is its
// state after them): the copy's change counters and sizes are the kept
// ones, with other values, as a restore of another copy would bring. The
// copy's name.
std::string SameCountedCopy(const std::string& path, const fs::path& dir) {
    const fs::path data = DataPath(path), index = IndexPath(path);
    const std::string other = (dir / "Other").string();
    fs::copy_file(data, fs::path(other + ".DAT"));
    fs::copy_file(index, fs::path(other + ".IDX"));
    // One row each, the same RecNo; here through this session, so what it
    // keeps is the state with "Here".
    Insert(path, {false, false}, Rows + 1, 1, "Here");
    testing::InFreshSession([&] { Insert(other, {false, false}, Rows + 1, 1, "There"); });
    EXPECT_EQ(fs::file_size(data), fs::file_size(other + ".DAT"));
    EXPECT_EQ(LoadU32(testing::FileBytes(data).data()), LoadU32(testing::FileBytes(other + ".DAT").data()));
    EXPECT_EQ(LoadU32(testing::FileBytes(index).data()), LoadU32(testing::FileBytes(other + ".IDX").data()));
    EXPECT_EQ(GetEngineSession().KeptTables().Count(), 1u);
    return other;
}

// The files (`both`, else the index file alone) replaced by the copy's.
void ReplaceBySameCountedCopy(const std::string& path, const fs::path& dir, bool both) {
    const std::string other = SameCountedCopy(path, dir);
    if (both) fs::rename(other + ".DAT", DataPath(path));
    fs::rename(other + ".IDX", IndexPath(path));
}

INSTANTIATE_TEST_SUITE_P(
    Changes, KeptTableChangeTest,
    ::testing::Values(
        // The writer's close keeps the state after its writes.
        ChangeCase{"InsertThroughThisSession",
                   [](const std::string& path, const fs::path&) {
                       Insert(path, {false, false}, Rows + 1, 5, "New");
                   }},
        ChangeCase{"InsertThroughAnotherSession",
                   [](const std::string& path, const fs::path&) {
                       testing::InFreshSession([&] { Insert(path, {false, false}, Rows + 1, 5, "New"); });
                   }},
        ChangeCase{"ReplacedByACopyWithTheSameCounters",
                   [](const std::string& path, const fs::path& dir) { ReplaceBySameCountedCopy(path, dir, true); }},
        ChangeCase{"IndexReplacedByACopyWithTheSameCounter",
                   [](const std::string& path, const fs::path& dir) { ReplaceBySameCountedCopy(path, dir, false); }},
        ChangeCase{"DeletedHereAndMadeAgainElsewhere",
                   [](const std::string& path, const fs::path&) {
                       TDataFile table;
                       table.SetFileName(path);
                       table.DeleteTable();
                       testing::InFreshSession([&] { Create(path, 1, Rows, "Made again"); });
                   }},
        ChangeCase{"Restructured",
                   [](const std::string& path, const fs::path&) {
                       TDataFile table;
                       table.SetFileName(path);
                       ledger::RebuildEntryTable(table);
                   }}),
    [](const auto& info) { return std::string(info.param.name); });

// The copy written over the files in place while the table is open here and
// has been read: what its close keeps came from the bytes before, though the
// files' counters are the kept ones and their stamps, at the close, those
// after the restore. The reopen must read the files as they are now.
TEST_F(KeptTableTest, FilesRestoredInPlaceWhileOpenAreReadAgainByTheReopen) {
    for (const TOpenMode mode : {TOpenMode{false, true}, TOpenMode{false, false}}) {
        SCOPED_TRACE(mode.readOnly ? "shared read-only" : "shared writable");
        const std::string path = Name(mode.readOnly ? "ReadOnly" : "Writable");
        GetEngineSession().KeptTables().Clear();
        Create(path, 1, Rows);
        const std::string other = SameCountedCopy(path, dir_);
        const std::vector<std::uint8_t> otherData = testing::FileBytes(other + ".DAT");
        const std::vector<std::uint8_t> otherIndex = testing::FileBytes(other + ".IDX");
        TDataFile table;
        testing::OpenIn(table, path, mode);
        const std::optional<os::FileStamp> data = table.Stamp(), index = table.IndexFile().Stamp();
        const testing::TTableRead before = testing::ReadWhole(table);
        // Written again until the system's clock shows the change in both
        // stamps (they tell changes apart by a clock tick).
        bool restored = false;
        for (int attempt = 0; attempt < 2000 && !restored; ++attempt) {
            if (attempt > 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            testing::PutFileBytes(DataPath(path), otherData);
            testing::PutFileBytes(IndexPath(path), otherIndex);
            restored = table.Stamp() != data && table.IndexFile().Stamp() != index;
        }
        ASSERT_TRUE(restored);
        table.CloseTable();
        const testing::TTableRead after = testing::ReadWhole(path, mode);
        EXPECT_NE(after.rows, before.rows);
        EXPECT_EQ(after.rows, testing::ReadInFreshSession(path, mode).rows);
        fs::remove(other + ".DAT");
        fs::remove(other + ".IDX");
    }
}

// A close keeps a few tables, within a bound of bytes: the one closed
// longest ago goes first, and a reopen of any of them reads what its files
// hold.
TEST_F(KeptTableTest, KeepsAFewTablesTheLastClosedFirst) {
    std::vector<std::string> paths;
    for (std::size_t i = 0; i <= TKeptTables::MaxTables; ++i) {
        paths.push_back(Name(("T" + std::to_string(i)).c_str()));
        Create(paths.back(), 1, 50 + static_cast<int>(i));
    }
    std::vector<testing::TTableRead> reads;
    for (const std::string& path : paths) reads.push_back(testing::ReadWhole(path, {false, true}));
    EXPECT_LE(KeptCount(), TKeptTables::MaxTables);
    const testing::TTableRead last = testing::ReadWhole(paths.back(), {false, true});
    EXPECT_EQ(last.pagesRead, 0u);
    EXPECT_EQ(last.rows, reads.back().rows);
    const testing::TTableRead first = testing::ReadWhole(paths.front(), {false, true});
    EXPECT_EQ(first.pagesRead, reads.front().pagesRead);
    EXPECT_EQ(first.rows, reads.front().rows);
}

// One row inserted through a handle that is destroyed while open, as a
// statement's target is: its close hands on what its field layer built.
// The insert's status.
TStatus InsertAndDrop(const std::string& path, int recNo, double income) {
    try {
        TDataFile table;
        testing::OpenIn(table, path, {false, false});
        table.InsertRecord(ledger::Entry(table, recNo, "Ruled", income).data());
        return status::Ok;
    } catch (const EDbEngineError& e) {
        return e.ErrorCode();
    }
}

// Between two inserts of this session another one adds a field rule, and
// later drops it: each insert checks the rules the files hold then, and a
// rule read by the last close still holds at the next open.
TEST_F(KeptTableTest, FieldRulesChangedElsewhereBetweenTwoInsertsAreChecked) {
    ASSERT_EQ(InsertAndDrop(path_, Rows + 1, 5), status::Ok);
    ASSERT_EQ(KeptCount(), 1u);
    testing::InFreshSession([&] { ledger::SetIncomeMinimum(path_, "0"); });
    EXPECT_EQ(InsertAndDrop(path_, Rows + 2, -5), status::BelowMinimum) << "the rule added elsewhere";
    EXPECT_EQ(InsertAndDrop(path_, Rows + 3, 5), status::Ok);
    ASSERT_EQ(KeptCount(), 1u);
    EXPECT_EQ(InsertAndDrop(path_, Rows + 4, -5), status::BelowMinimum) << "the rule the last close handed on";
    testing::InFreshSession([&] { ledger::SetIncomeMinimum(path_, ""); });
    EXPECT_EQ(InsertAndDrop(path_, Rows + 5, -5), status::Ok) << "the rule dropped elsewhere";
    TDataFile table;
    testing::OpenIn(table, path_, {false, true});
    for (const int recNo : {Rows + 1, Rows + 3, Rows + 5}) EXPECT_NE(ledger::FindRecNo(table, recNo), 0u) << recNo;
    for (const int recNo : {Rows + 2, Rows + 4}) EXPECT_EQ(ledger::FindRecNo(table, recNo), 0u) << recNo;
}

// A handle whose logical field list was replaced hands none of its field
// layer on: the next open has every stored field again.
TEST_F(KeptTableTest, AReplacedLogicalListIsNotHandedToTheNextOpen) {
    {
        TDataFile table;
        testing::OpenIn(table, path_, {false, false});
        const FieldDescriptorList& stored = table.StoredFields();
        table.Fields().SetLogicalFields(FieldDescriptorList(stored.begin(), stored.end() - 1));
        ASSERT_EQ(table.Fields().GetFieldCount(), stored.size() - 1);
    }
    ASSERT_EQ(KeptCount(), 1u);
    TDataFile table;
    testing::OpenIn(table, path_, {false, false});
    EXPECT_EQ(table.Fields().GetFieldCount(), table.StoredFields().size());
    EXPECT_EQ(table.Fields().GetRecordSize(), table.Header().recordSize);
}

// A reopen in another mode starts from the files.
TEST_F(KeptTableTest, AnotherModeReadsTheFiles) {
    const testing::TTableRead shared = testing::ReadWhole(path_, {false, true});
    const testing::TTableRead exclusive = testing::ReadWhole(path_, {true, false});
    EXPECT_EQ(exclusive.pagesRead, testing::ReadInFreshSession(path_, {true, false}).pagesRead);
    EXPECT_EQ(exclusive.rows, shared.rows);
}

// Index header bytes damaged between a close and the reopen are refused as a
// first open refuses them, though that close kept the header it had read
// and checked, and the data file is as it left it.
TEST_F(KeptTableTest, AnIndexHeaderDamagedAfterTheCloseIsRefusedByTheReopen) {
    struct Damage {
        const char* what;
        std::size_t at;
        std::uint8_t byte;
        TStatus status;
    };
    const fs::path index = IndexPath(path_);
    for (const Damage& damage : {Damage{"version", idx::HdrVersion, 2, status::WrongVersion},
                                 Damage{"append position", idx::HdrAppendPosition, 1, status::HeaderError}}) {
        SCOPED_TRACE(damage.what);
        (void)testing::ReadWhole(path_, {false, false});
        ASSERT_EQ(KeptCount(), 1u);
        const std::vector<std::uint8_t> sound = testing::FileBytes(index);
        std::vector<std::uint8_t> damaged = sound;
        ASSERT_NE(damaged[damage.at], damage.byte);
        damaged[damage.at] = damage.byte;
        testing::PutFileBytes(index, damaged);
        TStatus opened = status::Ok;
        try {
            TDataFile table;
            testing::OpenIn(table, path_, {false, false});
        } catch (const EDbEngineError& e) {
            opened = e.ErrorCode();
        }
        EXPECT_EQ(opened, damage.status);
        testing::PutFileBytes(index, sound);
        EXPECT_EQ(testing::ReadWhole(path_, {false, false}).rows, testing::ReadInFreshSession(path_, {false, false}).rows);
    }
}

}  // namespace
}  // namespace orrisel::engine
