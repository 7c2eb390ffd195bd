/*
 * Checks that the app's table-creation functions write exactly the expected layouts, and that the
 * engine enforces the rules those layouts carry. Layouts() pairs each file name with its create
 * function, header description, field list and index list. The first test creates each file in the
 * fixture's temporary directory, reopens it through TDataFile, and compares every stored field and
 * index slot; it then checks that only .Dat, .Idx, .Blb and .Jnl files remain. The second test
 * posts records through TDbTable: it sees the defaults filled in, and for each RuleCase it sees
 * Post throw EDatabaseError while the same record without the break is accepted.
 */
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "app/DataUnit.h"
#include "engine/table/DataFile.h"
#include "engine/base/DbEngineError.h"
#include "engine/dataset/DbFieldTypes.h"
#include "engine/base/DbSession.h"
#include "engine/dataset/DbSessionComponent.h"
#include "engine/dataset/DbSessionList.h"
#include "platform/data/DatabaseError.h"
#include "engine/dataset/DbTable.h"
#include "engine/index/IndexFile.h"
#include "platform/FileFixture.h"
#include "platform/data/Field.h"
#include "platform/os/Collation.h"

namespace orrisel::app {
namespace {

using namespace data;

// One stored field as the test expects it. Size is compared only for string fields, so other types
// carry 0; defaultValue and minimum are the engine's text, empty when none is set.
struct ExpectedField {
    std::string name;
    TFieldType type;
    int size;
    bool required;
    std::string defaultValue;
    std::string minimum;
};

// One index slot. fieldNumbers are 1-based field positions, so {2} means the table's second field.
struct ExpectedIndex {
    std::string name;
    std::vector<std::uint16_t> fieldNumbers;
    bool unique;
};

// create is called with the full path of the file to write; description is compared against the
// file header's description.
struct ExpectedTable {
    std::string file;
    std::function<void(const std::string&)> create;
    std::string description;
    std::vector<ExpectedField> fields;
    std::vector<ExpectedIndex> indexes;
};

// Auto-increment record number that opens every layout below, so it is field 1 in each file.
const ExpectedField RecNo{"RecNo", ftAutoInc, 0, false, "", ""};
// Slot 0, the primary index: empty name, unique, on field 1 (RecNo).
const ExpectedIndex Primary{"", {1}, true};

// The three memo layouts are identical except for the name of the required ten-character key
// field.
std::vector<ExpectedField> Memo(const std::string& key) {
    return {RecNo, {key, ftString, 10, true, "", ""}, {"AMemo", ftMemo, 0, false, "", ""}};
}

// Shared because YearMemo.Dat and YesaMemo.Dat are both written by CreateYearMemoTable and so
// carry the same description.
const std::string YearMemoText = "\xB3\xE2\xB0\xA3\xB8\xDE\xB8\xF0\xC8\xAD\xC0\xCF";  // 년간메모화일

// MainDb.Dat, for example, expects eight fields and two index slots: Primary plus a non-unique
// secondary named "Date" on field 2. PrDetail's Money has a default of "0" but, unlike the other
// amounts, no minimum.
std::vector<ExpectedTable> Layouts() {
    return {
        {"MainDb.Dat", CreateMainDbTable, "Orrisel",
         {RecNo,
          {"Date", ftDate, 0, true, "", ""},
          {"Kind", ftString, 4, true, "", ""},
          {"Item", ftString, 30, false, "", ""},
          {"Income", ftCurrency, 0, false, "0", "0"},
          {"Outcome", ftCurrency, 0, false, "0", "0"},
          {"Account", ftInteger, 0, false, "1", "1"},
          {"Bigo", ftString, 200, false, "", ""}},
         {Primary, {"Date", {2}, false}}},
        {"Detail.Dat", CreateDetailTable, "\xBB\xF3\xBC\xBC\xB3\xBB\xBF\xAA \xB5\xA5\xC0\xCC\xC5\xB8 \xC8\xAD\xC0\xCF",
         {RecNo,
          {"MasterIndex", ftInteger, 0, true, "", ""},
          {"Name", ftString, 30, false, "", ""},
          {"Money", ftCurrency, 0, false, "0", "0"},
          {"Bigo", ftString, 200, false, "", ""}},
         {Primary, {"MasterIndex", {2}, false}}},
        {"PrDetail.Dat", CreatePrDetailTable, "\xC3\xD6\xB1\xD9\xB5\xA5\xC0\xCC\xC5\xB8\xC8\xAD\xC0\xCF",
         {RecNo,
          {"Item", ftString, 30, true, "", ""},
          {"Name", ftString, 30, true, "", ""},
          {"Money", ftCurrency, 0, false, "0", ""}},
         {Primary}},
        {"Yesan.Dat", CreateYesanTable, "\xBF\xB9\xBB\xEA\xB5\xA5\xC0\xCC\xC5\xB8\xC6\xC4\xC0\xCF",
         {RecNo,
          {"Date", ftDate, 0, true, "", ""},
          {"Kind", ftString, 4, true, "", ""},
          {"Item", ftString, 10, true, "", ""},
          {"Income", ftCurrency, 0, false, "0", "0"},
          {"Outcome", ftCurrency, 0, false, "0", "0"},
          {"Bigo", ftMemo, 0, false, "", ""}},
         {Primary}},
        {"WeekMemo.Dat", CreateWeekMemoTable, "\xC1\xD6\xB0\xA3\xB8\xDE\xB8\xF0\xC8\xAD\xC0\xCF", Memo("AWeekDate"),
         {Primary}},
        {"MonMemo.Dat", CreateMonthMemoTable, "\xBF\xF9\xB0\xA3\xB8\xDE\xB8\xF0\xC8\xAD\xC0\xCF", Memo("AMonthDate"),
         {Primary}},
        {"YearMemo.Dat", CreateYearMemoTable, YearMemoText, Memo("AYearDate"), {Primary}},
        {"YesaMemo.Dat", CreateYearMemoTable, YearMemoText, Memo("AYearDate"), {Primary}},
    };
}

// Each test body runs with the engine session active. TearDown deactivates the session before
// TempDirTest removes the directory the tables live in.
class DataUnitTest : public os::testing::TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        engine::Session().SetActive(true);
    }
    void TearDown() override {
        engine::Session().SetActive(false);
        TempDirTest::TearDown();
    }
    // Maps a bare file name to its path inside the temporary directory.
    std::string Table(const std::string& file) const { return Path(file); }
};

