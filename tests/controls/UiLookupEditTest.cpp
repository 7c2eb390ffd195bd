// The lookup edit: completion from the list, its pop-up and keys.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QTest>

#include "LookupData.h"
#include "controls/UiLookupEdit.h"
#include "platform/os/Cp949.h"
#include "support/MemoryDataSet.h"

namespace orrisel::controls {
namespace {

using namespace orrisel::data;
using os::Utf8ToCp949;

// Four coded items are bound to the edit's list by Code and Name. The edit is shown, active and
// focused, and OnChange counts changes.
class LookupEditTest : public ::testing::Test {
protected:
    void SetUp() override {
        testing::FillCodeNames(items, "I", {"감사헌금", "건축헌금", "십일조", "주일헌금"}, 12);
        source.SetDataSet(&items);
        edit.List().SetLookupSource(&source);
        edit.List().SetLookupField("Code");
        edit.List().SetLookupDisplay("Name");
        edit.OnChange = [this](QObject*) { ++changes; };
        edit.show();
        QApplication::setActiveWindow(&edit);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&edit));
        edit.setFocus();
    }
    void TearDown() override { items.Close(); }
    // Sends a key press with key code 0 and only text, the way composed Korean input arrives, so
    // the edit must work from the text alone.
    void Type(const char* utf8) {
        QKeyEvent e(QEvent::KeyPress, 0, Qt::NoModifier, QString::fromUtf8(utf8));
        QApplication::sendEvent(&edit, &e);
    }

    data::testing::TMemoryDataSet items;
    TDataSource source;
    TUiLookupEdit edit;
    int changes = 0;
};

// Typing 건 into the open pop-up fills in 건축헌금 and selects the completed tail. Typing over that
// selection is kept as typed, and the list value clears once the text matches no item.
TEST_F(LookupEditTest, TypingInTheOpenPopupCompletesTheText) {
    edit.PopupDropDown(false);
    ASSERT_TRUE(edit.PopupVisible());
    EXPECT_EQ(QApplication::focusWidget(), &edit);
    Type("건");
    EXPECT_EQ(edit.Text(), Utf8ToCp949("건축헌금"));
    EXPECT_EQ(edit.selectedText(), QString::fromUtf8("축헌금"));
    EXPECT_EQ(edit.List().Value(), "I2");
    EXPECT_EQ(changes, 0) << "the open pop-up only completes";
    // Typed over the selected completion: not completed, the list stays.
    Type("x");
    EXPECT_EQ(edit.Text(), Utf8ToCp949("건x"));
    EXPECT_EQ(edit.List().Value(), "I2");
    // The next character is completed again: nothing starts with it.
    Type("y");
    EXPECT_EQ(edit.List().Value(), "");
    edit.SetText(Utf8ToCp949("건"));
    // Down in the open pop-up selects I3. Return closes the pop-up and copies that item's name
    // into the edit.
    QTest::keyClick(&edit, Qt::Key_Down);
    EXPECT_EQ(edit.List().Value(), "I3");
    QTest::keyClick(&edit, Qt::Key_Return);
    EXPECT_FALSE(edit.PopupVisible());
    EXPECT_EQ(edit.Text(), Utf8ToCp949("십일조"));
}

// With the pop-up closed, Down and Up step the text through the items in order without opening it:
// 십일조 down to 주일헌금, then up twice to 건축헌금.
TEST_F(LookupEditTest, ArrowsOnTheClosedEditWalkTheList) {
    edit.SetText(Utf8ToCp949("십일조"));
    QTest::keyClick(&edit, Qt::Key_Down);
    EXPECT_EQ(edit.Text(), Utf8ToCp949("주일헌금"));
    QTest::keyClick(&edit, Qt::Key_Up);
    QTest::keyClick(&edit, Qt::Key_Up);
    EXPECT_EQ(edit.Text(), Utf8ToCp949("건축헌금"));
    EXPECT_FALSE(edit.PopupVisible());
}

// A request of 100 is held at 50. With 3, the open pop-up shows three rows and is two pixels
// taller than three item heights.
TEST_F(LookupEditTest, DropDownCountIsClampedAndSetsTheHeight) {
    edit.SetDropDownCount(100);
    EXPECT_EQ(edit.DropDownCount(), 50);
    edit.SetDropDownCount(3);
    edit.PopupDropDown(false);
    EXPECT_EQ(edit.List().RowCount(), 3);
    EXPECT_EQ(edit.PopupWindow().height(), 3 * edit.PopupWindow().View().ItemHeight() + 2);
    edit.ClosePopup(false);
}

}  // namespace
}  // namespace orrisel::controls
