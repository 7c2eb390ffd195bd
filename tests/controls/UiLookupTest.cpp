// Lookup list logic: key and display mapping, search while typing,
// selection into the data field, the list's keys, scrolling and auto-scroll.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "LookupData.h"
#include "controls/UiLookup.h"
#include "platform/data/DatabaseError.h"
#include "platform/data/Field.h"
#include "platform/data/FieldDefs.h"
#include "platform/data/StringField.h"
#include "platform/os/Cp949.h"
#include "support/MemoryDataSet.h"

namespace orrisel::controls {
namespace {

using namespace orrisel::data;
using os::Utf8ToCp949;

// Lookup data holding ten people coded P1 to P10 in the order listed, with names of up to 40
// characters. The destructor closes the set.
class TPeople : public data::testing::TMemoryDataSet {
public:
    TPeople() {
        SetName("People");
        testing::FillCodeNames(*this, "P",
                               {"강민수", "김영희", "김철수", "박지성", "이순신", "장보고", "정약용", "최영", "Abraham", "abel"},
                               40);
    }
    ~TPeople() override { Close(); }
};

// The data set that the list writes into. Its one record has Person P2, so a list bound to it
// starts on 김영희.
class TGifts : public data::testing::TMemoryDataSet {
public:
    TGifts() {
        SetName("Gifts");
        AddColumn("Person", ftString, 8);
        AddColumn("Amount", ftInteger);
        Open();
        Append();
        FieldByName("Person").SetAsString("P2");
        FieldByName("Amount").SetAsInteger(100);
        Post();
    }
    ~TGifts() override { Close(); }
};

// People is the lookup source and gifts the data source. The list's click and change callbacks
// append to events, so tests can check which fired and in what order.
class LookupListTest : public ::testing::Test {
protected:
    void SetUp() override {
        peopleSource.SetDataSet(&people);
        giftSource.SetDataSet(&gifts);
        list.OnClick = [this] { events += "click;"; };
        list.OnChange = [this] { events += "change;"; };
    }
    void Bind(TUiDBLookupList& l) {
        l.SetLookupSource(&peopleSource);
        l.SetLookupField("Code");
        l.SetLookupDisplay("Name");
    }
    // Feeds the text to the list one CP949 character at a time. A lead byte takes two bytes
    // together, so a Korean syllable is never split, and every key carries the same time stamp.
    void Type(TUiDBLookupList& l, const std::string& utf8, std::uint32_t at) {
        const std::string text = Utf8ToCp949(utf8);
        for (std::size_t i = 0; i < text.size();) {
            const std::size_t n = os::IsCp949LeadByte(static_cast<unsigned char>(text[i])) ? 2 : 1;
            l.ProcessSearchKey(text.substr(i, n), at);
            i += n;
        }
    }
    // The name of the people record the lookup set is on, showing where the list moved that set's
    // cursor.
    std::string Current() { return people.FieldByName("Name").AsString(); }