// Every layout read back from the files the engine wrote.
TEST_F(DataUnitTest, EachTableHasExactlyItsLayout) {
    // All layouts are created in one directory, so the file-list check after the loop sees every
    // table's companion files together.
    for (const ExpectedTable& expected : Layouts()) {
        SCOPED_TRACE(expected.file);
        expected.create(Table(expected.file));

        engine::TDataFile file;
        file.SetFileName(Table(expected.file));
        file.OpenTable();
        EXPECT_EQ(file.Header().description, expected.description);
        // Every table is expected with locale id 1042 and sort id 0.
        EXPECT_EQ(file.GetLocaleId(), 1042);
        EXPECT_EQ(file.GetSortId(), 0);

        const engine::FieldDescriptorList& fields = file.StoredFields();
        // ASSERT ends this table's checks when the counts differ, because the loop below indexes
        // expected.fields by the stored position.
        ASSERT_EQ(fields.size(), expected.fields.size());
        for (std::size_t i = 0; i < fields.size(); ++i) {
            const ExpectedField& want = expected.fields[i];
            SCOPED_TRACE(want.name);
            // Maps the stored descriptor to the platform's field type and size, so the layout can
            // be compared in the same terms as ExpectedField.
            const engine::TDbFieldType type = engine::PlatformFieldType(fields[i]);
            // Field numbers are 1-based and follow the stored order, so the i-th descriptor must
            // carry i + 1.
            EXPECT_EQ(fields[i].fieldNumber, i + 1);
            EXPECT_EQ(fields[i].name, want.name);
            EXPECT_EQ(type.type, want.type);
            // Non-string sizes are folded to 0, matching the zeros the layouts give dates,
            // currencies, integers and memos.
            EXPECT_EQ(type.type == ftString ? type.size : 0, want.size);
            // required is stored as a number; any nonzero value counts as required.
            EXPECT_EQ(fields[i].required != 0, want.required);
            EXPECT_EQ(fields[i].defaultValue, want.defaultValue);
            EXPECT_EQ(fields[i].minimum, want.minimum);
            EXPECT_EQ(fields[i].maximum, "");
            EXPECT_EQ(fields[i].description, "");
        }

        engine::TIndexFile& index = file.IndexFile();
        // The secondary count leaves out the primary, so adding 1 counts slot 0; for MainDb.Dat, 1
        // secondary + 1 = 2 expected entries.
        ASSERT_EQ(index.GetSecondaryIndexCount() + 1, static_cast<int>(expected.indexes.size()));
        for (std::size_t slot = 0; slot < expected.indexes.size(); ++slot) {
            const ExpectedIndex& want = expected.indexes[slot];
            // Slot 0 is the primary and slots from 1 are the secondaries, in the order the layout
            // lists them.
            const engine::TIndexDescriptor got = index.GetIndexDescriptor(static_cast<int>(slot));
            EXPECT_EQ(os::AnsiCompareText(got.name, want.name), 0) << got.name;  // the engine keeps names in capitals
            EXPECT_EQ(got.unique != 0, want.unique);
            EXPECT_EQ(got.descending, 0);
            EXPECT_EQ(got.caseInsensitive, 0);
            EXPECT_EQ(got.compression, 0);
            // Stops before the loop could read past want.fieldNumbers when the engine reports a
            // different field count.
            ASSERT_EQ(got.fieldCount, want.fieldNumbers.size());
            for (std::size_t k = 0; k < want.fieldNumbers.size(); ++k) EXPECT_EQ(got.fieldNumbers[k], want.fieldNumbers[k]);
        }
        file.CloseTable();
    }

    // The restructure left no backups: only the tables' own files.
    for (const os::FoundFile& found : os::FindFiles(dir_, "*")) {
        // Takes the text after the last dot. A name with no dot makes rfind return npos, and npos
        // + 1 wraps to 0, so the whole name counts as the extension and fails the check.
        const std::string ext = found.name.substr(found.name.rfind('.') + 1);
        bool own = false;
        // Case-insensitive match against the four kept extensions; any other extension, such as a
        // backup's, fails the test.
        for (const char* kept : {"Dat", "Idx", "Blb", "Jnl"}) own = own || os::AnsiCompareText(ext, kept) == 0;
        EXPECT_TRUE(own) << found.name;
    }
}

