// Locating a record by a field's text, and the dataset utilities.
#include <gtest/gtest.h>

#include "controls/BdeUtils.h"
#include "controls/DBUtils.h"
#include "platform/data/DatabaseError.h"
#include "platform/data/Field.h"
#include "platform/os/Cp949.h"
#include "platform/ui/IniFile.h"
#include "platform/ui/TempConfigHome.h"
#include "support/MemoryDataSet.h"

namespace orrisel::controls {
namespace {

using namespace orrisel::data;

// Counts how often the dataset's own locate runs.
class TCountingDataSet : public testing::TMemoryDataSet {
public:
    using TMemoryDataSet::TMemoryDataSet;
    // Closing here runs while the derived part, with its counter, still exists.
    ~TCountingDataSet() override { Close(); }
    bool Locate(const std::string& keyFields, const std::vector<Variant>& keyValues,
                TLocateOptions options) override {
        // Counts only the calls that reach the dataset's search. The tests can then tell a real
        // search apart from a match on the current row or an early refusal.
        ++locates;
        return TMemoryDataSet::Locate(keyFields, keyValues, options);
    }
    int locates = 0;
};

class LocateTest : public ::testing::Test {
protected:
    // Four rows, one of them Korean text stored as CP949 bytes, with the cursor left on apple.
    void SetUp() override {
        ds.SetName("Orders");
        ds.AddColumn("Name", ftString, 20);
        ds.AddColumn("Code", ftInteger);
        ds.AddColumn("Total", ftCurrency);
        ds.Open();
        const std::pair<std::string, int> rows[] = {
            {"apple", 10}, {"BANANA", 20}, {os::Utf8ToCp949("교회헌금"), 30}, {"banjo", 40}};
        for (const auto& [name, code] : rows) {
            ds.Append();
            ds.FieldByName("Name").SetAsString(name);
            ds.FieldByName("Code").SetAsInteger(code);
            ds.FieldByName("Total").SetAsFloat(code * 1.5);
            ds.Post();
        }
        ds.First();
    }
    std::string Name() { return ds.FieldByName("Name").AsString(); }

