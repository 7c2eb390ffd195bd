/*
 * Tests the list box and check list box controls: the string list behind Items with its bounds
 * errors and sorted order, and the horizontal extent set by the widest item. It also covers hit
 * testing and item rectangles, and check states under keys, mouse and radio mode. Check states are
 * stored both through versioned records and through a form placement INI file. The check list
 * fixture records every OnStateChange index and OnClickCheck call, so tests can assert which
 * operations count as user changes. The last test paints Korean items for a screenshot and counts
 * dark pixels in the check area.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QTest>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

#include "Shots.h"
#include "controls/UiCtrls.h"
#include "platform/os/Cp949.h"

namespace orrisel::controls {
namespace {

using S = TCheckBoxState;

// Converts a UTF-8 literal into the CP949 bytes the controls store.
std::string K(const char* utf8) { return os::Utf8ToCp949(utf8); }

TEST(ListBoxStrings, ItemsAndTheirErrors) {
    TUiCustomListBox box;
    auto& items = box.Items();
    items.Add("b");
    items.Add("a");
    items.Insert(0, "c");
    EXPECT_EQ(items.Strings(), (std::vector<std::string>{"c", "b", "a"}));
    // Objects travel with their strings: after Exchange the 42 is at index 0, and after Move(0,2)
    // it is at index 2.
    items.SetObjects(1, 42);
    items.Exchange(0, 1);
    EXPECT_EQ(items.Get(0), "b");
    EXPECT_EQ(items.Objects(0), 42);
    items.Move(0, 2);
    EXPECT_EQ(items.Strings(), (std::vector<std::string>{"c", "a", "b"}));
    EXPECT_EQ(items.Objects(2), 42);
    // IndexOf matches without regard to case, so "A" finds "a" at index 1.
    EXPECT_EQ(items.IndexOf("A"), 1);
    // A backslash byte must come back unchanged through Put and Get.
    std::string won = "a\\b";  // 0x5C comes back as it went in
    items.Put(0, won);
    EXPECT_EQ(items.Get(0), won);
    // Out-of-range access throws EStringListError, and its message carries the offending index.
    try {
        items.Get(3);
        FAIL();
    } catch (const EStringListError& e) {
        EXPECT_STREQ(e.what(), "List index out of bounds (3)");
    }
    // Insert accepts an index up to Count, but 5 is past it. Delete rejects negative indexes, and
    // Selected checks its index the same way.
    EXPECT_THROW(items.Insert(5, "x"), EStringListError);
    EXPECT_THROW(items.Delete(-1), EStringListError);
    EXPECT_THROW(box.Selected(3), EStringListError);
    items.Delete(0);
    EXPECT_EQ(items.Count(), 2);

    // A sorted list inserts each Add in order: digits before letters, letters compared without
    // case with "b" ahead of "B0", and the high CP949 Korean bytes after all ASCII, so the Korean
    // item lands last.
    box.SetSorted(true);
    items.Add("B0");
    items.Add(K("가"));
    items.Add("0");
    EXPECT_EQ(items.Strings(), (std::vector<std::string>{"0", "a", "b", "B0", K("가")}));
}

TEST(ListBox, WidestItemSetsTheExtent) {
    TUiCustomListBox box;
    // The extent follows the widest item text only while AutoScroll is on, and it shrinks again
    // when the long item is deleted.
    box.SetAutoScroll(true);
    box.Items().Add("short");
    int shortWidth = box.WidestItem();
    box.Items().Add("a much longer item text");
    int longWidth = box.WidestItem();
    EXPECT_GT(longWidth, shortWidth);
    box.Items().Delete(1);
    EXPECT_EQ(box.WidestItem(), shortWidth);
    // In owner-draw style the width comes from OnGetItemWidth, here 100 plus the index, so the new
    // item at index 1 gives 101.
    box.SetStyle(TListBoxStyle::lbOwnerDrawFixed);
    box.SetOnDrawItem([](QObject*, int, ui::TCanvas&, const ui::TRect&, unsigned) {});
    box.SetOnGetItemWidth([](QObject*, int index, int& width) { width = 100 + index; });
    box.Items().Add("x");
    EXPECT_EQ(box.WidestItem(), 101);
    box.Clear();
    EXPECT_EQ(box.WidestItem(), 0);
    // With AutoScroll off the extent stays 0, whatever is added.
    box.SetAutoScroll(false);
    box.Items().Add("x");
    EXPECT_EQ(box.WidestItem(), 0);
}

TEST(ListBox, ItemAtPositionAndItemRectangles) {
    TUiCustomListBox box;
    box.SetStyle(TListBoxStyle::lbOwnerDrawFixed);
    box.SetItemHeight(16);
    // Items are 16 pixels high in a 97-pixel box, so rows 0 to 2 hold the three items and the
    // space below holds none.
    box.resize(121, 97);
    for (const char* t : {"one", "two", "three"}) box.Items().Add(t);
    box.show();
    EXPECT_EQ(box.ItemRect(0).Height(), 16);
    // The rectangle for index 3, one past the last item, still follows on directly below item 2;
    // index 4 gives an empty rectangle.
    ui::TRect after = box.ItemRect(3);
    EXPECT_EQ(after.Top, box.ItemRect(2).Bottom);
    EXPECT_TRUE(box.ItemRect(4).IsEmpty());
    // Each case gives a point, the existing flag and the expected index. At y=70, past the three
    // items, the result is 3 (the count) when existing is false and -1 when it is true. A negative
    // x gives -1.
    const std::tuple<ui::TPoint, bool, int> cases[] = {
        {{5, 5}, false, 0},  {{5, 20}, true, 1}, {{5, 40}, false, 2},
        {{5, 70}, false, 3}, {{5, 70}, true, -1}, {{-3, 5}, false, -1},
    };
    for (const auto& [at, existing, index] : cases)
        EXPECT_EQ(box.ItemAtPos(at, existing), index) << at.Y << existing;
}

// Fixture with four items a to d that logs every OnStateChange index and counts OnClickCheck
// calls.
struct CheckList : ::testing::Test {
    TUiCheckListBox box;
    std::vector<int> stateChanges;
    int clickChecks = 0;
    void SetUp() override {
        for (const char* t : {"a", "b", "c", "d"}) box.Items().Add(t);
        box.OnStateChange = [this](QObject*, int index) { stateChanges.push_back(index); };
        box.OnClickCheck = [this](QObject*) { ++clickChecks; };
    }
    // Collects the State of every item for whole-list comparisons.
    std::vector<S> States() {
        std::vector<S> out;
        for (int i = 0; i < box.count(); ++i) out.push_back(box.State(i));
        return out;
    }
};

TEST_F(CheckList, ToggleCycles) {
    // Without AllowGrayed, Toggle alternates between checked and unchecked, so two toggles return
    // item 0 to unchecked.
    box.Toggle(0);
    box.Toggle(0);
    EXPECT_EQ(box.State(0), S::cbUnchecked);
    box.SetAllowGrayed(true);
    std::vector<S> seen;
    // With AllowGrayed the cycle from unchecked is grayed, then checked, then unchecked.
    for (int i = 0; i < 3; ++i) {
        box.Toggle(1);
        seen.push_back(box.State(1));
    }
    EXPECT_EQ(seen, (std::vector<S>{S::cbGrayed, S::cbChecked, S::cbUnchecked}));
    // Five toggles give five click-check calls and five state-change entries, each holding its
    // item index.
    EXPECT_EQ(clickChecks, 5);
    EXPECT_EQ(stateChanges, (std::vector<int>{0, 0, 1, 1, 1}));

    // Toggling a disabled item changes nothing and fires no events.
    box.SetItemEnabled(2, false);
    box.Toggle(2);
    EXPECT_EQ(box.State(2), S::cbUnchecked);
    EXPECT_EQ(clickChecks, 5);
}

TEST_F(CheckList, RadioButtonsKeepExactlyOne) {
    box.SetChecked(2, true);
    box.SetState(3, S::cbGrayed);
    // Switching to radio buttons keeps the checked item 2 as the only one checked and clears the
    // grayed item 3.
    box.SetCheckKind(TCheckKind::ckRadioButtons);
    EXPECT_EQ(States(), (std::vector<S>{S::cbUnchecked, S::cbUnchecked, S::cbChecked, S::cbUnchecked}));
    EXPECT_EQ(box.CheckedIndex(), 2);
    box.Toggle(2);  // the checked one cannot be unchecked
    EXPECT_EQ(box.CheckedIndex(), 2);
    box.Toggle(0);
    EXPECT_EQ(States(), (std::vector<S>{S::cbChecked, S::cbUnchecked, S::cbUnchecked, S::cbUnchecked}));
    // A negative index is ignored, so item 0 stays checked.
    box.SetCheckedIndex(-5);
    EXPECT_EQ(box.CheckedIndex(), 0);
    box.SetCheckedIndex(3);
    EXPECT_EQ(box.CheckedIndex(), 3);

    // A radio list with no checked item checks item 0, so one item is always checked.
    TUiCheckListBox none;
    none.Items().Add("x");
    none.SetCheckKind(TCheckKind::ckRadioButtons);
    EXPECT_EQ(none.CheckedIndex(), 0);
}

TEST_F(CheckList, KeysAndMouse) {
    QWidget form;
    box.setParent(&form);
    box.resize(150, 100);
    form.show();
    QApplication::setActiveWindow(&form);
    box.setFocus();
    int clicks = 0;
    box.OnClick = [&](QObject*) { ++clicks; };
    // Space toggles the selected item. Plus checks and minus unchecks every enabled item, leaving
    // disabled item 1 alone. Each of the three keys counts as one click-check.
    box.SetItemEnabled(1, false);
    box.SetItemIndex(0);
    QTest::keyClick(&box, Qt::Key_Space);
    EXPECT_EQ(box.State(0), S::cbChecked);
    QTest::keyClick(&box, '+');
    EXPECT_EQ(States(), (std::vector<S>{S::cbChecked, S::cbUnchecked, S::cbChecked, S::cbChecked}));
    QTest::keyClick(&box, '-');
    EXPECT_EQ(States(), (std::vector<S>(4, S::cbUnchecked)));
    EXPECT_EQ(clickChecks, 3);

    ui::TRect third = box.ItemRect(2);
    // A click inside the check area toggles the item. A click 60 pixels in lands on the text and
    // only selects the item.
    QTest::mouseClick(box.viewport(), Qt::LeftButton, {}, QPoint(third.Left + 5, third.Top + 5));
    EXPECT_EQ(box.State(2), S::cbChecked);
    QTest::mouseClick(box.viewport(), Qt::LeftButton, {}, QPoint(third.Left + 60, third.Top + 5));
    EXPECT_EQ(box.State(2), S::cbChecked);  // on the text: selects only
    EXPECT_EQ(box.ItemIndex(), 2);
    // OnClick fires once, for the user's click on the text; the earlier SetItemIndex did not fire
    // it.
    EXPECT_EQ(clicks, 1);  // the user's selection, not SetItemIndex
    ui::TRect second = box.ItemRect(1);
    QTest::mouseClick(box.viewport(), Qt::LeftButton, {}, QPoint(second.Left + 5, second.Top + 5));
    EXPECT_EQ(box.State(1), S::cbUnchecked);  // disabled
    // Without detaching, destroying the form would also delete the box as its child.
    box.setParent(nullptr);  // the fixture owns it
}

TEST_F(CheckList, StatesMoveWithTheirItems) {
    box.SetChecked(0, true);
    box.SetItemEnabled(3, false);
    // The check state and the enabled flag travel with the item through Exchange and Assign.
    box.Items().Exchange(0, 3);
    EXPECT_EQ(box.State(3), S::cbChecked);
    EXPECT_FALSE(box.ItemEnabled(0));
    TUiCheckListBox copy;
    copy.Items().Assign(box.Items());
    EXPECT_EQ(copy.State(3), S::cbChecked);
    EXPECT_FALSE(copy.ItemEnabled(0));
    // An item added after a delete starts unchecked; the deleted item's state is not reused.
    box.Items().Delete(3);
    box.Items().Add("e");
    EXPECT_EQ(box.State(3), S::cbUnchecked);
}

// Each stored item holds its text, checked, enabled and an optional state.
TEST_F(CheckList, StoredListsOfEveryVersion) {
    std::vector<TStoredCheckItem> stored = {{"x", true, true, 2}, {"y", false, false, std::nullopt}};
    // Version 0 reads only checked and enabled. Version 1 lets the stored state 2 override
    // checked, giving grayed.
    box.ReadStoredItems(0, stored);  // checked and enabled only
    EXPECT_EQ(States(), (std::vector<S>{S::cbChecked, S::cbUnchecked}));
    EXPECT_FALSE(box.ItemEnabled(1));
    box.ReadStoredItems(1, stored);  // the state overrides checked
    EXPECT_EQ(box.State(0), S::cbGrayed);
    // At the internal version the state alone decides: 1 reads as checked, and 99 reads as
    // unchecked here.
    box.ReadStoredItems(TUiCheckListBox::InternalVersion, {{"x", false, true, 1}, {"y", false, true, 99}});
    EXPECT_EQ(States(), (std::vector<S>{S::cbChecked, S::cbUnchecked}));
    EXPECT_TRUE(stateChanges.empty());  // reading is no change

    TUiCheckListBox ancestor;
    // With no ancestor the items always count as different. After Assign they match, until one
    // state differs.
    EXPECT_TRUE(box.StoredItemsDiffer(nullptr));
    ancestor.Items().Assign(box.Items());
    EXPECT_FALSE(box.StoredItemsDiffer(&ancestor));
    ancestor.SetState(1, S::cbGrayed);
    EXPECT_TRUE(box.StoredItemsDiffer(&ancestor));
    // Stored state numbers follow the enum order, so a checked item stores 1.
    EXPECT_EQ(box.StoredItems()[0].state, 1);
}

TEST(CheckListIni, StatesKeptThroughTheFormPlacement) {
    // mkdtemp replaces the X's in place, so it needs the writable buffer of a std::string.
    std::string pattern = (std::filesystem::temp_directory_path() / "orrisel-chk-XXXXXX").string();
    std::string dir = mkdtemp(pattern.data()), ini = dir + "/Items.ini";
    {
        QDialog form;
        auto* placement = new TFormPlacement(&form);
        placement->SetIniFileName(ini);
        auto* box = new TUiCheckListBox(&form);
        box->setObjectName("Incomes");
        for (const char* t : {"a", "b", "c"}) box->Items().Add(t);
        box->SetIniStorage(placement);
        form.show();
        box->SetState(1, S::cbGrayed);
        box->SetChecked(2, true);
        form.close();
    }
    std::ifstream in(ini);
    std::stringstream text;
    text << in.rdbuf();
    // The section combines the form class with the box's object name. The file holds the item
    // count and one state number per item; grayed item 1 is stored as 2.
    EXPECT_NE(text.str().find("[QDialog\\QDialogIncomes]"), std::string::npos) << text.str();
    EXPECT_NE(text.str().find("Count=3"), std::string::npos);
    EXPECT_NE(text.str().find("Item1=2"), std::string::npos);
    {
        QDialog form;
        auto* placement = new TFormPlacement(&form);
        placement->SetIniFileName(ini);
        auto* box = new TUiCheckListBox(&form);
        box->setObjectName("Incomes");
        // Reading back into a list with fewer items applies the stored states only to items that
        // exist.
        for (const char* t : {"a", "b"}) box->Items().Add(t);  // fewer items than stored
        box->SetIniStorage(placement);
        form.show();
        EXPECT_EQ(box->State(1), S::cbGrayed);
        EXPECT_EQ(box->State(0), S::cbUnchecked);
    }
    std::filesystem::remove_all(dir);
}

TEST(CheckListPicture, KoreanItems) {
    QWidget form;
    form.resize(330, 130);
    const char* names[] = {"헌금", "감사헌금", "십일조", "건축헌금", "선교헌금"};
    TCheckKind kinds[] = {TCheckKind::ckCheckBoxes, TCheckKind::ckRadioButtons};
    // Places one box per check kind side by side, each with one checked, one grayed, one disabled
    // and one selected item.
    for (int k = 0; k < 2; ++k) {
        auto* box = new TUiCheckListBox(&form);
        box->setGeometry(10 + k * 160, 10, 150, 110);
        box->SetStyle(TListBoxStyle::lbOwnerDrawFixed);
        box->SetAllowGrayed(true);
        for (const char* n : names) box->Items().Add(K(n));
        box->SetCheckKind(kinds[k]);
        box->SetState(1, S::cbChecked);
        box->SetState(2, S::cbGrayed);
        box->SetItemEnabled(3, false);
        box->SetItemIndex(4);
        EXPECT_GE(box->ItemHeight(), 16);
    }
    // One of the two boxes is looked up and its checked item 1 is painted into a separate bitmap.
    auto* box = form.findChild<TUiCheckListBox*>();
    ui::TBitmap item(150, box->ItemHeight());
    box->PaintItem(item, 1, 0);
    // The painted check area, up to the check width plus 2 pixels, must hold more than three
    // near-black pixels.
    EXPECT_GT(testing::CountNear(item.Image(), {0, 0, box->CheckWidth() + 2, item.Height()}, ui::clBlack), 3);
    EXPECT_TRUE(testing::SaveShot(form, "check-list-korean"));
}

}  // namespace
}  // namespace orrisel::controls
