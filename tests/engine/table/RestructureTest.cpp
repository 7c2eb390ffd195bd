/*
 * Exercises table restructuring end to end on a 24-record ledger table with memos. Each test seeds
 * the table closed and exclusive, starts the restructure arguments from the definition it was
 * created with, alters them, and calls RestructureTable. It then checks the backups left behind
 * (.DBK and .BBK after a full rebuild, .IBK after an index rebuild), the data-lost events passed
 * to the callback, and that each expected record is still found by primary key with its item and
 * memo. Failure cases throw from the progress callback or block a backup name with a directory,
 * then require the files back byte for byte.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <cstring>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "../../tools/LedgerTable.h"
#include "../../tools/SecondFileSystem.h"
#include "../BaseScratchDir.h"
#include "../DataFileTestSupport.h"
#include "../ExprTestSupport.h"
#include "../IndexTestSupport.h"
#include "engine/expr/ExprError.h"
#include "engine/expr/ExprRecord.h"
#include "engine/expr/ExprTypeCheck.h"
#include "engine/index/RecordFilter.h"
#include "engine/base/DbEngineError.h"
#include "engine/table/FieldValue.h"
#include "engine/index/IndexFile.h"
#include "engine/format/StoredBytes.h"
#include "engine/table/DataFileClone.h"
#include "engine/table/TableRestructure.h"
#include "engine/table/DataFileCursor.h"

namespace orrisel::engine {
namespace {

namespace ft = fieldtype;
using ledger::Entry;
using ledger::Index;

// One data-lost event as the callback received it; the tests compare text with a field or index
// name.
struct TLost {
    std::uint8_t reason;
    std::string text;
};

// With seven distinct items, a unique index over Item keeps 7 of these 24 records and reports 17;
// slot 3 of 24 is 12.5 percent of the progress.
constexpr int kRecords = 24;

// Items cycle through seven values: record 1 gives "Item1", record 7 "Item0", record 8 "Item1"
// again, so records 1 to 7 hold all seven once.
std::string ItemOf(int recNo) { return "Item" + std::to_string(recNo % 7); }
// Memo lengths differ by record so each BLOB has its own size: record 1 gives 340 bytes of 'b',
// record 2 gives 380 of 'c'.
std::string MemoOf(int recNo) { return std::string(static_cast<std::size_t>(300 + recNo * 40), char('a' + recNo % 26)); }

class RestructureTest : public EngineScratchTest<> {
public:
    // Temporary tables of a rebuild go to the private directory; it is set to the scratch folder
    // here, and the other-file-system test points it elsewhere.
    void SetUp() override {
        EngineScratchTest::SetUp();
        GetEngineSession().SetPrivateDirectory(dir_.string());
    }

    // The entry table with a memo, seeded; closed, exclusive.
    void Seed(TTableCreateArgs args = ledger::EntryTable(true)) {
        // Every third record (recNo divisible by 3) gets no memo, which is why ExpectRecords
        // expects "<null>" for those.
        T().SetFileName(Name("Entry"));
        T().SetExclusive(true);
        T().CreateTable(args);
        T().OpenTable();
        for (int recNo = 1; recNo <= kRecords; ++recNo) {
            std::vector<std::uint8_t> record = Entry(T(), recNo, ItemOf(recNo), recNo * 10.0);
            if (recNo % 3 != 0) {
                const std::string memo = MemoOf(recNo);
                ASSERT_EQ(T().Fields().OpenBlob(TFieldList::Stored, ledger::Memo, record.data(), TBlobOpenMode::Write),
                          status::Ok);
                ASSERT_EQ(T().Fields().WriteBlob(TFieldList::Stored, ledger::Memo, record.data(), 0,
                                                   static_cast<std::uint32_t>(memo.size()), memo.data()),
                          status::Ok);
            }
            T().InsertRecord(record.data());
            // The BLOB buffers filled for this record are released before the next record is
            // built.
            T().Fields().FreeBlobBuffers();
        }
        T().CloseTable();
        // Installed after seeding, so only restructure events are recorded; each answer follows
        // the current answerContinue and answerStop, which tests set before calling
        // RestructureTable. Events accumulate until Fresh clears them.
        T().SetDataLostCallback([this](std::uint8_t reason, const std::string& text, bool& cont, bool& stop) {
            lost.push_back({reason, text});
            cont = answerContinue;
            stop = answerStop;
        });
    }

    // The table's data and index file bytes.
    std::pair<std::vector<std::uint8_t>, std::vector<std::uint8_t>> TableBytes() const {
        // The BLOB file is not part of this pair; failure tests compare it before and after to
        // show nothing in the data or index file moved.
        return {testing::FileBytes(dir_ / "Entry.DAT"), testing::FileBytes(dir_ / "Entry.IDX")};
    }

    // An empty directory and a new data file for the next case.
    void Fresh() {
        // Looped tests call this before each Seed, because Seed creates the table again and lost
        // otherwise keeps the previous case's events.
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        file = std::make_unique<TDataFile>();
        lost.clear();
    }

    // Starting from the creation definition means a test changes only what it sets afterwards; an
    // unchanged definition is what RefusedCallsChangeNothing passes for its status checks.
    TRestructureArgs Args(TTableCreateArgs base = ledger::EntryTable(true)) {
        TRestructureArgs args;
        args.table = std::move(base);
        return args;
    }

    bool Exists(const char* extension) const { return std::filesystem::exists(dir_ / (std::string("Entry") + extension)); }

    // Resolves the name to a descriptor, then scans the stored fields from 1 for that name; 0
    // means no stored field matched, which ExpectRecords uses to skip the memo check.
    std::uint16_t Position(const char* name) {
        EngineFieldDescriptor d;
        T().Fields().FindFieldDescriptor(TFieldList::Stored, name, d);
        for (std::uint16_t n = 1; n <= T().Fields().GetPhysicalFieldCount(); ++n) {
            EngineFieldDescriptor at;
            T().Fields().GetFieldDescriptor(TFieldList::Stored, n, at);
            if (at.name == d.name) return n;
        }
        return 0;
    }

    std::string Text(const std::vector<std::uint8_t>& record, const char* name) {
        // One byte beyond the largest value stays zero, so a string value reads as a terminated C
        // string.
        std::vector<std::uint8_t> value(MaxFieldValueSize + 1, 0);
        bool isNull = true;
        T().Fields().GetField(TFieldList::Stored, Position(name), record.data(), value.data(), isNull);
        return isNull ? "<null>" : std::string(reinterpret_cast<const char*>(value.data()));
    }

    std::string Memo(std::vector<std::uint8_t>& record) {
        const std::uint16_t n = Position("Memo");
        bool isNull = true;
        // A null buffer here asks only for the null flag before the BLOB is opened for reading.
        T().Fields().GetField(TFieldList::Stored, n, record.data(), nullptr, isNull);
        if (isNull) return "<null>";
        EXPECT_EQ(T().Fields().OpenBlob(TFieldList::Stored, n, record.data(), TBlobOpenMode::Read), status::Ok);
        std::uint32_t length = 0, count = 0;
        EXPECT_EQ(T().Fields().GetBlobSize(TFieldList::Stored, n, record.data(), length), status::Ok);
        if (length == 0) return "<null>";  // an empty BLOB reads as none
        std::string text(length, '\0');
        EXPECT_EQ(T().Fields().ReadBlob(TFieldList::Stored, n, record.data(), 0, text.data(), length, count),
                  status::Ok);
        EXPECT_EQ(T().Fields().CloseBlob(TFieldList::Stored, n, record.data()), status::Ok);
        return text;
    }

    // The table reopened: every expected record found through the primary
    // key with its values, and every index holding one key per record.
    void ExpectRecords(const std::vector<int>& expected, const std::function<void(int, std::vector<std::uint8_t>&)>& more = {}) {
        // Reopens the table; an empty problem string means the consistency check found nothing,
        // and the header count must equal the expected count exactly.
        T().OpenTable();
        EXPECT_EQ(ledger::ConsistencyProblems(T(), expected), "");
        EXPECT_EQ(T().IndexFile().HeaderRecordCount(), expected.size());
        for (int recNo : expected) {
            // Found through the primary key by RecNo; 0 means not found and ends this record's
            // checks.
            const std::uint32_t number = ledger::FindRecNo(T(), recNo);
            ASSERT_NE(number, 0u) << recNo;
            std::vector<std::uint8_t> record = ledger::ReadSlot(T(), number);
            // The slot is sized to the table's record size before the field accessors read from
            // it.
            record.resize(T().GetRecordSize());
            EXPECT_EQ(Text(record, "Item"), ItemOf(recNo)) << recNo;
            // Skipped once a restructure has removed the Memo field.
            if (Position("Memo") != 0) {
                EXPECT_EQ(Memo(record), recNo % 3 != 0 ? MemoOf(recNo) : "<null>") << recNo;
            }
            if (more) more(recNo, record);
        }
        // Left closed, because RestructureTable refuses an open table with FileInUse.
        T().CloseTable();
    }

    static std::vector<int> All() {
        std::vector<int> all;
        for (int i = 1; i <= kRecords; ++i) all.push_back(i);
        return all;
    }

    // Dereferences the current data file, which Fresh replaces for each looped case.
    TDataFile& T() { return *file; }
    std::unique_ptr<TDataFile> file = std::make_unique<TDataFile>();
    std::vector<TLost> lost;
    // Defaults answer every event with continue and keep asking.
    bool answerContinue = true;
    bool answerStop = false;
};

// Each alteration, how much it rebuilds (seen in the backups it leaves), and
// what the records look like after it.
struct TAlteration {
    const char* what;
    // Applied to a copy of the creation definition before RestructureTable.
    std::function<void(TTableCreateArgs&)> change;
    bool dataBackup;   // a full rebuild
    bool indexBackup;  // a full or an index rebuild
    // Run on each record through ExpectRecords after the rebuild.
    std::function<void(RestructureTest&, int, std::vector<std::uint8_t>&)> check;
};

// Rename and index-only changes leave no data backup; changes to layout or BLOB block size rebuild
// the records fully and leave all three backups.
TEST_F(RestructureTest, AlterationsKeepEveryRecordAndIndex) {
    const std::vector<TAlteration> alterations = {
        {"rename a field",
         [](TTableCreateArgs& a) { a.fields[ledger::Account - 1].name = "Fund"; }, false, false,
         [](RestructureTest& t, int, std::vector<std::uint8_t>& r) { EXPECT_EQ(t.Text(r, "Fund"), "<null>"); }},
        {"add a field",
         [](TTableCreateArgs& a) { a.fields.push_back(ledger::Field(40, "Extra", ft::String, 8)); }, true, true,
         [](RestructureTest& t, int, std::vector<std::uint8_t>& r) { EXPECT_EQ(t.Text(r, "Extra"), "<null>"); }},
        {"widen a field",
         [](TTableCreateArgs& a) { a.fields[ledger::Kind - 1].size = 12; }, true, true,
         [](RestructureTest& t, int, std::vector<std::uint8_t>& r) { EXPECT_EQ(t.Text(r, "Kind"), "IN"); }},
        {"retype a field",
         [](TTableCreateArgs& a) {
             // Income was seeded as recNo * 10.0; as Int32 record 3 must read 30.
             a.fields[ledger::Income - 1].fieldType = ft::Int32;
             a.fields[ledger::Income - 1].subType = 0;
         },
         true, true,
         [](RestructureTest& t, int recNo, std::vector<std::uint8_t>& r) {
             std::uint8_t value[16] = {};
             bool isNull = true;
             t.T().Fields().GetField(TFieldList::Stored, ledger::Income, r.data(), value, isNull);
             EXPECT_FALSE(isNull);
             EXPECT_EQ(static_cast<std::int32_t>(LoadU32(value)), recNo * 10);
         }},
        {"move fields",
         [](TTableCreateArgs& a) { std::swap(a.fields[ledger::Kind - 1], a.fields[ledger::Bigo - 1]); }, true, true,
         [](RestructureTest& t, int, std::vector<std::uint8_t>& r) { EXPECT_EQ(t.Text(r, "Kind"), "IN"); }},
        {"blob block size",
         [](TTableCreateArgs& a) { a.format.blobBlockSize = 2048; }, true, true,
         [](RestructureTest& t, int, std::vector<std::uint8_t>&) { EXPECT_EQ(t.T().GetBlobBlockSize(), 2048u); }},
        {"add an index",
         [](TTableCreateArgs& a) { a.indexes.push_back(Index("KIND", {ledger::Kind, ledger::Income}, false)); }, false,
         true, [](RestructureTest& t, int, std::vector<std::uint8_t>&) {
             // Two seeded secondary indexes plus the added KIND.
             EXPECT_EQ(t.T().IndexFile().GetSecondaryIndexCount(), 3);
         }},
        {"drop an index", [](TTableCreateArgs& a) { a.indexes.erase(a.indexes.begin() + 1); }, false, true,
         [](RestructureTest& t, int, std::vector<std::uint8_t>&) {
             // Erasing index 1 moves DATE into position 1.
             EXPECT_EQ(t.T().IndexFile().GetIndexDescriptor(1).name, "DATE");
         }},
        {"redefine an index",
         [](TTableCreateArgs& a) { a.indexes[1] = Index("ITEM", {ledger::Item, ledger::Date}, false); }, false, true,
         [](RestructureTest& t, int, std::vector<std::uint8_t>&) {
             // Index 1 is replaced by one over Item and Date.
             EXPECT_EQ(t.T().IndexFile().GetIndexDescriptor(1).fieldCount, 2);
         }},
    };
    // Each alteration starts from a fresh seeded table so backups from the previous case cannot
    // satisfy the checks.
    for (const TAlteration& alteration : alterations) {
        SCOPED_TRACE(alteration.what);
        Fresh();
        Seed();
        TRestructureArgs args = Args();
        alteration.change(args.table);
        RestructureTable(T(), args);
        // RestructureTable leaves the table closed whatever it rebuilt.
        EXPECT_FALSE(T().TableOpen());
        EXPECT_EQ(Exists(".DBK"), alteration.dataBackup);
        EXPECT_EQ(Exists(".BBK"), alteration.dataBackup);
        EXPECT_EQ(Exists(".IBK"), alteration.indexBackup);
        // None of these alterations may drop or fail to convert any value.
        EXPECT_TRUE(lost.empty());
        ExpectRecords(All(), [&](int recNo, std::vector<std::uint8_t>& r) { alteration.check(*this, recNo, r); });
    }
}

TEST_F(RestructureTest, RenameOnlyRewritesDefinitionsInPlace) {
    // A rename and a new description need no rebuild: the BLOB file and a record slot must come
    // back byte-identical.
    Seed();
    const auto before = testing::FileBytes(dir_ / "Entry.BLB");
    T().OpenTable();
    const std::vector<std::uint8_t> slot = ledger::ReadSlot(T(), 5);
    T().CloseTable();
    TRestructureArgs args = Args();
    args.table.fields[ledger::Item - 1].name = "Article";
    args.table.format.description = "Entries";
    RestructureTable(T(), args);
    EXPECT_EQ(testing::FileBytes(dir_ / "Entry.BLB"), before);
    T().OpenTable();
    // Slot 5 compared whole, so record identity, number and BLOB position cannot have changed.
    EXPECT_EQ(ledger::ReadSlot(T(), 5), slot);  // identity, number and BLOB position kept
    EXPECT_EQ(T().StoredFields()[ledger::Item - 1].name, "Article");
    EXPECT_EQ(T().Header().description, "Entries");
    T().CloseTable();
}

TEST_F(RestructureTest, IndexChangeKeepsOldFieldNamesAndLeavesIndexBackup) {
    // Adding an index forces an index rebuild; the rename in the same call is not applied, and the
    // index backup is left even with keepNoBackups set.
    Seed();
    TRestructureArgs args = Args();
    args.keepNoBackups = true;
    args.table.fields[ledger::Item - 1].name = "Article";
    args.table.indexes.push_back(Index("ACCOUNT", {ledger::Account}, false));
    RestructureTable(T(), args);
    EXPECT_TRUE(Exists(".IBK"));
    EXPECT_FALSE(Exists(".DBK"));
    ExpectRecords(All());
    T().OpenTable();
    EXPECT_EQ(T().StoredFields()[ledger::Item - 1].name, "Item");
    T().CloseTable();
}

// Retyping Item to Int32 fails for every record, and removing Bigo loses its value, so each record
// reports two events: the conversion first, then the drop.
TEST_F(RestructureTest, DroppedFieldAndFailedConversionAreReported) {
    Seed();
    TRestructureArgs args = Args();
    args.table.fields.erase(args.table.fields.begin() + (ledger::Bigo - 1));
    args.table.fields[ledger::Item - 1].fieldType = ft::Int32;  // "ItemN" reads as no number
    // The index at position 1 is dropped along with the retype of Item.
    args.table.indexes.erase(args.table.indexes.begin() + 1);
    // Every event answers keep asking, so all 48 reach the callback.
    answerStop = false;
    RestructureTable(T(), args);
    ASSERT_EQ(lost.size(), 2u * kRecords);
    EXPECT_EQ(lost[0].reason, datalost::NotConverted);
    EXPECT_EQ(lost[0].text, "Item");
    EXPECT_EQ(lost[1].reason, datalost::FieldDropped);
    EXPECT_EQ(lost[1].text, "Bigo");
    T().OpenTable();
    // Records whose values were lost are still kept, all 24 of them.
    EXPECT_EQ(T().IndexFile().HeaderRecordCount(), static_cast<std::uint32_t>(kRecords));
    EXPECT_EQ(T().Fields().GetPhysicalFieldCount(), 8);
    T().CloseTable();
}

// Seeded records never set Account, so requiring it removes every record with one RuleFailed event
// each; Kind is always set and reports nothing.
TEST_F(RestructureTest, RequiredFieldDropsRecordsWithoutValue) {
    Seed();
    TRestructureArgs args = Args();
    args.table.fields[ledger::Account - 1].required = 1;
    args.table.fields[ledger::Kind - 1].required = 1;  // every record has one
    RestructureTable(T(), args);
    ASSERT_EQ(lost.size(), static_cast<std::size_t>(kRecords));
    for (const TLost& l : lost) {
        EXPECT_EQ(l.reason, datalost::RuleFailed);
        EXPECT_EQ(l.text, "Account");
    }
    ExpectRecords({});
}

// Answering stop after the first event suppresses the other 23 reports, yet every record is still
// removed.
TEST_F(RestructureTest, StopAskingSilencesLaterEvents) {
    Seed();
    answerStop = true;
    TRestructureArgs args = Args();
    args.table.fields[ledger::Account - 1].required = 1;
    RestructureTable(T(), args);
    EXPECT_EQ(lost.size(), 1u);
    ExpectRecords({});
}

// ITEMU keeps the first record of each item, records 1 to 7, and removes the 17 later duplicates;
// without a handler the same records go silently.
TEST_F(RestructureTest, UniqueIndexOverDuplicatesRemovesLaterRecords) {
    for (bool handler : {true, false}) {
        SCOPED_TRACE(handler);
        Fresh();
        Seed();
        if (!handler) T().SetDataLostCallback(nullptr);
        TRestructureArgs args = Args();
        args.table.indexes.push_back(Index("ITEMU", {ledger::Item}, true));
        RestructureTable(T(), args);
        if (handler) {
            ASSERT_EQ(lost.size(), static_cast<std::size_t>(kRecords - 7));
            EXPECT_EQ(lost[0].reason, datalost::DuplicateKey);
            EXPECT_EQ(lost[0].text, "ITEMU");
        }
        ExpectRecords({1, 2, 3, 4, 5, 6, 7});
    }
}

// Refusing to continue at the first event aborts both a full and an index rebuild.
TEST_F(RestructureTest, StoppingLeavesTheTableAsItWas) {
    const std::vector<std::pair<const char*, std::function<void(TTableCreateArgs&)>>> changes = {
        {"full", [](TTableCreateArgs& a) { a.fields[ledger::Account - 1].required = 1; }},
        {"index", [](TTableCreateArgs& a) { a.indexes.push_back(Index("ITEMU", {ledger::Item}, true)); }},
    };
    for (const auto& [what, change] : changes) {
        SCOPED_TRACE(what);
        Fresh();
        Seed();
        const auto before = TableBytes();
        answerContinue = false;
        TRestructureArgs args = Args();
        change(args.table);
        RestructureTable(T(), args);
        // The first event is the last, because the answer ends the restructure.
        EXPECT_EQ(lost.size(), 1u);
        EXPECT_FALSE(Exists(".DBK"));
        EXPECT_EQ(TableBytes(), before);
        // Only the data, index and BLOB files remain, plus an index backup if one was left.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_), {}), Exists(".IBK") ? 4 : 3);
        // Reset so the reopened table's checks run with the default answers.
        answerContinue = true;
        ExpectRecords(All());
    }
}

// Each case must throw and leave the table closed, its files unchanged, no data backup, and all
// records readable.
TEST_F(RestructureTest, InjectedFailuresLeaveTheTableIntactAndOpenable) {
    // A failure in the middle of the record pass, and one while the files are swapped.
    const std::vector<std::pair<const char*, std::function<void(TRestructureArgs&)>>> failures = {
        {"full pass", [&](TRestructureArgs& a) {
             a.table.fields.push_back(ledger::Field(40, "Extra", ft::Int32));
             T().SetRestructureProgressCallback([](std::uint32_t slot, int) {
                 // Thrown from the progress callback once slot 10 is reached, midway through the
                 // record pass.
                 if (slot == 10) throw std::runtime_error("injected");
             });
         }},
        {"index pass", [&](TRestructureArgs& a) {
             a.table.indexes.push_back(Index("ACCOUNT", {ledger::Account}, false));
             T().SetRestructureProgressCallback([](std::uint32_t slot, int) {
                 if (slot == 10) throw std::runtime_error("injected");
             });
         }},
        {"swap", [&](TRestructureArgs& a) {
             a.table.fields.push_back(ledger::Field(40, "Extra", ft::Int32));
             // A non-empty directory under the BLOB backup name makes the file swap fail after the
             // rebuilt table is ready.
             std::filesystem::create_directories(dir_ / "Entry.BBK" / "blocked");
         }},
    };
    for (const auto& [what, inject] : failures) {
        SCOPED_TRACE(what);
        Fresh();
        Seed();
        const auto before = TableBytes();
        TRestructureArgs args = Args();
        inject(args);
        EXPECT_ANY_THROW(RestructureTable(T(), args));
        EXPECT_FALSE(T().TableOpen());
        EXPECT_EQ(TableBytes(), before);
        EXPECT_FALSE(Exists(".DBK"));
        // Cleared so the reopen and checks run without the injected throw.
        T().SetRestructureProgressCallback(nullptr);
        ExpectRecords(All());
    }
}

// An existing .DBK is replaced by the current data file; the BLOB file goes to .BBK and the index
// to .IBK.
TEST_F(RestructureTest, BackupsReplacedOrLeftOut) {
    Seed();
    testing::PutFileBytes(dir_ / "Entry.DBK", {1, 2, 3});
    const auto dat = testing::FileBytes(dir_ / "Entry.DAT");
    const auto blb = testing::FileBytes(dir_ / "Entry.BLB");
    TRestructureArgs args = Args();
    args.table.fields[ledger::Kind - 1].size = 6;
    RestructureTable(T(), args);
    EXPECT_EQ(testing::FileBytes(dir_ / "Entry.DBK"), dat);
    EXPECT_EQ(testing::FileBytes(dir_ / "Entry.BBK"), blb);
    EXPECT_TRUE(Exists(".IBK"));

    // Kind goes from 6 to 8 so the second call also rebuilds fully.
    args.table.fields[ledger::Kind - 1].size = 8;
    args.keepNoBackups = true;
    const auto previous = testing::FileBytes(dir_ / "Entry.DBK");
    RestructureTable(T(), args);
    EXPECT_EQ(testing::FileBytes(dir_ / "Entry.DBK"), previous);  // an older backup is no business of this call
    // The three table files plus the three backups of the first rebuild.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_), {}), 6);
    ExpectRecords(All());
}

// The temporary folder is often tmpfs while the ledger is not: the rebuilt
// table and, without backups, the old files set aside cross between them.
TEST_F(RestructureTest, FullRebuildWithItsTemporaryTableOnAnotherFileSystem) {
    // An empty folder name means no second file system is available, and the test is skipped.
    const std::string temp = orrisel::testing::FolderOnAnotherFileSystem(dir_.string());
    if (temp.empty()) GTEST_SKIP() << "no second file system at hand";
    GetEngineSession().SetPrivateDirectory(temp);
    Seed();
    TRestructureArgs args = Args();
    for (bool keepNoBackups : {false, true}) {
        SCOPED_TRACE(keepNoBackups);
        // Kind alternates between 6 and 8 so every pass is a full rebuild.
        args.table.fields[ledger::Kind - 1].size = keepNoBackups ? 8 : 6;
        args.keepNoBackups = keepNoBackups;
        RestructureTable(T(), args);
        ExpectRecords(All(), [&](int, std::vector<std::uint8_t>& r) { EXPECT_EQ(Text(r, "Kind"), "IN"); });
        // Nothing of the rebuild may remain in the temporary folder, with backups or without.
        EXPECT_TRUE(std::filesystem::is_empty(temp));
    }
    // The table's files and the backups of the first rebuild, nothing half copied.
    for (const auto& entry : std::filesystem::directory_iterator(dir_))
        EXPECT_NE(entry.path().extension(), ".part") << entry.path();
    // A swap that fails midway puts the old table back whole.
    std::filesystem::remove(dir_ / "Entry.BBK");
    // Blocks the BLOB backup name with a non-empty directory so the swap fails partway.
    std::filesystem::create_directories(dir_ / "Entry.BBK" / "blocked");
    const auto before = TableBytes();
    // Size 10 differs from the last pass, so a full rebuild reaches the swap.
    args.table.fields[ledger::Kind - 1].size = 10;
    args.keepNoBackups = false;
    EXPECT_ANY_THROW(RestructureTable(T(), args));
    EXPECT_EQ(TableBytes(), before);
    ExpectRecords(All());
    std::filesystem::remove_all(temp);
}

// Changing the BLOB block size forces a full pass; the callback gets one call per slot with slot
// number and percent.
TEST_F(RestructureTest, ProgressCountsEverySlot) {
    Seed();
    std::vector<std::pair<std::uint32_t, int>> seen;
    T().SetRestructureProgressCallback([&](std::uint32_t slot, int percent) { seen.emplace_back(slot, percent); });
    TRestructureArgs args = Args();
    args.table.format.blobBlockSize = 1024;
    RestructureTable(T(), args);
    ASSERT_EQ(seen.size(), static_cast<std::size_t>(kRecords));
    // Slot 3 of 24 is 12.5 percent, reported as 13.
    EXPECT_EQ(seen[2], std::make_pair(3u, 13));  // 12.5 rounds up
    EXPECT_EQ(seen.back(), std::make_pair(static_cast<std::uint32_t>(kRecords), 100));
}

TEST_F(RestructureTest, PasswordChangesTakeEffect) {
    // Clears the session's passwords, adds the given one, and reports whether the table opens; any
    // refusal must be PasswordRequired.
    const auto opens = [&](const char* password) {
        GetEngineSession().RemoveAllPasswords();
        if (password != nullptr) GetEngineSession().AddPassword(password);
        try {
            T().OpenTable();
        } catch (const EDbEngineError& e) {
            EXPECT_EQ(e.ErrorCode(), status::PasswordRequired);
            return false;
        }
        T().CloseTable();
        return true;
    };
    Seed();
    TRestructureArgs args = Args();
    args.table.format.encrypted = true;
    args.table.format.password = "Sion";
    RestructureTable(T(), args);  // enciphering rewrites every record
    // Enciphering rewrites every record, so a data backup appears.
    EXPECT_TRUE(Exists(".DBK"));
    EXPECT_FALSE(opens(nullptr));
    EXPECT_TRUE(opens("Sion"));

    // Removed so the next check shows the password change alone left no data backup.
    std::filesystem::remove(dir_ / "Entry.DBK");
    args.table.format.password = "Bethel";
    RestructureTable(T(), args);  // a new password alone is a definition
    EXPECT_FALSE(Exists(".DBK"));
    EXPECT_FALSE(opens("Sion"));
    EXPECT_TRUE(opens("Bethel"));
    ExpectRecords(All());
}

// Each refusal must come before any file changes: duplicate field numbers, an open table, a shared
// table and a read-only table, then an out-of-range field number on a live definition change.
TEST_F(RestructureTest, RefusedCallsChangeNothing) {
    Seed();
    const auto dat = testing::FileBytes(dir_ / "Entry.DAT");
    TRestructureArgs bad = Args();
    bad.table.fields[1].fieldNumber = bad.table.fields[0].fieldNumber;
    // Runs the call and returns the engine error code, or 0 when nothing was thrown.
    const auto status = [&](const std::function<void()>& call) {
        try {
            call();
        } catch (const EDbEngineError& e) {
            return e.ErrorCode();
        }
        return TStatus{0};
    };
    EXPECT_EQ(status([&] { RestructureTable(T(), bad); }), status::BadFieldDefinition);
    T().OpenTable();
    EXPECT_EQ(status([&] { RestructureTable(T(), Args()); }), status::FileInUse);
    T().CloseTable();
    T().SetExclusive(false);
    EXPECT_EQ(status([&] { RestructureTable(T(), Args()); }), status::ExclusiveNeeded);
    T().SetExclusive(true);
    T().SetReadOnly(true);
    EXPECT_EQ(status([&] { RestructureTable(T(), Args()); }), status::AccessDenied);
    T().SetReadOnly(false);
    EXPECT_EQ(testing::FileBytes(dir_ / "Entry.DAT"), dat);
    T().OpenTable();
    EXPECT_EQ(status([&] { T().ModifyFieldDefinition(20, T().StoredFields()[0]); }), status::UnknownField);
    T().CloseTable();
}

// A changed field definition holds from the next record on, without a
// reopen: its limits and required flag refuse what breaks them (an insert
// and an update alike), loosened they let it pass, and new records take
// its default.
TEST_F(RestructureTest, AChangedFieldDefinitionHoldsAtOnce) {
    // Each step changes one field's rule, then tries an insert and an update of record 2 that both
    // must give the expected status.
    struct RuleStep {
        const char* what;
        std::uint16_t field;
        std::function<void(EngineFieldDescriptor&)> change;
        // The values sit around the limits: 500 is below 1000, 700 and 701 are above 600 but below
        // 800.
        std::int32_t recNo;  // inserted; record 2 is changed to recNo + 1
        TStatus expected;
    };
    // Each loosening step undoes the tightening before it, so rules do not pile up across steps.
    const std::vector<RuleStep> steps = {
        {"minimum raised", ledger::RecNo, [](auto& f) { f.minimum = "1000"; }, 500, status::BelowMinimum},
        {"minimum dropped", ledger::RecNo, [](auto& f) { f.minimum.clear(); }, 500, status::Ok},
        {"maximum lowered", ledger::RecNo, [](auto& f) { f.maximum = "600"; }, 700, status::AboveMaximum},
        {"maximum raised", ledger::RecNo, [](auto& f) { f.maximum = "800"; }, 700, status::Ok},
        {"required", ledger::Account, [](auto& f) { f.required = 1; }, 710, status::ValueRequired},
        {"not required", ledger::Account, [](auto& f) { f.required = 0; }, 710, status::Ok},
    };
    Seed();
    T().OpenTable();
    auto modify = [&](std::uint16_t field, const std::function<void(EngineFieldDescriptor&)>& change) {
        EngineFieldDescriptor d = T().StoredFields()[field - 1u];
        change(d);
        T().ModifyFieldDefinition(field, d);
    };
    auto setRecNo = [&](std::vector<std::uint8_t>& record, std::int32_t recNo) {
        std::uint8_t value[4];
        StoreU32(value, static_cast<std::uint32_t>(recNo));
        StoreSlotField(record.data(), ledger::FieldOf(T(), ledger::RecNo), value);
    };
    for (const RuleStep& s : steps) {
        SCOPED_TRACE(s.what);
        modify(s.field, s.change);
        // Entry built with only a RecNo leaves Account null, which the required step refuses.
        EXPECT_EQ(StatusOf([&] { T().InsertRecord(Entry(T(), s.recNo).data()); }), s.expected);
        T().SetCurrentRecord(ledger::FindRecNo(T(), 2));
        std::vector<std::uint8_t> changed = ledger::ReadSlot(T(), T().CurrentRecordNumber());
        changed.resize(T().GetRecordSize());
        setRecNo(changed, s.recNo + 1);
        EXPECT_EQ(StatusOf([&] { T().ModifyRecord(changed.data(), false, true); }), s.expected);
        // The changed number is found only when the update passed.
        EXPECT_EQ(ledger::FindRecNo(T(), s.recNo + 1) != 0, s.expected == status::Ok);
        if (s.expected == status::Ok) {
            // Back, so that the next step finds record 2 again.
            T().SetCurrentRecord(ledger::FindRecNo(T(), s.recNo + 1));
            setRecNo(changed, 2);
            T().ModifyRecord(changed.data(), false, true);
        }
    }
    // InitRecord fills a blank buffer with the field defaults; an empty default reads back as
    // null.
    std::vector<std::uint8_t> blank(T().GetRecordSize(), 0);
    for (const char* value : {"Main", ""}) {
        SCOPED_TRACE(std::string("default ") + value);
        modify(ledger::Account, [&](auto& f) { f.defaultValue = value; });
        T().Fields().InitRecord(blank.data());
        EXPECT_EQ(Text(blank, "Account"), *value != 0 ? value : "<null>");
    }
    T().CloseTable();
}

// An in-memory table goes through the same combined index and field rebuild.
TEST_F(RestructureTest, InMemoryTableRebuildsToo) {
    T().SetInMemory(true);
    Seed();
    TRestructureArgs args = Args();
    args.table.indexes.push_back(Index("KIND", {ledger::Kind}, false));
    args.table.fields.push_back(ledger::Field(40, "Extra", ft::Int32));
    RestructureTable(T(), args);
    ExpectRecords(All());
}

TEST_F(RestructureTest, CloneSeesTheSameRecordsAndPosition) {
    Seed();
    T().SetExclusive(false);
    T().OpenTable();
    TDataFileCursor cursor(T());
    cursor.SwitchToIndex("ITEM");
    // The range runs from Item3 to Item5 inclusive on the ITEM index.
    std::vector<std::uint8_t> low = Entry(T(), 0, "Item3"), high = Entry(T(), 0, "Item5");
    cursor.SetRange(false, low.data(), 1, high.data(), 1);
    // The first filter, RecNo > 12, is activated; the second, RecNo < 3, is only added, so the
    // clone must copy both with their states.
    for (bool active : {true, false}) {
        ExprNodePtr tree = testing::ParseText(active ? "RecNo > 12" : "RecNo < 3");
        ExprFieldListBinder binder({{"RecNo", ledger::RecNo, ExprType::Int32, 0, 4, 0}});
        // Types are checked against a binder mapping RecNo to a 4-byte Int32 field before the tree
        // is handed to the cursor.
        CheckExpressionTypes(kSqlErrorCode, "ctx", *tree, binder);
        TFilter* handle = nullptr;
        ASSERT_EQ(cursor.AddFilter(std::move(tree), false, handle), status::Ok);
        if (active) {
            ASSERT_EQ(cursor.ActivateFilter(handle), status::Ok);
        }
    }
    // Advanced twice so the clone is compared at a position other than the first record.
    cursor.First();
    EXPECT_EQ(cursor.GetNextRecord(nullptr), status::Ok);
    EXPECT_EQ(cursor.GetNextRecord(nullptr), status::Ok);
    auto clone = CloneCursor(T());
    TDataFileCursor cloned(*clone);
    // Items 3 to 5 occur at records 3, 10, 17, 24, 4, 11, 18, 5, 12, 19; above 12 leaves 17, 18,
    // 19 and 24.
    EXPECT_EQ(cloned.GetRecordCount(), 4);  // RecNo 17, 18, 19 and 24
    ASSERT_EQ(clone->IndexFile().GetFilterCount(), 2);
    EXPECT_TRUE(clone->IndexFile().GetFilter(0)->Active());
    EXPECT_FALSE(clone->IndexFile().GetFilter(1)->Active());
    EXPECT_EQ(cloned.GetCurrentIndexName(), "ITEM");
    EXPECT_EQ(clone->CurrentRecordNumber(), T().CurrentRecordNumber());
    EXPECT_EQ(cloned.GetRecordCount(), cursor.GetRecordCount());
    EXPECT_EQ(cloned.GetRecNo(), cursor.GetRecNo());
    EXPECT_TRUE(cloned.IsRangeActive());
    const std::vector<std::uint8_t> mine(T().CurrentRecordBuffer(), T().CurrentRecordBuffer() + T().Header().recordSize);
    const std::vector<std::uint8_t> theirs(clone->CurrentRecordBuffer(),
                                           clone->CurrentRecordBuffer() + clone->Header().recordSize);
    EXPECT_EQ(theirs, mine);
    // The clone is released before the table it was taken from is closed.
    clone.reset();
    T().CloseTable();

    T().SetExclusive(true);
    // Reopened exclusive, cloning must fail with AccessDenied.
    T().OpenTable();
    try {
        CloneCursor(T());
        ADD_FAILURE() << "an exclusive table was cloned";
    } catch (const EDbEngineError& e) {
        EXPECT_EQ(e.ErrorCode(), status::AccessDenied);
    }
    T().CloseTable();
}

}  // namespace
}  // namespace orrisel::engine