// A rule broken on an otherwise sound record, and the record itself.
struct RuleCase {
    // Table file opened for the case. fill makes a record Post accepts, and breakRule then breaks
    // exactly one rule on it.
    const char* name;
    std::function<void(const std::string&)> create;
    std::function<void(engine::TDbTable&)> fill;
    std::function<void(engine::TDbTable&)> breakRule;
};

// Sets MainDb's two required fields (Date and Kind) to fixed values.
void FillEntry(engine::TDbTable& t) {
    t.FieldByName("Date").SetAsDateTime(45361);
    t.FieldByName("Kind").SetAsString("\xBC\xF6\xC0\xD4");  // 수입
}
// MasterIndex is the only required field in Detail.Dat.
void FillDetail(engine::TDbTable& t) { t.FieldByName("MasterIndex").SetAsInteger(1); }
void FillPrDetail(engine::TDbTable& t) {
    t.FieldByName("Item").SetAsString("item");
    t.FieldByName("Name").SetAsString("name");
}
// Captures the field pointer and the value by copy, so the returned lambda can be stored in the
// case table and run later.
auto Set(const char* field, std::int32_t value) {
    return [=](engine::TDbTable& t) { t.FieldByName(field).SetAsInteger(value); };
}
auto Clear(const char* field) {
    return [=](engine::TDbTable& t) { t.FieldByName(field).Clear(); };
}

// First confirms that a record holding only the required fields gets the layout's defaults, then
// runs each rule case against a fresh append.
TEST_F(DataUnitTest, TheEngineAppliesTheDefaultsAndRefusesBrokenRules) {
    CreateMainDbTable(Table("MainDb.Dat"));
    CreateDetailTable(Table("Detail.Dat"));
    CreatePrDetailTable(Table("PrDetail.Dat"));
    engine::TDbTable entries;
    // The database name is the directory with a trailing slash; the table name is the bare file
    // name.
    entries.SetDatabaseName(dir_ + "/");
    entries.SetTableName("MainDb.Dat");
    entries.Open();
    entries.Append();
    FillEntry(entries);
    entries.Post();
    // Closing and reopening reads the record back from the file rather than from the append
    // buffer.
    entries.Close();
    entries.Open();
    ASSERT_EQ(entries.RecordCount(), 1);
    // Currency{} is zero. Income and Outcome take their default "0" and Account its default "1",
    // while Item has no default and stays null.
    EXPECT_EQ(entries.FieldByName("Income").AsCurrency(), Currency{});
    EXPECT_EQ(entries.FieldByName("Outcome").AsCurrency(), Currency{});
    EXPECT_EQ(entries.FieldByName("Account").AsInteger(), 1);
    EXPECT_TRUE(entries.FieldByName("Item").IsNull());
    entries.Close();

    // Each case breaks one rule from Layouts(): Account's minimum 1 with 0, a minimum of 0 on
    // Income, Outcome or Money with -1, or a required field cleared.
    const RuleCase cases[] = {
        {"MainDb.Dat", CreateMainDbTable, FillEntry, Set("Account", 0)},
        {"MainDb.Dat", CreateMainDbTable, FillEntry, Set("Income", -1)},
        {"MainDb.Dat", CreateMainDbTable, FillEntry, Set("Outcome", -1)},
        {"MainDb.Dat", CreateMainDbTable, FillEntry, Clear("Date")},
        {"MainDb.Dat", CreateMainDbTable, FillEntry, Clear("Kind")},
        {"Detail.Dat", CreateDetailTable, FillDetail, Clear("MasterIndex")},
        {"Detail.Dat", CreateDetailTable, FillDetail, Set("Money", -1)},
        {"PrDetail.Dat", CreatePrDetailTable, FillPrDetail, Clear("Item")},
        {"PrDetail.Dat", CreatePrDetailTable, FillPrDetail, Clear("Name")},
    };
    for (const RuleCase& c : cases) {
        engine::TDbTable t;
        t.SetDatabaseName(dir_ + "/");
        t.SetTableName(c.name);
        t.Open();
        // Records accepted in earlier cases stay in the same files, so the count is checked
        // relative to this case's start.
        const int before = t.RecordCount();
        t.Append();
        c.fill(t);
        c.breakRule(t);
        EXPECT_THROW(t.Post(), data::EDatabaseError) << c.name;
        // Cancel drops the refused record so the next Append starts from empty fields.
        t.Cancel();
        t.Append();
        c.fill(t);
        t.Post();  // the same record without the broken rule is taken
        EXPECT_EQ(t.RecordCount(), before + 1) << c.name;
    }
}

}  // namespace
}  // namespace orrisel::app