    TPeople people;
    TGifts gifts;
    TDataSource peopleSource, giftSource;
    TUiDBLookupList list;
    std::string events;
};

// SetValue and SetDisplayValue both move the lookup set's cursor. Only change fires, not click.
TEST_F(LookupListTest, ValueAndDisplayValueMapBothWays) {
    Bind(list);
    ASSERT_TRUE(list.ListActive());
    EXPECT_EQ(list.DisplayField()->FieldName(), "Name");
    EXPECT_EQ(list.KeyField()->FieldName(), "Code");

    list.SetValue("P4");
    EXPECT_EQ(list.DisplayValue(), Utf8ToCp949("박지성"));
    EXPECT_EQ(Current(), Utf8ToCp949("박지성"));
    EXPECT_EQ(events, "change;");

    list.SetDisplayValue(Utf8ToCp949("최영"));
    EXPECT_EQ(Current(), Utf8ToCp949("최영"));
    // An unknown key moves the list to its first record.
    list.SetValue("P99");
    EXPECT_EQ(Current(), Utf8ToCp949("강민수"));
    EXPECT_EQ(list.DisplayValue(), Utf8ToCp949("강민수"));
}

// Display index 1 of Code;Name picks Name. An index past the end falls back to the first field,
// and an empty display list leaves only the key field.
TEST_F(LookupListTest, DisplayIndexAndKeyOnlyLists) {
    list.SetLookupSource(&peopleSource);
    list.SetLookupField("Code");
    list.SetLookupDisplay("Code;Name");
    list.SetLookupDisplayIndex(1);
    EXPECT_EQ(list.DisplayField()->FieldName(), "Name");
    list.SetLookupDisplayIndex(7);  // out of range: the first
    EXPECT_EQ(list.DisplayField()->FieldName(), "Code");
    list.SetLookupDisplay("");
    ASSERT_EQ(list.ListFields().size(), 1u);
    EXPECT_EQ(list.ListFields()[0], list.KeyField());
    // With the delimiter set to |, the delimited text joins key and name as P1, the bar, a space,
    // then the name.
    list.FieldsDelimiter = '|';
    list.SetLookupDisplay("Code;Name");
    list.SetValue("P1");
    EXPECT_EQ(list.DelimitedText(), "P1| " + Utf8ToCp949("강민수"));
}

// Binding to gifts' Person shows P2. Stepping down writes P3 into gifts, which puts it in edit
// mode, and fires click only.
TEST_F(LookupListTest, SelectionWritesTheKeyIntoTheDataField) {
    Bind(list);
    list.SetDataSource(&giftSource);
    list.SetDataField("Person");
    EXPECT_EQ(list.Value(), "P2");
    EXPECT_EQ(list.DisplayValue(), Utf8ToCp949("김영희"));

    list.KeyDown(TUiDBLookupList::lkDown);
    EXPECT_EQ(gifts.State(), dsEdit);
    EXPECT_EQ(gifts.FieldByName("Person").AsString(), "P3");
    EXPECT_EQ(list.Value(), "P3");
    EXPECT_EQ(list.DisplayValue(), Utf8ToCp949("김철수"));
    EXPECT_EQ(events, "click;");

    // Read-only: nothing is written.
    gifts.Cancel();
    list.SetReadOnly(true);
    list.KeyDown(TUiDBLookupList::lkDown);
    EXPECT_EQ(gifts.FieldByName("Person").AsString(), "P2");
}

// With FixedDataSource set, setting the lookup field throws the grid message.
TEST_F(LookupListTest, ConfigurationErrors) {
    TUiDBLookupList grid;
    grid.FixedDataSource = true;
    try {
        grid.SetLookupField("Code");
        FAIL();
    } catch (const EDatabaseError& e) {
        EXPECT_STREQ(e.what(), "Operation not allowed in a DBCtrlGrid");
    }
}

// A data source on the lookup source's own data set is refused, whether it is the very same source
// or a second one on that set. The list then keeps no data source.
TEST_F(LookupListTest, CircularLinksAreRefusedAndLeftUnbound) {
    TDataSource second;
    second.SetDataSet(&people);
    for (TDataSource* source : {&peopleSource, &second}) {
        TUiDBLookupList l;
        Bind(l);
        try {
            l.SetDataSource(source);
            FAIL();
        } catch (const EDatabaseError& e) {
            EXPECT_STREQ(e.what(), "Circular datalinks are not allowed");
        }
        EXPECT_EQ(l.DataSource(), nullptr);
    }
    // The other way round too: the lookup source is refused.
    list.SetDataSource(&second);
    list.SetLookupField("Code");
    // The check also runs the other way: a lookup source on the data source's set throws and stays
    // unset.
    EXPECT_THROW(list.SetLookupSource(&peopleSource), EDatabaseError);
    EXPECT_EQ(list.LookupSource(), nullptr);
}

// Rebuilds gifts with persistent fields plus a lookup field, PersonName, that maps Person to
// people's Code and returns Name. A list bound to that field takes its lookup settings from it.
TEST_F(LookupListTest, LookupDataFieldDefinesTheLookup) {
    gifts.Close();
    gifts.FieldDefs().Update();
    // Person and Amount are created as fields from their definitions before the lookup field is
    // added beside them.
    for (int i = 0; i < gifts.FieldDefs().Count(); ++i) gifts.FieldDefs()[i].CreateField(&gifts, &gifts);
    auto* name = new TStringField(&gifts);
    name->SetFieldName("PersonName");
    name->SetSize(20);
    name->SetFieldKind(fkLookup);
    name->KeyFields = "Person";
    name->SetLookupDataSet(&people);
    name->LookupKeyFields = "Code";
    name->LookupResultField = "Name";
    name->SetDataSet(&gifts);
    gifts.Open();
    gifts.First();

    list.SetDataSource(&giftSource);
    list.SetDataField("PersonName");
    ASSERT_TRUE(list.LookupMode());
    EXPECT_EQ(list.DisplayField()->FieldName(), "Name");
    EXPECT_EQ(list.Value(), "P2");
    try {
        // In lookup mode the lookup field comes from PersonName, so setting it directly throws.
        list.SetLookupField("Name");
        FAIL();
    } catch (const EDatabaseError& e) {
        EXPECT_STREQ(e.what(), "Property already defined by lookup field");
    }
    // Stepping down writes the key P3 into Person, and the lookup field then reads the matching
    // name.
    list.KeyDown(TUiDBLookupList::lkDown);
    EXPECT_EQ(gifts.FieldByName("Person").AsString(), "P3");
    EXPECT_EQ(gifts.FieldByName("PersonName").AsString(), Utf8ToCp949("김철수"));
}

// Search text grows by whole characters: 김 finds P2 and 김철 finds P3. Then x matches nothing and
// changes neither the value nor the search text.
TEST_F(LookupListTest, IncrementalSearchWithKoreanText) {
    Bind(list);
    Type(list, "김", 1000);
    EXPECT_EQ(list.Value(), "P2");
    EXPECT_EQ(list.SearchText(), Utf8ToCp949("김"));
    Type(list, "철", 1100);
    EXPECT_EQ(list.Value(), "P3");
    EXPECT_EQ(list.SearchText(), Utf8ToCp949("김철"));
    // Not found: neither the search text nor the list moves.
    Type(list, "x", 1200);
    EXPECT_EQ(list.Value(), "P3");
    EXPECT_EQ(list.SearchText(), Utf8ToCp949("김철"));
    // Backspace takes off a whole double-byte character.
    list.ProcessSearchKey('\b', 1300);
    EXPECT_EQ(list.SearchText(), Utf8ToCp949("김"));
    // Case is ignored and the record's own spelling is kept.
    list.ProcessSearchKey('\x1b', 1400);
    Type(list, "abe", 1500);
    EXPECT_EQ(list.Value(), "P10");
    EXPECT_EQ(list.SearchText(), "abe");
    // The current record is tried first: typed "AB" over abel stays there.
    list.ProcessSearchKey('\x1b', 1600);
    // Because abel already matches A and AB, the list stays on P10, and the search text takes
    // abel's lower-case spelling.
    Type(list, "AB", 1700);
    EXPECT_EQ(list.Value(), "P10");
    EXPECT_EQ(list.SearchText(), "ab");
}

// Going by the test's comments, the stamps are milliseconds. ab at 10000 finds Abraham, and the
// search text keeps its spelling, Ab.
TEST_F(LookupListTest, PauseStartsANewSearchUnlessPopup) {
    Bind(list);
    Type(list, "ab", 10000);
    EXPECT_EQ(list.SearchText(), "Ab");
    Type(list, "i", 12001);  // more than 2 seconds later: "i" alone, not found
    // i alone matches nothing, so the search text empties while the list stays on Abraham (P9).
    EXPECT_EQ(list.SearchText(), "");
    EXPECT_EQ(list.Value(), "P9");
    // b comes only 999 after i, but the search text is empty, so b is searched alone and fails
    // too. 김 then finds P2.
    Type(list, "b", 13000);  // no name starts with "b"
    EXPECT_EQ(list.SearchText(), "");
    Type(list, "김", 14500);
    EXPECT_EQ(list.SearchText(), Utf8ToCp949("김"));
    EXPECT_EQ(list.Value(), "P2");
}

// A name of 40 z's is added as P11. 32 z's still match it; the 33rd key clears the search and
// moves to the first record.
TEST_F(LookupListTest, ThirtyThirdCharacterSelectsTheFirstRecord) {
    people.Append();
    people.FieldByName("Code").SetAsString("P11");
    people.FieldByName("Name").SetAsString(std::string(40, 'z'));
    people.Post();
    Bind(list);
    list.SetValue("P5");
    std::uint32_t at = 50000;
    for (int i = 0; i < 32; ++i) list.ProcessSearchKey('z', at++);
    EXPECT_EQ(list.SearchText(), std::string(32, 'z'));
    EXPECT_EQ(list.Value(), "P11");
    list.ProcessSearchKey('z', at++);
    EXPECT_EQ(list.SearchText(), "");
    EXPECT_EQ(list.Value(), "P1");
    EXPECT_EQ(Current(), Utf8ToCp949("강민수"));
}

// Five rows with an empty item leave four record rows. Row 0 is the empty item, so P2 sits in row
// 2.
TEST_F(LookupListTest, KeysMoveFromTheSelectedRowAndReachTheEmptyItem) {
    list.SetRowCount(5);
    list.SetDisplayEmpty("(none)");
    Bind(list);
    list.SetValue("P2");
    EXPECT_EQ(list.RecordRows(), 4);
    EXPECT_EQ(list.SelectedRow(), 2);

    // Page keys move three records, four rows less one: P2 to P5 and P9 to P6. Up from P1 reaches
    // the empty item and stays there, and the text then shows (none).
    struct Step {
        TUiDBLookupList::TListKey key;
        std::string value;
    } steps[] = {
        {TUiDBLookupList::lkPageDown, "P5"}, {TUiDBLookupList::lkEnd, "P10"}, {TUiDBLookupList::lkUp, "P9"},
        {TUiDBLookupList::lkPageUp, "P6"},   {TUiDBLookupList::lkHome, "P1"}, {TUiDBLookupList::lkUp, ""},
        {TUiDBLookupList::lkUp, ""},         {TUiDBLookupList::lkDown, "P1"}, {TUiDBLookupList::lkDown, "P2"},
    };
    for (const Step& s : steps) {
        list.KeyDown(s.key);
        EXPECT_EQ(list.Value(), s.value) << s.key;
        EXPECT_EQ(list.Text(), s.value.empty() ? "(none)" : list.DisplayValue());
    }
    // After the walk the list is back on P2, with the empty item showing blank in row 0 and P1 in
    // row 1.
    EXPECT_EQ(list.SelectedRow(), 2);
    EXPECT_EQ(list.RowDisplay(0), "");
    EXPECT_EQ(list.RowDisplay(1), Utf8ToCp949("강민수"));
}

// Scrolling moves the visible window only: one line down shows P2..P5, a page down P5..P8,
// position 4 the last rows P7..P10, a page up P4..P7 and a line up P3..P6. The value stays P1,
// which is out of view, so no row is selected.
TEST_F(LookupListTest, ScrollingMovesTheWindowButNotTheValue) {
    list.SetRowCount(4);
    Bind(list);
    list.SetValue("P1");
    EXPECT_EQ(list.VisibleRecords(), 4);
    EXPECT_EQ(list.ScrollPosition(), 0);
    list.Scroll(TUiDBLookupList::scLineDown);
    EXPECT_EQ(list.RowKey(3), "P5");
    EXPECT_EQ(list.ScrollPosition(), 2);
    list.Scroll(TUiDBLookupList::scPageDown);
    EXPECT_EQ(list.RowKey(3), "P8");
    list.ScrollToPosition(4);
    EXPECT_EQ(list.RowKey(3), "P10");
    EXPECT_EQ(list.ScrollPosition(), 4);
    list.Scroll(TUiDBLookupList::scPageUp);
    EXPECT_EQ(list.RowKey(0), "P4");
    list.Scroll(TUiDBLookupList::scLineUp);
    EXPECT_EQ(list.RowKey(0), "P3");
    EXPECT_EQ(list.Value(), "P1");
    EXPECT_EQ(list.SelectedRow(), -1);
    // A key starts from the value: the list is refreshed for it first.
    list.KeyDown(TUiDBLookupList::lkDown);
    EXPECT_EQ(list.Value(), "P1");
    EXPECT_EQ(list.SelectedRow(), 0);
}

// Row index 4 lies below the three rows: tracking there steps one record, returns 140 and starts
// the timer, and each tick steps again. Tracking above the rows steps back. A row inside stops the
// timer, so a tick returns -1 and moves nothing.
TEST_F(LookupListTest, AutoScrollTimerStepsWhileTrackingOutside) {
    list.SetRowCount(3);
    Bind(list);
    list.SelectRow(1);
    EXPECT_EQ(list.Value(), "P2");
    EXPECT_EQ(list.TrackMouse(4), 140);
    EXPECT_EQ(list.Value(), "P3");
    EXPECT_TRUE(list.TimerActive());
    EXPECT_EQ(list.TimerTick(), 140);
    EXPECT_EQ(list.Value(), "P4");
    EXPECT_EQ(list.TrackMouse(-20), 0);
    EXPECT_EQ(list.Value(), "P3");
    EXPECT_EQ(list.TrackMouse(0), -1);  // back over the rows
    EXPECT_FALSE(list.TimerActive());
    EXPECT_EQ(list.TimerTick(), -1);
    EXPECT_EQ(list.Value(), "P3");
}


// Reuses the list fixture's data, with Code bound to Name and (none) as the empty text. Click,
// change and close-up append to log.
class LookupComboTest : public LookupListTest {
protected:
    void SetUp() override {
        LookupListTest::SetUp();
        combo.SetLookupSource(&peopleSource);
        combo.SetLookupField("Code");
        combo.SetLookupDisplay("Name");
        combo.SetDisplayEmpty("(none)");
        combo.OnClick = [this] { log += "click;"; };
        combo.OnChange = [this] { log += "change;"; };
        combo.OnCloseUp = [this] { log += "closeup;"; };
    }
    TUiDBLookupCombo combo;
    std::string log;
};

// An unknown key sets the empty value and shows (none) but still fires change, so two SetValue
// calls log two changes.
TEST_F(LookupComboTest, UnknownKeyShowsTheEmptyTextAndStillChanges) {
    combo.SetValue("P3");
    EXPECT_EQ(combo.Text(), Utf8ToCp949("김철수"));
    combo.SetValue("nobody");
    EXPECT_EQ(combo.Value(), combo.EmptyValue());
    EXPECT_EQ(combo.Text(), "(none)");
    EXPECT_EQ(log, "change;change;");
    // A display text that names a record takes its key; another empties it.
    combo.SetDisplayValue(Utf8ToCp949("최영"));
    EXPECT_EQ(combo.Value(), "P8");
    combo.SetDisplayValue("nobody");
    EXPECT_EQ(combo.Value(), "");
    EXPECT_EQ(combo.Text(), "(none)");
}

// A handled key returns true, and Down from P3 fires click before change. Escape on a value clears
// it; on an already empty combo it returns false, so the form can use it.
TEST_F(LookupComboTest, SelectionFiresClickThenChangeAndEscapeResets) {
    combo.SetValue("P3");
    log.clear();
    EXPECT_TRUE(combo.KeyDown(TUiDBLookupCombo::ckDown));
    EXPECT_EQ(combo.Value(), "P4");
    EXPECT_EQ(log, "click;change;");
    log.clear();
    EXPECT_TRUE(combo.KeyDown(TUiDBLookupCombo::ckEscape));
    EXPECT_EQ(combo.Value(), "");
    EXPECT_EQ(combo.Text(), "(none)");
    EXPECT_NE(log.find("click;change;"), std::string::npos) << log;
    // With nothing to clear, Escape goes on to the form.
    EXPECT_FALSE(combo.KeyDown(TUiDBLookupCombo::ckEscape));
    // Up from an unknown value starts at the first record.
    EXPECT_TRUE(combo.KeyDown(TUiDBLookupCombo::ckUp));
    EXPECT_EQ(combo.Value(), "P1");
}

// A typed character drops the list and searches it, and the edit shows the search text until
// Enter. Enter commits the found record, clears the search and fires click, change and close-up in
// that order.
TEST_F(LookupComboTest, TypingOpensTheListAndSearchesIt) {
    combo.SetValue("P1");
    EXPECT_TRUE(combo.KeyPress(Utf8ToCp949("정"), 1000));
    ASSERT_TRUE(combo.ListVisible());
    EXPECT_EQ(combo.List().Value(), "P7");
    EXPECT_EQ(combo.ShownText(), Utf8ToCp949("정"));
    // In the open list a pause does not start over.
    EXPECT_TRUE(combo.KeyPress(Utf8ToCp949("약"), 9000));
    EXPECT_EQ(combo.List().SearchText(), Utf8ToCp949("정약"));
    EXPECT_EQ(combo.Value(), "P1") << "nothing chosen until the list closes";
    log.clear();
    EXPECT_TRUE(combo.KeyDown(TUiDBLookupCombo::ckEnter));
    EXPECT_FALSE(combo.ListVisible());
    EXPECT_EQ(combo.Value(), "P7");
    EXPECT_EQ(combo.Text(), Utf8ToCp949("정약용"));
    EXPECT_EQ(combo.List().SearchText(), "");
    EXPECT_EQ(log, "click;change;closeup;");
}

// Down with the second argument true opens the list at the current P2. Down inside moves only the
// list to P3, and Escape closes it keeping P2. Enter on the closed combo returns false.
TEST_F(LookupComboTest, EscapeInTheOpenListKeepsTheValueAndEnterWhenClosedGoesOn) {
    combo.SetValue("P2");
    EXPECT_TRUE(combo.KeyDown(TUiDBLookupCombo::ckDown, true));
    ASSERT_TRUE(combo.ListVisible());
    EXPECT_EQ(combo.ShownText(), Utf8ToCp949("김영희"));
    EXPECT_TRUE(combo.KeyDown(TUiDBLookupCombo::ckDown));
    EXPECT_EQ(combo.List().Value(), "P3");
    EXPECT_TRUE(combo.KeyDown(TUiDBLookupCombo::ckEscape));
    EXPECT_FALSE(combo.ListVisible());
    EXPECT_EQ(combo.Value(), "P2");
    EXPECT_FALSE(combo.KeyDown(TUiDBLookupCombo::ckEnter)) << "the form's default button gets it";
}

// Read-only: the key press is refused and no list opens.
TEST_F(LookupComboTest, ReadOnlyComboDoesNotDropDown) {
    combo.SetReadOnly(true);
    EXPECT_FALSE(combo.KeyPress("a", 1));
    EXPECT_FALSE(combo.ListVisible());
}

// Each case gives the expected left, top and width for a 100-pixel-high drop-down on an 800 by 600
// screen. Width 0 takes the combo's 145; -1 takes the natural width, but never less than 145.
// daRight aligns right edges (100 + 145 - 200 = 45), and daCenter splits the difference (100 +
// (145 - 245) / 2 = 50). Lefts clamp to 0 or to 800 - 300 = 500. A combo at 550 whose list would
// pass 600 opens above, at 550 - 100 = 450.
TEST_F(LookupComboTest, DropDownPlacementAndHeight) {
    const TLookupRect screen{0, 0, 800, 600};
    struct Case {
        int dropDownWidth;
        TDropDownAlign align;
        TLookupRect comboRect;
        int natural;
        int left, top, width;
    } cases[] = {
        {0, daLeft, {100, 100, 145, 21}, 300, 100, 121, 145},
        {-1, daLeft, {100, 100, 145, 21}, 300, 100, 121, 300},
        {-1, daLeft, {100, 100, 145, 21}, 80, 100, 121, 145},
        {200, daRight, {100, 100, 145, 21}, 0, 45, 121, 200},
        {245, daCenter, {100, 100, 145, 21}, 0, 50, 121, 245},
        {200, daRight, {10, 100, 145, 21}, 0, 0, 121, 200},
        {300, daLeft, {700, 100, 145, 21}, 0, 500, 121, 300},
        {0, daLeft, {100, 550, 145, 21}, 0, 100, 450, 145},
    };
    for (const Case& c : cases) {
        combo.DropDownWidth = c.dropDownWidth;
        combo.DropDownAlign = c.align;
        const TLookupRect r = combo.DropDownRect(c.comboRect, screen, c.natural, 100);
        EXPECT_EQ(r.left, c.left) << c.dropDownWidth;
        EXPECT_EQ(r.top, c.top) << c.dropDownWidth;
        EXPECT_EQ(r.width, c.width) << c.dropDownWidth;
    }
    EXPECT_EQ(TUiDBLookupCombo::MinHeight(16, 4), 23);
    std::vector<TField*> fields{&people.FieldByName("Code"), &people.FieldByName("Name")};
    // Expected width as built here: 8 and 40 characters at 10 pixels each, plus 8 and the 17
    // passed in. A cap of 300 wins over that.
    EXPECT_EQ(LookupListNaturalWidth(fields, 10, 17, 2000), (8 + 40) * 10 + 8 + 17);
    EXPECT_EQ(LookupListNaturalWidth(fields, 10, 17, 300), 300);
}

}  // namespace
}  // namespace orrisel::controls
