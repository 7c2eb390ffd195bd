/*
 * Integration tests for the table component: creating, restructuring, opening, indexing, linking
 * and maintaining ledger tables in a fresh temporary directory. The fixture gives each test its
 * own directory and turns the shared session on and off around it. Helpers build the entry and
 * detail tables the way the ledger does, in two steps: CreateTable from the plain field and index
 * lists, then AlterTable from the restructure lists, which carry defaults, minimums and field
 * numbers. Tests either drive the table component or read the written files back through the
 * lower-level data file and cursor classes, and compare error messages exactly.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/table/DataFile.h"
#include "engine/table/DataFileCursor.h"
#include "engine/dataset/DbDatabase.h"
#include "engine/base/DbEngineError.h"
#include "engine/dataset/DbSessionComponent.h"
#include "engine/dataset/DbTable.h"
#include "engine/index/IndexFile.h"
#include "engine/base/ValueConvert.h"
#include "platform/data/DataSource.h"
#include "platform/data/DatabaseError.h"
#include "platform/data/Field.h"

namespace orrisel::engine {
namespace {

using namespace data;

const std::string kIncome = "\xBC\xF6\xC0\xD4";  // "수입" in code page 949

// Runs the action and returns the message of the EDatabaseError it throws, or an empty string if
// it throws nothing; any other exception passes through to the test. Callers compare against an
// empty string to show that an action was accepted.
template <class F>
std::string ErrorOf(F&& action) {
    try {
        action();
    } catch (const EDatabaseError& e) {
        return e.what();
    }
    return {};
}

// One field of a ledger table. defaultValue and minimum go only to the restructure list, since the
// plain field list has nowhere to hold them.
struct Column {
    const char* name;
    TFieldType type;
    int size;
    bool required;
    const char* defaultValue;
    const char* minimum;
};

// A table as the ledger's creation routines make it: fields and indexes,
// created when missing, then altered to carry defaults, minimums, locale
// and description.
void CreateLedgerTable(TDbTable& t, const std::string& dir, const char* tableName, const std::vector<Column>& columns,
                       const std::vector<TIndexDef>& indexes, const char* description) {
    t.SetDatabaseName(dir);
    t.SetTableName(tableName);
    t.SetExclusive(true);
    // Both plain lists are cleared before filling, so a table object reused for a second table or
    // a second run starts from nothing.
    t.FieldDefs().Clear();
    for (const Column& c : columns) t.FieldDefs().Add(c.name, c.type, c.size, c.required);
    t.IndexDefs().Clear();
    for (const TIndexDef& x : indexes) t.IndexDefs().Add(x.Name, x.Fields, x.Options);
    // CreateTable runs only on the first call; on a later start the table already exists and only
    // the alteration below runs again.
    if (!t.Exists()) t.CreateTable();
    t.RestructureFieldDefs().Clear();
    // Field numbers are 1-based positions in the column list, so the fields keep their order: the
    // first column gets 1 and the eighth gets 8.
    for (std::size_t i = 0; i < columns.size(); ++i) {
        const Column& c = columns[i];
        t.RestructureFieldDefs().Add(c.name, c.type, c.size, c.required, c.defaultValue, c.minimum, "", "",
                                     static_cast<std::int32_t>(i + 1));
    }
    t.RestructureIndexDefs().Clear();
    for (const TIndexDef& x : indexes) t.RestructureIndexDefs().Add(x.Name, x.Fields, x.Options, 0);
    // The entry-table test reads 1042 back as the header's locale id and the description as the
    // header's description.
    t.AlterTable(1042, 0, 1, 0, false, "", description, 512, true);
}

// The ledger's entry table: an auto-increment primary key, a required date and kind, and money
// columns whose default and minimum are both 0.
void CreateMainDb(TDbTable& t, const std::string& dir) {
    CreateLedgerTable(t, dir, "MainDb.Dat",
                      {{"RecNo", ftAutoInc, 0, false, "", ""},
                       {"Date", ftDate, 0, true, "", ""},
                       {"Kind", ftString, 4, true, "", ""},
                       {"Item", ftString, 30, false, "", ""},
                       {"Income", ftCurrency, 0, false, "0", "0"},
                       {"Outcome", ftCurrency, 0, false, "0", "0"},
                       {"Account", ftInteger, 0, false, "1", "1"},
                       {"Bigo", ftString, 200, false, "", ""}},
                      {{"", "RecNo", ixPrimary | ixUnique}, {"Date", "Date", 0}}, "Orrisel");
}

// The detail-line table: lines linked to an entry by MasterIndex.
void CreateDetail(TDbTable& t, const std::string& dir) {
    CreateLedgerTable(t, dir, "Detail.Dat",
                      {{"RecNo", ftAutoInc, 0, false, "", ""},
                       {"MasterIndex", ftInteger, 0, true, "", ""},
                       {"Name", ftString, 30, false, "", ""},
                       {"Money", ftCurrency, 0, false, "0", "0"}},
                      {{"", "RecNo", ixPrimary | ixUnique}, {"MasterIndex", "MasterIndex", 0}}, "Detail");
}

// Each test gets a directory named after the test and the process id, so tests and parallel runs
// never share table files.
class DbTableTest : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        dir_ = std::filesystem::temp_directory_path() / ("orrisel-dbtable-" + test + "-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir_);
        // The session is turned on before any table is touched and off before the files are
        // removed, so no table still holds them when the directory goes.
        Session().SetActive(true);
    }
    void TearDown() override {
        Session().SetActive(false);
        std::filesystem::remove_all(dir_);
    }
    // DatabaseName is given as a directory with a trailing separator. Later tests set Dir() again
    // and expect it to count as no change.
    std::string Dir() const { return dir_.string() + "/"; }

    // The ledger's entry table, made and left closed, with entries on the
    // given days (income 100 x n for the n-th).
    void MakeEntries(const std::vector<int>& days) {
        {
            // The maker lives in its own scope because CreateLedgerTable sets it exclusive, and
            // the shared table below then opens the files without it.
            TDbTable maker;
            CreateMainDb(maker, Dir());
        }
        TDbTable t;
        Open(t, "MainDb.Dat");
        for (std::size_t i = 0; i < days.size(); ++i) {
            t.Append();
            // For days {7, 14} the first entry is dated 45007 with income 100, and the second
            // 45014 with income 200.
            t.FieldByName("Date").SetAsDateTime(45000 + days[i]);
            t.FieldByName("Kind").SetAsString(kIncome);
            t.FieldByName("Item").SetAsString("Item" + std::to_string(i + 1));
            t.FieldByName("Income").SetAsCurrency(Currency::FromUnits(100 * static_cast<std::int64_t>(i + 1)));
            t.Post();
        }
    }
    void Open(TDbTable& t, const std::string& tableName) {
        t.SetDatabaseName(Dir());
        t.SetTableName(tableName);
        t.Open();
    }
    // A field's values from the first record to the last.
    static std::vector<std::string> Column(TDbTable& t, const char* field) {
        std::vector<std::string> out;
        // Leaves the cursor at Eof, so a caller that wants to read a record after this must move
        // first.
        for (t.First(); !t.Eof(); t.Next()) out.push_back(t.FieldByName(field).AsString());
        return out;
    }
    // File names in the directory, upper-cased.
    std::vector<std::string> Files() const {
        std::vector<std::string> out;
        for (const auto& entry : std::filesystem::directory_iterator(dir_)) {
            std::string name = entry.path().filename().string();
            // Upper-casing makes the comparisons independent of the case in which the engine
            // writes names and extensions.
            for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            out.push_back(name);
        }
        // The directory order is not fixed, so the list is sorted to compare against literal
        // vectors.
        std::sort(out.begin(), out.end());
        return out;
    }
    // Backups a rebuild leaves of the old files.
    std::vector<std::string> Backups() const {
        std::vector<std::string> out;
        for (const std::string& name : Files())
            for (const char* ext : {".DBK", ".IBK", ".BBK"})
                if (name.ends_with(ext)) out.push_back(name);
        return out;
    }

    std::filesystem::path dir_;
};

// ---- creating the ledger's tables

TEST_F(DbTableTest, CreatesTheEntryTableWithRulesLocaleAndDescription) {
    for (int run = 0; run < 2; ++run) {  // the ledger runs it at every start
        TDbTable t;
        CreateMainDb(t, Dir());
        // Only the data and index files may exist: the alteration on each run must leave no backup
        // of the old files.
        EXPECT_EQ(Files(), (std::vector<std::string>{"MAINDB.DAT", "MAINDB.IDX"})) << "no backups, run " << run;
    }
    TDataFile file;
    file.SetFileName(Dir() + "MainDb.Dat");
    file.OpenTable();
    // The header is read through the low-level file class, not the table component, to check what
    // is actually stored on disk.
    EXPECT_EQ(file.Header().localeId, 1042);
    EXPECT_EQ(file.Header().description, "Orrisel");
    EXPECT_EQ(file.Header().creator1, 1);
    struct Expected {
        const char* name;
        std::uint8_t type, subType, size, required;
        const char* defaultValue;
        const char* minimum;
    } expected[] = {
        {"RecNo", fieldtype::Int32, fieldsubtype::AutoIncrement, 0, 0, "", ""},
        {"Date", fieldtype::Date, 0, 0, 1, "", ""},
        {"Kind", fieldtype::String, 0, 4, 1, "", ""},
        {"Item", fieldtype::String, 0, 30, 0, "", ""},
        {"Income", fieldtype::Float, fieldsubtype::Money, 0, 0, "0", "0"},
        {"Outcome", fieldtype::Float, fieldsubtype::Money, 0, 0, "0", "0"},
        {"Account", fieldtype::Int32, 0, 0, 0, "1", "1"},
        {"Bigo", fieldtype::String, 0, 200, 0, "", ""},
    };
    // Currency fields are stored as floats with the money subtype and auto-increment as Int32 with
    // its own subtype. A String keeps its size while other types store 0, and no maximum is ever
    // set.
    ASSERT_EQ(file.StoredFields().size(), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        const EngineFieldDescriptor& f = file.StoredFields()[i];
        const Expected& e = expected[i];
        EXPECT_EQ(f.fieldNumber, i + 1);
        EXPECT_EQ(f.name, e.name);
        EXPECT_EQ(f.fieldType, e.type) << e.name;
        EXPECT_EQ(f.subType, e.subType) << e.name;
        EXPECT_EQ(f.size, e.size) << e.name;
        EXPECT_EQ(f.required, e.required) << e.name;
        EXPECT_EQ(f.defaultValue, e.defaultValue) << e.name;
        EXPECT_EQ(f.minimum, e.minimum) << e.name;
        EXPECT_EQ(f.maximum, "") << e.name;
    }
    // The primary index is descriptor 0 and the one secondary index is descriptor 1, keyed on
    // field number 2, the date.
    ASSERT_EQ(TDataFileCursor(file).GetSecondaryIndexCount(), 1);
    const TIndexDescriptor primary = TDataFileCursor(file).GetIndexDescriptor(0);
    EXPECT_EQ(primary.fieldCount, 1);
    EXPECT_EQ(primary.fieldNumbers[0], 1);
    EXPECT_EQ(primary.unique, 1);
    const TIndexDescriptor date = TDataFileCursor(file).GetIndexDescriptor(1);
    // The secondary index name is stored upper-cased, although it was defined as "Date".
    EXPECT_EQ(date.name, "DATE");
    EXPECT_EQ(date.fieldCount, 1);
    EXPECT_EQ(date.fieldNumbers[0], 2);
    EXPECT_EQ(date.unique, 0);
    file.CloseTable();

    TDbTable t;
    t.SetDatabaseName(Dir());
    t.SetTableName("MainDb.Dat");
    // IndexDefs().Update works on a closed table: it reads the stored lists, giving the primary
    // index an empty name and the secondary its stored upper-case name.
    t.IndexDefs().Update();
    ASSERT_EQ(t.IndexDefs().Count(), 2);
    EXPECT_EQ(t.IndexDefs()[0].Name, "");
    EXPECT_EQ(t.IndexDefs()[0].Fields, "RecNo");
    EXPECT_EQ(t.IndexDefs()[0].Options, ixPrimary | ixUnique);
    EXPECT_EQ(t.IndexDefs()[1].Name, "DATE");
    EXPECT_EQ(t.IndexDefs()[1].Fields, "Date");
    EXPECT_EQ(t.IndexDefs()[1].Options, 0u);
    EXPECT_EQ(t.FieldDefs().Count(), 8) << "the field list comes with it";
    EXPECT_EQ(t.Database(), nullptr) << "the database is let go after reading the lists";
}

TEST_F(DbTableTest, NewEntriesTakeDefaultsAndMinimumsAreChecked) {
    MakeEntries({});
    TDbTable t;
    Open(t, "MainDb.Dat");
    // Only the required fields are set, so everything else must come from the defaults written by
    // AlterTable.
    t.Append();
    t.FieldByName("Date").SetAsDateTime(45000);
    t.FieldByName("Kind").SetAsString(kIncome);
    t.Post();
    // The first auto-increment value in an empty table is 1.
    EXPECT_EQ(t.FieldByName("RecNo").AsInteger(), 1);
    EXPECT_EQ(t.FieldByName("Income").AsCurrency(), Currency{});
    EXPECT_EQ(t.FieldByName("Outcome").AsCurrency(), Currency{});
    EXPECT_EQ(t.FieldByName("Account").AsInteger(), 1);
    EXPECT_EQ(t.FieldByName("Kind").AsString(), kIncome);

    // Each change breaks one rule: Account's minimum of 1, the money minimum of 0 (even the
    // smallest scaled negative amount), or Kind being required.
    const std::vector<std::pair<const char*, std::function<void(TDbTable&)>>> refused = {
        {"Account 0", [](TDbTable& d) { d.FieldByName("Account").SetAsInteger(0); }},
        {"negative Income", [](TDbTable& d) { d.FieldByName("Income").SetAsCurrency(Currency::FromUnits(-1)); }},
        {"negative Outcome", [](TDbTable& d) { d.FieldByName("Outcome").SetAsCurrency(Currency::FromScaled(-1)); }},
        {"no Kind", [](TDbTable& d) { d.FieldByName("Kind").Clear(); }},
    };
    for (const auto& [what, change] : refused) {
        t.Append();
        t.FieldByName("Date").SetAsDateTime(45007);
        t.FieldByName("Kind").SetAsString(kIncome);
        // The change is applied after the valid Date and Kind are set, so each refused Post is due
        // only to that one change.
        change(t);
        EXPECT_THROW(t.Post(), EDatabaseError) << what;
        t.Cancel();
    }
    // Only the first entry was posted; every refused Append was cancelled.
    EXPECT_EQ(t.RecordCount(), 1);
}

// ---- master and detail

class DbTableMasterTest : public DbTableTest {
protected:
    void SetUp() override {
        DbTableTest::SetUp();
        // Three entries, RecNo 1 to 3, dated on days 7, 14 and 21.
        MakeEntries({7, 14, 21});
        {
            TDbTable maker;
            CreateDetail(maker, Dir());
        }
        TDbTable lines;
        Open(lines, "Detail.Dat");
        const std::vector<std::pair<int, const char*>> rows = {{3, "Kim"}, {1, "Lee"}, {3, "Park"}, {1, "Choi"}, {3, "Han"}};
        for (const auto& [master, name] : rows) {
            lines.Append();
            lines.FieldByName("MasterIndex").SetAsInteger(master);
            lines.FieldByName("Name").SetAsString(name);
            lines.Post();
        }
        // main_ opens first; detail_ is only configured here so each test can change its settings
        // before opening it.
        Open(main_, "MainDb.Dat");
        mainSource_.SetDataSet(&main_);
        detail_.SetDatabaseName(Dir());
        detail_.SetTableName("Detail.Dat");
        detail_.SetMasterSource(&mainSource_);
        // Master field RecNo is matched against the first field of the detail's current index,
        // which is MasterIndex here.
        detail_.SetMasterFields("RecNo");
        detail_.SetIndexName("MasterIndex");
    }
    void TearDown() override {
        // Both tables are closed before the base TearDown turns off the session and deletes the
        // directory.
        detail_.Close();
        main_.Close();
        DbTableTest::TearDown();
    }
    std::vector<std::string> Names() { return Column(detail_, "Name"); }

    TDbTable main_;
    TDataSource mainSource_;
    TDbTable detail_;
};

TEST_F(DbTableMasterTest, DetailShowsTheCurrentMastersLinesAndFollowsIt) {
    detail_.Open();
    EXPECT_EQ(Names(), (std::vector<std::string>{"Lee", "Choi"}));
    main_.Next();
    EXPECT_TRUE(detail_.IsEmpty()) << "entry 2 has no lines";
    main_.Next();
    EXPECT_EQ(Names(), (std::vector<std::string>{"Kim", "Park", "Han"}));
    // RecordCount counts only the master's range: 3 of the 5 lines.
    EXPECT_EQ(detail_.RecordCount(), 3);
    main_.First();
    EXPECT_EQ(Names(), (std::vector<std::string>{"Lee", "Choi"}));
    // Locate on the master moves the detail as well: entry 3's first line is detail RecNo 1.
    ASSERT_TRUE(main_.Locate("RecNo", {Variant(3)}, 0));
    EXPECT_EQ(detail_.FieldByName("Name").AsString(), "Kim");
}

TEST_F(DbTableMasterTest, NewDetailLinesTakeTheMastersKey) {
    detail_.Open();
    main_.Next();
    detail_.Append();
    // Append fills the link field from the master's current RecNo, 2 here.
    EXPECT_EQ(detail_.FieldByName("MasterIndex").AsInteger(), 2);
    detail_.FieldByName("Name").SetAsString("Jung");
    // Moving the master while the detail is in insert state posts the new line, then re-ranges the
    // detail.
    main_.Next();  // the master moving posts the detail's new line first
    EXPECT_EQ(detail_.State(), dsBrowse);
    main_.Prior();
    // Back on entry 2, the line posted on its behalf is its only line.
    EXPECT_EQ(Names(), (std::vector<std::string>{"Jung"}));
}

TEST_F(DbTableMasterTest, WithoutMasterFieldsTheDetailShowsAll) {
    detail_.SetMasterFields("");
    detail_.Open();
    // With no master fields the detail is not ranged, and all 5 lines show.
    EXPECT_EQ(detail_.RecordCount(), 5);
    detail_.SetMasterFields("RecNo");
    // Setting master fields on an open detail applies the range at once, without reopening.
    EXPECT_EQ(Names(), (std::vector<std::string>{"Lee", "Choi"}));
    detail_.SetMasterFields("");
    EXPECT_EQ(detail_.RecordCount(), 5);
    detail_.SetMasterFields("RecNo");
    main_.Close();
    // Closing the master lifts the range without clearing the detail's master fields.
    EXPECT_EQ(detail_.RecordCount(), 5) << "a closed master limits nothing";
}

TEST_F(DbTableMasterTest, SwitchingTheIndexKeepsTheMasterRange) {
    detail_.SetIndexName("");
    detail_.Open();
    // Without MasterIndex the primary index is used, so the master's RecNo 1 selects the detail
    // line whose own RecNo is 1.
    EXPECT_EQ(Names(), (std::vector<std::string>{"Kim"})) << "the line whose own RecNo is the master's";
    detail_.SetIndexName("MasterIndex");
    // Changing the index on an open detail re-applies the master range on the new index.
    EXPECT_EQ(Names(), (std::vector<std::string>{"Lee", "Choi"}));
    main_.Next();
    EXPECT_TRUE(detail_.IsEmpty());
    main_.Next();
    EXPECT_EQ(Names(), (std::vector<std::string>{"Kim", "Park", "Han"}));
}

TEST_F(DbTableMasterTest, CircularLinksAreRefused) {
    TDataSource detailSource;
    detailSource.SetDataSet(&detail_);
    // The detail already takes main_ as its master, so making main_ follow the detail would close
    // a loop.
    EXPECT_EQ(ErrorOf([&] { main_.SetMasterSource(&detailSource); }), "Circular datalinks are not allowed");
    TDataSource own;
    own.SetDataSet(&main_);
    // A table cannot be its own master either.
    EXPECT_EQ(ErrorOf([&] { main_.SetMasterSource(&own); }), "Circular datalinks are not allowed");
    // Refused links leave the master source unset.
    EXPECT_EQ(main_.MasterSource(), nullptr);
}

// ---- maintenance

TEST_F(DbTableTest, ExistsAnswersForTheFileOrTheOpenTable) {
    TDbTable t;
    // With no table name there is nothing to look for, so Exists answers false.
    EXPECT_FALSE(t.Exists()) << "no table name";
    t.SetDatabaseName(Dir());
    t.SetTableName("MainDb.Dat");
    EXPECT_FALSE(t.Exists());
    MakeEntries({7});
    // t was never opened; Exists asks the disk, and MakeEntries has since written the files.
    EXPECT_TRUE(t.Exists());
    t.Open();
    const std::filesystem::path moved = dir_.string() + "-moved";
    std::filesystem::rename(dir_, moved);
    // While open, Exists answers from the open table, even though the files are no longer at their
    // path.
    EXPECT_TRUE(t.Exists()) << "open: the disk is not asked";
    t.Close();
    // Once closed, the disk is asked again and the moved files are not found until they are moved
    // back.
    EXPECT_FALSE(t.Exists());
    std::filesystem::rename(moved, dir_);
    EXPECT_TRUE(t.Exists());
}

TEST_F(DbTableTest, DeleteTableRemovesItsFiles) {
    MakeEntries({7});
    std::filesystem::create_directories(dir_ / "keep");
    TDbTable t;
    Open(t, "MainDb.Dat");
    // Deleting is refused while the table is open, with the generic open-dataset message.
    EXPECT_EQ(ErrorOf([&] { t.DeleteTable(); }), "Cannot perform this operation on an open dataset");
    t.Close();
    t.DeleteTable();
    EXPECT_FALSE(t.Exists());
    // Only the table's own files are removed; the unrelated subdirectory stays.
    EXPECT_EQ(Files(), (std::vector<std::string>{"KEEP"}));
    // Deleting a table whose files are gone is an engine error.
    EXPECT_THROW(t.DeleteTable(), EDbEngineError);
}

TEST_F(DbTableTest, EmptyTableRemovesEveryRecord) {
    MakeEntries({7, 14, 21});
    TDbTable t;
    t.SetDatabaseName(Dir());
    t.SetTableName("MainDb.Dat");
    // On a closed table EmptyTable works even when the table is not set exclusive.
    t.EmptyTable();
    t.Open();
    EXPECT_TRUE(t.IsEmpty());
    t.Append();
    t.FieldByName("Date").SetAsDateTime(45000);
    t.FieldByName("Kind").SetAsString(kIncome);
    t.Post();
    // Open in shared mode, EmptyTable fails and the posted record stays.
    EXPECT_THROW(t.EmptyTable(), EDbEngineError) << "a shared table cannot be emptied";
    EXPECT_EQ(t.RecordCount(), 1);
    t.Close();
    t.SetExclusive(true);
    t.Open();
    // Opened exclusively, the open table can be emptied in place.
    t.EmptyTable();
    EXPECT_TRUE(t.IsEmpty());
    EXPECT_EQ(t.RecordCount(), 0);
}

TEST_F(DbTableTest, InMemoryTablesLiveInTheSession) {
    TDbTable t;
    t.SetInMemory(true);
    CreateMainDb(t, Dir());
    // An in-memory table writes nothing into the directory, yet Exists reports it, because it is
    // held by the session.
    EXPECT_TRUE(Files().empty()) << "nothing on disk";
    EXPECT_TRUE(t.Exists());
    // CreateLedgerTable left the table exclusive; it is set shared before opening.
    t.SetExclusive(false);
    t.Open();
    t.Append();
    t.FieldByName("Date").SetAsDateTime(45000);
    t.FieldByName("Kind").SetAsString(kIncome);
    t.Post();
    t.Close();
    t.Open();
    // The record survives Close and Open because the session keeps the table while it is closed.
    EXPECT_EQ(t.RecordCount(), 1);
    EXPECT_EQ(t.FieldByName("Account").AsInteger(), 1) << "altered in memory too";
    t.Close();
    TDbTable onDisk;
    onDisk.SetDatabaseName(Dir());
    onDisk.SetTableName("MainDb.Dat");
    // A second table with the same names but not in memory looks on disk and finds nothing there.
    EXPECT_FALSE(onDisk.Exists());
    t.DeleteTable();
    EXPECT_FALSE(t.Exists());
}

TEST_F(DbTableTest, CreateTableWithoutFieldDefsUsesTheComponentsFields) {
    TDbTable t;
    t.SetDatabaseName(Dir());
    t.SetTableName("Names.Dat");
    // The fields are created as components owned by the table while FieldDefs stays empty, so
    // CreateTable must build the stored fields from them.
    for (const TFieldDef& def : {TFieldDef{"Code", ftInteger, 0, true, 1, 0}, TFieldDef{"Name", ftString, 20, false, 2, 0}})
        def.CreateField(&t, &t);
    t.IndexDefs().Add("", "Code", ixPrimary | ixUnique);
    t.SetExclusive(true);
    t.CreateTable();
    t.FieldDefs().Clear();
    // Reading the definitions back from the file shows that both fields were written with their
    // required flag and size.
    t.FieldDefs().Update();
    ASSERT_EQ(t.FieldDefs().Count(), 2);
    EXPECT_EQ(t.FieldDefs()[0].Name, "Code");
    EXPECT_TRUE(t.FieldDefs()[0].Required);
    EXPECT_EQ(t.FieldDefs()[1].Name, "Name");
    EXPECT_EQ(t.FieldDefs()[1].DataType, ftString);
    EXPECT_EQ(t.FieldDefs()[1].Size, 20);
}

TEST_F(DbTableTest, CreateTableRefusesUnknownIndexFields) {
    TDbTable t;
    t.SetDatabaseName(Dir());
    t.SetTableName("Bad.Dat");
    t.SetExclusive(true);
    t.FieldDefs().Add("Code", ftInteger);
    t.IndexDefs().Add("", "Cod", ixPrimary);
    // Index field names are checked against the defined fields before anything is written.
    EXPECT_EQ(ErrorOf([&] { t.CreateTable(); }), "Field 'Cod' not found");
    t.IndexDefs().Clear();
    // With no primary index at all, CreateTable fails in the engine.
    EXPECT_THROW(t.CreateTable(), EDbEngineError) << "no primary index";
    // Neither failed creation leaves a file behind.
    EXPECT_TRUE(Files().empty());
}

TEST_F(DbTableTest, AlterTableReportsLostDataAndProgress) {
    MakeEntries({7, 14, 21});
    TDbTable t;
    Open(t, "MainDb.Dat");
    // The second entry loses its Item, so it will break the required rule set below.
    t.Next();
    t.Edit();
    t.FieldByName("Item").Clear();
    t.Post();
    t.Close();
    t.SetExclusive(true);
    // Item made required: the entry without one cannot stay.
    TRestructureFieldDefs& f = t.RestructureFieldDefs();
    // Five fields out of eight: Outcome, Account and Bigo are dropped, and Item becomes required.
    for (const auto& [name, type, size, required, number] :
         std::vector<std::tuple<const char*, TFieldType, int, bool, int>>{
             {"RecNo", ftAutoInc, 0, false, 1}, {"Date", ftDate, 0, true, 2}, {"Kind", ftString, 4, true, 3},
             {"Item", ftString, 30, true, 4}, {"Income", ftCurrency, 0, false, 5}})
        f.Add(name, type, size, required, "", "", "", "", number);
    t.RestructureIndexDefs().Add("", "RecNo", ixPrimary | ixUnique);
    std::vector<std::pair<TDataLossCause, std::string>> lost;
    int progress = 0;
    bool go = false;
    // Called for each loss. cont decides whether the alteration goes on; here it takes the current
    // value of go.
    t.OnDataLost = [&](TDbTable& sender, TDataLossCause cause, const std::string& info, bool& cont, bool&) {
        EXPECT_EQ(&sender, &t);
        lost.emplace_back(cause, info);
        cont = go;
    };
    // Called as records are copied; percent must never exceed 100.
    t.OnRestructureProgress = [&](TDbTable&, std::int32_t, std::uint16_t percent) {
        EXPECT_LE(percent, 100);
        ++progress;
    };
    // With go false the first reported loss stops the alteration, and the table keeps its 8 fields
    // and 3 records.
    t.AlterTable(1042, 0, 1, 0, false, "", "Orrisel", 512, true);
    ASSERT_FALSE(lost.empty());
    // A stopped alteration leaves no backup files either.
    EXPECT_TRUE(Backups().empty());
    t.SetExclusive(false);
    t.Open();
    EXPECT_EQ(t.FieldCount(), 8);
    EXPECT_EQ(t.RecordCount(), 3);
    t.Close();

    lost.clear();
    progress = 0;
    go = true;
    // With go true every loss is accepted and the rebuild runs to the end.
    t.AlterTable(1042, 0, 1, 0, false, "", "Orrisel", 512, true);
    ASSERT_FALSE(lost.empty());
    // A dropped field is reported once per record: 3 entries give 3 reports for Outcome.
    const auto dropped = std::count(lost.begin(), lost.end(), std::make_pair(dlcFieldDropped, std::string("Outcome")));
    EXPECT_EQ(dropped, 3) << "Outcome is lost from each entry";
    // Only entry 2 breaks the required Item rule, so one report, and that entry is not copied.
    EXPECT_EQ(std::count(lost.begin(), lost.end(), std::make_pair(dlcRuleFailed, std::string("Item"))), 1);
    // Three records, three progress calls.
    EXPECT_EQ(progress, 3);
    t.Open();
    EXPECT_EQ(t.FieldCount(), 5);
    // Entry 2 is gone, so only the first and third items remain.
    EXPECT_EQ(Column(t, "Item"), (std::vector<std::string>{"Item1", "Item3"}));
    EXPECT_TRUE(Backups().empty());
}

TEST_F(DbTableTest, RestructureListsRefuseBadDefinitions) {
    TDbTable t;
    TRestructureFieldDefs& f = t.RestructureFieldDefs();
    // These three valid fields fill the list before the refused cases are tried.
    f.Add("Income", ftCurrency, 0, false, "0", "0", "", "", 5);
    f.Add("Name", ftString, 250, false, "", "", "", "", 6);
    f.Add("Rate", ftBCD, 8, false, "", "", "", "", 7);
    const struct {
        const char* name;
        TFieldType type;
        int size;
        const char* message;
    } cases[] = {
        {"", ftInteger, 0, "Field name missing"},
        {"income", ftInteger, 0, "Duplicate field name 'income'"},
        {"Kind", ftString, 0, "Invalid field size"},
        {"Kind", ftString, 251, "Invalid field size"},
        {"Raw", ftBytes, 0, "Invalid field size"},
        {"Count", ftInteger, 4, "Invalid field size"},
        {"Rate2", ftBCD, 9, "Invalid field size"},
        {"Rate2", ftBCD, -1, "Invalid field size"},
    };
    // Each refused Add throws before changing the list. The cases show string sizes must be 1 to
    // 250, byte fields need a size, integers take size 0, and BCD takes 0 to 8.
    for (const auto& c : cases)
        EXPECT_EQ(ErrorOf([&] { f.Add(c.name, c.type, c.size, false, "", "", "", "", 9); }), c.message) << c.name;
    // None of the refused definitions was added.
    EXPECT_EQ(f.Count(), 3);
    // Find ignores case, as the duplicate-name check does.
    EXPECT_EQ(f.Find("NAME").FieldNo, 6);
    EXPECT_EQ(ErrorOf([&] { f.Find("Nope"); }), "Field 'Nope' not found");

    TRestructureIndexDefs& x = t.RestructureIndexDefs();
    x.Add("Date", "Date", 0);
    // Index names are compared without regard to case, like field names.
    EXPECT_EQ(ErrorOf([&] { x.Add("date", "Item", 0); }), "Duplicate index name 'date'");
    x.Add("ByExpr", "Item", ixExpression);
    // An expression index keeps an empty field list even though fields were passed.
    EXPECT_EQ(x.Find("ByExpr").Fields, "") << "an expression index has no field names";
    x.Clear();
    f.Clear();
    EXPECT_EQ(f.Count() + x.Count(), 0);
}

TEST_F(DbTableTest, AlterTableRefusesIndexFieldsItDoesNotDefine) {
    MakeEntries({});
    TDbTable t;
    t.SetDatabaseName(Dir());
    t.SetTableName("MainDb.Dat");
    t.SetExclusive(true);
    t.RestructureFieldDefs().Add("RecNo", ftAutoInc, 0, false, "", "", "", "", 1);
    t.RestructureIndexDefs().Add("", "RecNo", ixPrimary | ixUnique);
    t.RestructureIndexDefs().Add("Date", "Date", 0);
    // The restructure list defines only RecNo, so the Date index is checked against that list, not
    // against the fields already stored.
    EXPECT_EQ(ErrorOf([&] { t.AlterTable(1042, 0, 1, 0, false, "", "", 512, true); }), "Field 'Date' not found");
}

// ---- indexes

TEST_F(DbTableTest, IndexNameAndIndexFieldNamesChooseTheOrder) {
    MakeEntries({21, 7, 14});
    TDbTable t;
    // IndexName may be set before Open; it is then used when the table opens.
    t.SetIndexName("Date");
    Open(t, "MainDb.Dat");
    // Date order: day 7 (second entry), day 14 (third), day 21 (first).
    EXPECT_EQ(Column(t, "Item"), (std::vector<std::string>{"Item2", "Item3", "Item1"}));
    t.SetIndexName("");
    // An empty IndexName goes back to primary order, by RecNo.
    EXPECT_EQ(Column(t, "Item"), (std::vector<std::string>{"Item1", "Item2", "Item3"}));
    t.SetIndexFieldNames("Date");
    EXPECT_EQ(t.IndexName(), "");
    EXPECT_EQ(t.IndexFieldNames(), "Date");
    EXPECT_EQ(Column(t, "Item"), (std::vector<std::string>{"Item2", "Item3", "Item1"}));
    EXPECT_EQ(ErrorOf([&] { t.SetIndexFieldNames("Item"); }), "No index for fields 'Item'");
    // A failed change keeps the index already in use, along with its order.
    EXPECT_EQ(t.IndexFieldNames(), "Date") << "the index in use stays";
    EXPECT_EQ(Column(t, "Item"), (std::vector<std::string>{"Item2", "Item3", "Item1"}));
    t.SetIndexName("Date");
    EXPECT_EQ(t.IndexFieldNames(), "");
    EXPECT_EQ(t.IndexName(), "Date");
    t.Close();

    t.SetIndexFieldNames("Item");
    // The missing index is found while opening, so the open fails and the database is released.
    EXPECT_EQ(ErrorOf([&] { t.Open(); }), "No index for fields 'Item'");
    EXPECT_FALSE(t.Active());
    EXPECT_EQ(t.Database(), nullptr);
    t.SetIndexName("Nothing");
    // An unknown index name fails in the engine and also leaves the table closed.
    EXPECT_THROW(t.Open(), EDbEngineError);
    EXPECT_FALSE(t.Active());
}

TEST_F(DbTableTest, LocateAndLookupUseAnotherIndexThatServesThem) {
    // RecNo 1 to 4 on days 21, 7, 14, 7, so day 7 matches two entries.
    MakeEntries({21, 7, 14, 7});
    TDbTable t;
    Open(t, "MainDb.Dat");
    // The table is in primary order, so Locate on Date uses the date index through a second
    // cursor.
    ASSERT_TRUE(t.Locate("Date", {Variant::FromDateTime(45014)}, 0));
    EXPECT_EQ(t.FieldByName("Item").AsString(), "Item3");
    EXPECT_EQ(t.Lookup("Date", {Variant::FromDateTime(45021)}, "Item").AsString(), "Item1");
    // Lookup reads through that cursor and leaves the table's current record where it was.
    EXPECT_EQ(t.FieldByName("Item").AsString(), "Item3") << "Lookup stays put";
    // A record added after the second cursor was made is found as well.
    t.Append();
    t.FieldByName("Date").SetAsDateTime(45028);
    t.FieldByName("Kind").SetAsString(kIncome);
    t.FieldByName("Item").SetAsString("Late");
    t.Post();
    t.First();
    // The record posted after the second cursor exists is found through it as well.
    ASSERT_TRUE(t.Locate("Date", {Variant::FromDateTime(45028)}, 0));
    EXPECT_EQ(t.FieldByName("Item").AsString(), "Late");
    t.Next();
    // The found record, RecNo 5, is positioned in the table's own primary order, where it is last.
    EXPECT_TRUE(t.Eof()) << "the table's own order goes on from the found record";
    EXPECT_FALSE(t.Locate("Date", {Variant::FromDateTime(45001)}, 0));
    EXPECT_TRUE(t.Lookup("Date", {Variant::FromDateTime(45001)}, "Item").IsNull());
    // Within a range the second cursor would see more than the table: a scan.
    t.SetLinkRanges({Variant(2)});
    t.ApplyRange();
    // The day-21 entry lies outside the range, so the scan does not find it.
    EXPECT_FALSE(t.Locate("Date", {Variant::FromDateTime(45021)}, 0));
    ASSERT_TRUE(t.Locate("Date", {Variant::FromDateTime(45007)}, 0));
    // Of the two day-7 entries, only RecNo 2 is inside the range.
    EXPECT_EQ(t.FieldByName("Item").AsString(), "Item2");
}

TEST_F(DbTableTest, LocateThroughAnotherIndexKeepsTheFilters) {
    MakeEntries({21, 7, 14, 7});
    TDbTable t;
    Open(t, "MainDb.Dat");
    ASSERT_TRUE(t.Locate("Date", {Variant::FromDateTime(45014)}, 0));
    t.SetFilter("Item <> 'Item3'");
    t.SetFiltered(true);
    // Locate through the date index still honours the filter string.
    EXPECT_FALSE(t.Locate("Date", {Variant::FromDateTime(45014)}, 0)) << "filtered out";
    t.SetFiltered(false);
    // The filter string stays set, so both it and the event are in force once Filtered is on
    // again.
    t.OnFilterRecord = [](TDataSet& d, bool& accept) { accept = d.FieldByName("Item").AsString() != "Item2"; };
    t.SetFiltered(true);
    ASSERT_TRUE(t.Locate("Date", {Variant::FromDateTime(45007)}, 0));
    // Day 7 matches RecNo 2 and 4. The event rejects the second entry, so the fourth is found.
    EXPECT_EQ(t.FieldByName("Item").AsString(), "Item4");
    EXPECT_EQ(t.Lookup("Date", {Variant::FromDateTime(45007)}, "Item").AsString(), "Item4");
}

// ---- settings

TEST_F(DbTableTest, NewTableCarriesTheLockSettings) {
    MakeEntries({7});
    TDbTable t;
    // Lock settings have defaults before any table is opened.
    EXPECT_EQ(t.LockRetryCount(), 15);
    EXPECT_EQ(t.LockWaitTime(), 100);
    EXPECT_EQ(t.EngineVersion(), "1.18");
    t.SetLockRetryCount(4);
    Open(t, "MainDb.Dat");
    // A value set before Open is handed to the engine handle when the table opens.
    EXPECT_EQ(t.Handle()->LockRetryCount(), 4);
    EXPECT_EQ(t.Handle()->LockWaitTime(), 100);
    t.SetLockWaitTime(30);
    // A value changed while open reaches the open handle at once.
    EXPECT_EQ(t.Handle()->LockWaitTime(), 30) << "handed to the open table";
}

TEST_F(DbTableTest, ReadOnlyFileOpensReadOnly) {
    MakeEntries({7});
    const std::filesystem::path data = dir_ / "MainDb.Dat";
    ASSERT_TRUE(std::filesystem::exists(data));
    ::chmod(data.c_str(), 0444);
    TDbTable t;
    Open(t, "MainDb.Dat");
    EXPECT_TRUE(t.ReadOnly());
    EXPECT_FALSE(t.CanModify());
    // Append is refused at the component level with a database error, while reading still works.
    EXPECT_THROW(t.Append(), EDatabaseError);
    EXPECT_EQ(t.FieldByName("Item").AsString(), "Item1");
    // The table is closed before the file mode is restored to 0644, and the directory is removed
    // in TearDown.
    t.Close();
    ::chmod(data.c_str(), 0644);
}

TEST_F(DbTableTest, SettingsOfAnOpenTableAreRefusedUnlessUnchanged) {
    MakeEntries({7});
    TDbTable t;
    Open(t, "MainDb.Dat");
    // Each setter takes a value that differs from the current one when passed true, and the
    // current value when passed false.
    const std::vector<std::pair<const char*, std::function<void(bool change)>>> setters = {
        {"TableName", [&](bool c) { t.SetTableName(c ? "Other.Dat" : "MainDb.Dat"); }},
        {"DatabaseName", [&](bool c) { t.SetDatabaseName(c ? "/tmp/" : Dir()); }},
        {"SessionName", [&](bool c) { t.SetSessionName(c ? "Other" : ""); }},
        {"Exclusive", [&](bool c) { t.SetExclusive(c); }},
        {"ReadOnly", [&](bool c) { t.SetReadOnly(c); }},
        {"InMemory", [&](bool c) { t.SetInMemory(c); }},
        {"StrictChangeDetection", [&](bool c) { t.SetStrictChangeDetection(c); }},
        {"ForceBufferFlush", [&](bool c) { t.SetForceBufferFlush(c); }},
    };
    for (const auto& [name, set] : setters) {
        EXPECT_EQ(ErrorOf([&] { set(true); }), "Cannot perform this operation on an open dataset") << name;
        // Setting a property of an open table to its current value is accepted silently.
        EXPECT_EQ(ErrorOf([&] { set(false); }), "") << name << " unchanged";
    }
    // The refused changes left the table open and unchanged.
    EXPECT_TRUE(t.Active());
    EXPECT_EQ(t.TableName(), "MainDb.Dat");
}

TEST_F(DbTableTest, SameDatabaseNameOnAHeldDatabaseChangesNothing) {
    MakeEntries({7});
    TDbTable t;
    t.SetDatabaseName(Dir());
    t.SetTableName("MainDb.Dat");
    // The prepared flag makes the table hold its database while it is closed.
    t.SetDBFlag(TDbDBDataSet::dbfPrepared, true);  // as a prepared query holds it
    ASSERT_NE(t.Database(), nullptr);
    t.IndexDefs().Update();
    t.SetDatabaseName(Dir());
    t.SetSessionName("");
    // Setting the same database and session name again is no change, so the index list read just
    // before stays valid.
    EXPECT_TRUE(t.IndexDefs().Updated()) << "no property change";
    t.Open();
    EXPECT_EQ(t.RecordCount(), 1);
    t.Close();
    // While the database is held, another database or session is refused with the open-database
    // message, not the open-dataset one.
    EXPECT_EQ(ErrorOf([&] { t.SetDatabaseName("/tmp/"); }), "Cannot perform this operation on an open database.");
    EXPECT_EQ(ErrorOf([&] { t.SetSessionName("Other"); }), "Cannot perform this operation on an open database.");
    EXPECT_EQ(t.DatabaseName(), Dir());
    t.SetDBFlag(TDbDBDataSet::dbfPrepared, false);
    // Clearing the flag lets the database go.
    EXPECT_EQ(t.Database(), nullptr);
    t.SetDatabaseName("/tmp/");
    // A real change of database marks the index list as needing another read.
    EXPECT_FALSE(t.IndexDefs().Updated()) << "another database: the lists are read again";
}

TEST_F(DbTableTest, MissingTableNameIsRefused) {
    TDbTable t;
    t.SetDatabaseName(Dir());
    // Open, reading the field list and CreateTable all check for a table name first, with the same
    // message.
    EXPECT_EQ(ErrorOf([&] { t.Open(); }), "Missing table name.");
    EXPECT_EQ(ErrorOf([&] { t.FieldDefs().Update(); }), "Missing table name.");
    EXPECT_EQ(ErrorOf([&] { t.CreateTable(); }), "Missing table name.");
    // None of the refused calls leaves a database held.
    EXPECT_EQ(t.Database(), nullptr);
}

}  // namespace
}  // namespace orrisel::engine
