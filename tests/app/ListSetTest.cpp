/*
 * Tests TListSetLogic, the logic behind a two-page dialog that edits the income and outcome item
 * lists: add, delete, rename, drag reordering, check marks, the edit text's length limit and
 * saving. The fixture seeds the settings file with SaveCheckList, builds the logic on that path
 * and calls Load. Table-driven tests call Load again before each case, which throws away the
 * changes of the case before. Each handler returns a TListFocus telling the dialog where to put
 * focus, and it shows refusals through services_, which Shown() drains.
 */
#include <gtest/gtest.h>

#include <memory>

#include "app/ListSet.h"
#include "platform/FileFixture.h"
#include "platform/ui/Answering.h"
#include "platform/ui/IniFile.h"

namespace orrisel::app {
namespace {

const std::string Tithe = "\xBD\xCA\xC0\xCF\xC1\xB6";            // 십일조
const std::string Offering = "\xC7\xE5\xB1\xDD";                // 헌금
const std::string Thanks = "\xB0\xA8\xBB\xE7\xC7\xE5\xB1\xDD";  // 감사헌금
const std::string Mission = "\xBC\xB1\xB1\xB3\xBA\xF1";         // 선교비
// Fifteen of these make 30 bytes, the most the edit holds.
const std::string Han = "\xC7\xD1";                             // 한, two bytes

// These are the expected message texts, matched byte for byte; which one appears tells which
// refusal happened.
const std::string EnterName = "\xC7\xD7\xB8\xF1\xB8\xED\xC0\xBB \xC0\xD4\xB7\xC2\xC7\xD8 \xC1\xD6\xBC\xBC\xBF\xE4.";
const std::string Duplicate =
    "\xC0\xCC\xB9\xCC \xC7\xD7\xB8\xF1\xB8\xED\xC0\xCC \xB5\xEE\xB7\xCF\xB5\xC7\xBE\xEE \xC0\xD6\xBD\xC0\xB4\xCF\xB4\xD9.";
const std::string SelectDelete =
    "\xBB\xE8\xC1\xA6\xC7\xD2 \xC7\xD7\xB8\xF1\xB8\xED\xC0\xBB \xBC\xB1\xC5\xC3\xC7\xD8 \xC1\xD6\xBC\xBC\xBF\xE4.";
const std::string SelectRename =
    "\xBA\xAF\xB0\xE6\xC7\xD2 \xC7\xD7\xB8\xF1\xB8\xED\xC0\xBB \xBC\xB1\xC5\xC3\xC7\xD8 \xC1\xD6\xBC\xBC\xBF\xE4.";
const std::string Notice = "\xBE\xCB\xB8\xB2";  // 알림

// Dropping the check marks leaves just the order and the names to compare.
std::vector<std::string> Names(const std::vector<TCheckedItem>& items) {
    std::vector<std::string> names;
    for (const TCheckedItem& item : items) names.push_back(item.Name);
    return names;
}

// The logic on a settings file with income items 십일조 (on), 헌금 (off),
// 감사헌금 (on), "abc" (on) and the outcome item 선교비 (on).
class ListSetLogicTest : public os::testing::TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        // An unrelated section is written first, so the save test can show that saving leaves it
        // alone.
        WriteText("Config.Ini", "[\xC8\xAF\xB0\xE6]\nkeep=1\n");  // [환경]
        ui::TIniFile ini(File());
        SaveCheckList(ini, IncomeItemsSection, {{Tithe, true}, {Offering, false}, {Thanks, true}, {"abc", true}});
        SaveCheckList(ini, OutcomeItemsSection, {{Mission, true}});
        logic_ = std::make_unique<TListSetLogic>(File());
        logic_->Load();
    }
    std::string File() const { return Path("Config.Ini"); }
    std::vector<std::string> Income() const { return Names(logic_->Items(TListSetLogic::IncomePage)); }
    // EditChange returns true only when the text was kept exactly as typed, so Type fails the test
    // if anything was cut or refused.
    void Type(const std::string& text) { ASSERT_TRUE(logic_->EditChange(text)); }
    // The one message shown since the last call, or "" for none.
    std::string Shown() {
        // More than one message since the last call fails the test. Clearing the list means the
        // next call sees only new messages.
        std::vector<ui::testing::AskedMessage>& asked = services_.Messages().asked;
        EXPECT_LE(asked.size(), 1u);
        std::string text = asked.empty() ? "" : asked[0].text;
        if (!asked.empty()) {
            EXPECT_EQ(asked[0].caption, Notice);
        }
        asked.clear();
        return text;
    }