    TCountingDataSet ds;
};

TEST_F(LocateTest, FindsByCasePartialAndKoreanText) {
    // exact false means the text need only start the field. Without case, 'ba' finds BANANA, the
    // first such row, and with case it finds banjo. Every miss leaves the cursor on apple.
    struct Case {
        std::string value;
        bool exact, caseSensitive, found;
        std::string at;
    } cases[] = {
        {"ba", false, false, true, "BANANA"},
        {"ba", true, false, false, "apple"},
        {"ba", false, true, true, "banjo"},
        {"banana", true, false, true, "BANANA"},
        {"banana", true, true, false, "apple"},
        {os::Utf8ToCp949("교회"), false, false, true, os::Utf8ToCp949("교회헌금")},
        {os::Utf8ToCp949("교회"), true, false, false, "apple"},
        {"zebra", false, false, false, "apple"},
    };
    for (const Case& c : cases) {
        // A fresh locate for each case, and the cursor back on the first row, because a miss does
        // not move the cursor.
        auto locate = CreateLocate(&ds);
        ds.First();
        EXPECT_EQ(locate->Locate("Name", c.value, c.exact, c.caseSensitive), c.found) << c.value;
        EXPECT_EQ(Name(), c.at) << c.value;
    }
}

TEST_F(LocateTest, CurrentRecordIsTestedFirstAndAFailureReturnsToIt) {
    auto locate = CreateLocate(&ds);
    ds.Next();
    ds.Next();  // the Korean row
    ASSERT_TRUE(locate->Locate("Name", os::Utf8ToCp949("교회헌금"), true, false));
    // The current row already matches, so no dataset search runs.
    EXPECT_EQ(ds.locates, 0);
    EXPECT_EQ(ds.FieldByName("Code").AsInteger(), 30);
    EXPECT_FALSE(locate->Locate("Name", "nothing", false, false));
    EXPECT_EQ(ds.locates, 1);
    // After the miss the cursor is back on the row it started from.
    EXPECT_EQ(ds.FieldByName("Code").AsInteger(), 30);
}

TEST_F(LocateTest, NumberFieldsCompareTextAndRefuseTextTheyCannotHold) {
    auto locate = CreateLocate(&ds);
    // While a factory is installed, CreateLocate gives the database locate.
    EXPECT_NE(dynamic_cast<TDBLocate*>(locate.get()), nullptr);
    ds.Last();
    EXPECT_TRUE(locate->Locate("Code", "20", true, false));
    EXPECT_EQ(Name(), "BANANA");
    ds.Last();
    const int before = ds.locates;
    EXPECT_FALSE(locate->Locate("Code", "2x", true, false));
    // Text the field type cannot hold, such as '2x' for an integer or '1.5.5' for currency, fails
    // without any search.
    EXPECT_FALSE(locate->Locate("Total", "1.5.5", false, false));
    EXPECT_EQ(ds.locates, before);  // refused before any search
    EXPECT_EQ(Name(), "banjo");
    // An empty text passes the check and searches.
    EXPECT_FALSE(locate->Locate("Code", "", true, false));
    EXPECT_EQ(ds.locates, before + 1);
    // An unknown field name raises an error instead of returning false.
    EXPECT_THROW(locate->Locate("Missing", "1", true, false), EDatabaseError);
}

// The check raises the database error; the locate swallows it and fails.
struct TSeenLocate : TDBLocate {
    std::string message;
    // Keeps the message and rethrows it, so the locate's own handling still sees the error.
    void CheckFieldType(TField& f) override {
        try {
            TDBLocate::CheckFieldType(f);
        } catch (const EDatabaseError& e) {
            message = e.what();
            throw;
        }
    }
};

TEST_F(LocateTest, IntegerCheckRaisesTheDatabaseErrorWithTextAndFieldName) {
    TSeenLocate seen;
    seen.SetDataSet(&ds);
    EXPECT_FALSE(seen.Locate("Code", "abc", true, false));
    EXPECT_EQ(seen.message, "'abc' is not a valid integer value for field 'Code'");
}

TEST_F(LocateTest, WithoutAFactoryCreateLocateGivesThePlainObject) {
    // An empty factory makes CreateLocate fall back to the plain locate object. InstallDBLocate
    // puts the database factory back for the tests that follow.
    RegisterLocateFactory({});
    auto plain = CreateLocate(&ds);
    InstallDBLocate();
    EXPECT_EQ(dynamic_cast<TDBLocate*>(plain.get()), nullptr);
    EXPECT_EQ(plain->DataSet(), &ds);
    // The plain object goes straight to the dataset's search, here a case-sensitive partial match.
    EXPECT_TRUE(plain->Locate("Name", "BAN", false, true));
    EXPECT_EQ(ds.locates, 1);
    EXPECT_FALSE(TLocateObject().Locate("Name", "x", false, false));  // no dataset
}

TEST_F(LocateTest, EmptyDataSetFindsNothing) {
    testing::TMemoryDataSet empty;
    empty.AddColumn("Name", ftString, 10);
    empty.Open();
    EXPECT_FALSE(CreateLocate(&empty)->Locate("Name", "", false, false));
    // An open dataset with no rows and a closed dataset both count as empty.
    EXPECT_TRUE(IsDataSetEmpty(empty));
    empty.Close();
    EXPECT_TRUE(IsDataSetEmpty(empty));
    EXPECT_FALSE(IsDataSetEmpty(ds));
}

TEST_F(LocateTest, SetToBookmarkGoesOnlyToValidBookmarks) {
    ds.Next();
    const TBookmark second = ds.GetBookmark();
    ds.First();
    EXPECT_FALSE(SetToBookmark(ds, ""));
    // Neither an empty bookmark nor an unknown one moves the cursor off apple.
    EXPECT_FALSE(SetToBookmark(ds, "\x7f\x7f\x7f\x7f"));
    EXPECT_EQ(Name(), "apple");
    EXPECT_TRUE(SetToBookmark(ds, second));
    EXPECT_EQ(Name(), "BANANA");
    EXPECT_THROW(RaiseDbError("boom"), EDatabaseError);
}

TEST_F(LocateTest, FieldsLayoutRoundTripsAndReordersByStoredIndex) {
    ui::testing::TempConfigHome home;
    ui::TIniFile ini(home.Dir() + "/Layout.ini");
    // The ini section is the dataset's name.
    EXPECT_EQ(GetComponentIniSection(ds), "Orders");
    ds.FieldByName("Total").SetDisplayWidth(14);
    SaveFieldsLayout(ds, &ini, "");
    // Each field is stored under the section name plus the field name, as index, width, visible.
    // Total is at index 2, with the width just set.
    EXPECT_EQ(ini.ReadString("Orders", "OrdersTotal", ""), "2,14,1");
    // Stored order: Total, Name, Code; Code hidden; a bad width keeps the current one.
    ini.WriteString("Orders", "OrdersName", "1 , 9,1");
    ini.WriteString("Orders", "OrdersCode", "2,x,0");
    ini.WriteString("Orders", "OrdersTotal", "0,15,1");
    const int codeWidth = ds.FieldByName("Code").DisplayWidth();
    // The order follows the stored indexes, and spaces around the numbers are allowed. With the
    // last argument false, visibility is left alone. Passing true applies the 0 stored for Code.
    RestoreFieldsLayout(ds, &ini, "", false);
    EXPECT_EQ(ds.FieldByName("Total").Index(), 0);
    EXPECT_EQ(ds.FieldByName("Name").Index(), 1);
    EXPECT_EQ(ds.FieldByName("Code").Index(), 2);
    EXPECT_EQ(ds.FieldByName("Name").DisplayWidth(), 9);
    EXPECT_EQ(ds.FieldByName("Code").DisplayWidth(), codeWidth);
    EXPECT_TRUE(ds.FieldByName("Code").Visible());
    RestoreFieldsLayout(ds, &ini, "Orders", true);
    EXPECT_FALSE(ds.FieldByName("Code").Visible());
}

}  // namespace
}  // namespace orrisel::controls