    ui::testing::AnsweringServices services_;
    std::unique_ptr<TListSetLogic> logic_;
};

// Every case goes to the income page, which is active after Load.
TEST_F(ListSetLogicTest, AddRefusesEmptyAndDuplicateNamesAndAlwaysEmptiesTheEdit) {
    const struct {
        std::string typed, message;
        TListFocus focus;
        std::vector<std::string> income;
    } cases[] = {
        {"", EnterName, TListFocus::Edit, {Tithe, Offering, Thanks, "abc"}},
        {"   ", EnterName, TListFocus::Edit, {Tithe, Offering, Thanks, "abc"}},
        {Offering, Duplicate, TListFocus::None, {Tithe, Offering, Thanks, "abc"}},
        {" " + Offering + " ", Duplicate, TListFocus::None, {Tithe, Offering, Thanks, "abc"}},
        {"ABC", Duplicate, TListFocus::None, {Tithe, Offering, Thanks, "abc"}},
        {" " + Mission + " ", "", TListFocus::None, {Tithe, Offering, Thanks, "abc", Mission}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        logic_->Load();
        Type(c.typed);
        EXPECT_EQ(logic_->AddButtonClick(), c.focus);
        EXPECT_EQ(Shown(), c.message);
        EXPECT_EQ(Income(), c.income);
        // The edit is emptied after a refusal as well as after a success.
        EXPECT_EQ(logic_->EditText(), "");
    }
    EXPECT_FALSE(logic_->Items(TListSetLogic::IncomePage).back().Checked);  // a new item is not in use
}

// Duplicates are looked for only in the active page's list, so Offering can be added to the
// outcome list.
TEST_F(ListSetLogicTest, TheSameNameMayStandInBothLists) {
    logic_->SetActivePage(TListSetLogic::OutcomePage);
    Type(Offering);
    logic_->AddButtonClick();
    EXPECT_EQ(Shown(), "");
    EXPECT_EQ(Names(logic_->Items(TListSetLogic::OutcomePage)), (std::vector<std::string>{Mission, Offering}));
    EXPECT_EQ(Income().size(), 4u);
}

TEST_F(ListSetLogicTest, DeleteRemovesTheSelectedItemOfTheActiveList) {
    // Nothing is selected after Load, so the delete is refused and focus goes to the list.
    EXPECT_EQ(logic_->DeleteButtonClick(), TListFocus::List);
    EXPECT_EQ(Shown(), SelectDelete);

    logic_->SetItemIndex(TListSetLogic::OutcomePage, 0);  // another page's selection does not count
    EXPECT_EQ(logic_->DeleteButtonClick(), TListFocus::List);
    EXPECT_EQ(Shown(), SelectDelete);

    logic_->SetItemIndex(TListSetLogic::IncomePage, 1);
    EXPECT_EQ(logic_->DeleteButtonClick(), TListFocus::None);
    EXPECT_EQ(Shown(), "");
    // Deleting index 1 removes Offering, leaves the income list with no selection (-1) and does
    // not touch the outcome list.
    EXPECT_EQ(Income(), (std::vector<std::string>{Tithe, Thanks, "abc"}));
    EXPECT_EQ(logic_->ItemIndex(TListSetLogic::IncomePage), -1);
    EXPECT_EQ(logic_->Items(TListSetLogic::OutcomePage).size(), 1u);
}

TEST_F(ListSetLogicTest, RenameRefusesNamesTheListHoldsIncludingItsOwn) {
    const struct {
        int selected;
        std::string typed, message;
        TListFocus focus;
        std::vector<std::string> income;
    } cases[] = {
        {-1, Mission, SelectRename, TListFocus::List, {Tithe, Offering, Thanks, "abc"}},
        {1, "", SelectRename, TListFocus::Edit, {Tithe, Offering, Thanks, "abc"}},
        {1, Thanks, Duplicate, TListFocus::None, {Tithe, Offering, Thanks, "abc"}},
        {1, Offering, Duplicate, TListFocus::None, {Tithe, Offering, Thanks, "abc"}},
        {3, "ABC", Duplicate, TListFocus::None, {Tithe, Offering, Thanks, "abc"}},
        {1, Mission + " ", "", TListFocus::None, {Tithe, Mission, Thanks, "abc"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        logic_->Load();
        logic_->SetItemIndex(TListSetLogic::IncomePage, c.selected);
        Type(c.typed);
        EXPECT_EQ(logic_->RenameButtonClick(), c.focus);
        EXPECT_EQ(Shown(), c.message);
        EXPECT_EQ(Income(), c.income);
    }
    EXPECT_FALSE(logic_->Items(TListSetLogic::IncomePage)[1].Checked);  // the renamed item keeps its mark
}

TEST_F(ListSetLogicTest, ADragMovesThePressedItemToTheDropAndSelectsIt) {
    const struct {
        int from;
        std::vector<int> over;
        int drop;
        std::vector<std::string> income;
        int selected;
    } cases[] = {
        {0, {1, 2}, 2, {Offering, Thanks, Tithe, "abc"}, 2},
        {3, {2, 1, 0}, 0, {"abc", Tithe, Offering, Thanks}, 0},
        {1, {2}, -1, {Tithe, Offering, Thanks, "abc"}, 2},  // dropped past the items
        {2, {}, 2, {Tithe, Offering, Thanks, "abc"}, 2},    // a plain click
        {-1, {0}, 3, {Tithe, Offering, Thanks, "abc"}, 2},  // pressed past the items: no drag
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.from);
        logic_->Load();
        // The pressed row is selected first, or row 2 when the press missed, so the last case can
        // show that the selection does not follow the mouse.
        logic_->SetItemIndex(TListSetLogic::IncomePage, c.from >= 0 ? c.from : 2);
        logic_->BeginDrag(c.from);
        for (int over : c.over) {
            // During a drag that began on an item, hovering selects the row under the mouse.
            logic_->DragOver(over);
            EXPECT_EQ(logic_->ItemIndex(TListSetLogic::IncomePage), c.from >= 0 ? over : 2);
        }
        logic_->DragDrop(c.drop);
        EXPECT_FALSE(logic_->Dragging());
        // For the first case, Tithe is taken out of index 0 and put in at index 2, giving
        // Offering, Thanks, Tithe, abc. A drop at -1 leaves the order alone and keeps the last
        // hovered row selected.
        EXPECT_EQ(Income(), c.income);
        EXPECT_EQ(logic_->ItemIndex(TListSetLogic::IncomePage), c.selected);
    }
    // The moved item keeps its check mark.
    logic_->Load();
    logic_->BeginDrag(1);
    // Offering moves from index 1 to the end: Tithe, Thanks, abc, Offering.
    logic_->DragDrop(3);
    EXPECT_EQ(logic_->Items(TListSetLogic::IncomePage)[3], (TCheckedItem{Offering, false}));
}

TEST_F(ListSetLogicTest, SaveWritesBothListsAsTheyStandAndNothingElse) {
    // Offering is checked, then Tithe at index 0 is deleted on the active income page, and Mission
    // is unchecked on the outcome page.
    logic_->SetChecked(TListSetLogic::IncomePage, 1, true);
    logic_->SetItemIndex(TListSetLogic::IncomePage, 0);
    logic_->DeleteButtonClick();
    logic_->SetActivePage(TListSetLogic::OutcomePage);
    logic_->SetChecked(TListSetLogic::OutcomePage, 0, false);
    logic_->Save();

    const ui::TIniFile ini(File());
    EXPECT_EQ(ini.ReadSectionValues(IncomeItemsSection),
              (std::vector<std::string>{"Count=3", "Items0=1," + Offering, "Items1=1," + Thanks, "Items2=1,abc"}));
    EXPECT_EQ(ini.ReadSectionValues(OutcomeItemsSection),
              (std::vector<std::string>{"Count=1", "Items0=0," + Mission}));
    // The section written before seeding survives the save.
    EXPECT_EQ(ini.ReadString("\xC8\xAF\xB0\xE6", "keep", ""), "1");
}

TEST_F(ListSetLogicTest, TheEditHoldsAtMostAnItemsBytesCutBetweenCharacters) {
    std::string fifteen;
    for (int i = 0; i < 15; ++i) fifteen += Han;
    const struct {
        std::string typed, kept;
    } cases[] = {
        {fifteen, fifteen},                                   // 30 bytes fit
        {fifteen + "x", fifteen},                             // 31
        {"a" + fifteen, "a" + fifteen.substr(0, 28)},         // the 15th character would be cut in half
        {std::string(40, 'z'), std::string(30, 'z')},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(logic_->EditChange(c.typed), c.typed == c.kept);
        EXPECT_EQ(logic_->EditText(), c.kept);
    }
    // Cutting the text to fit shows no message.
    EXPECT_EQ(Shown(), "");

    // Text CP949 lacks is refused: the edit keeps what it had.
    EXPECT_FALSE(logic_->EditChange(std::nullopt));
    EXPECT_EQ(logic_->EditText(), std::string(30, 'z'));
    // Unlike cutting, a refusal does show a message.
    EXPECT_NE(Shown(), "");
}

}  // namespace
}  // namespace orrisel::app
