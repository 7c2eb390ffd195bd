// The lookup combo's window: the drop-down opens without taking the focus,
// Enter and Escape close it, and unconsumed keys reach the form.
#include <gtest/gtest.h>

#include <QDialog>
#include <QKeyEvent>
#include <QPushButton>
#include <QTest>

#include "LookupData.h"
#include "Shots.h"
#include "controls/UiLookupView.h"
#include "platform/os/Cp949.h"
#include "support/MemoryDataSet.h"

namespace orrisel::controls {
namespace {

using namespace orrisel::data;
using os::Utf8ToCp949;

// A dialog holds the combo's view and a default OK button. The combo shows names (display index 1
// of Code;Name) and starts on P2, and the view has the focus in the active dialog.
class LookupComboViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        testing::FillCodeNames(people, "P", {"강민수", "김영희", "김철수", "박지성", "이순신", "장보고", "정약용", "최영"}, 12);
        source.SetDataSet(&people);
        combo.SetLookupSource(&source);
        combo.SetLookupField("Code");
        combo.SetLookupDisplay("Code;Name");
        combo.SetLookupDisplayIndex(1);
        combo.SetValue("P2");
        QObject::connect(ok, &QPushButton::clicked, [this] { ++okClicks; });
        ok->setDefault(true);
        ok->move(0, 40);
        dialog.resize(240, 80);
        dialog.show();
        view->setFocus();
        QApplication::setActiveWindow(&dialog);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    }
    void TearDown() override { people.Close(); }

    data::testing::TMemoryDataSet people;
    TDataSource source;
    TUiDBLookupCombo combo;
    QDialog dialog;
    // Created in member order after dialog, with dialog as Qt parent, so the dialog deletes both
    // view and button. Combo is declared earlier, so it is destroyed after the dialog.
    TLookupComboView* view = new TLookupComboView(combo, &dialog);
    QPushButton* ok = new QPushButton("OK", &dialog);
    int okClicks = 0;
};

// Alt+Down opens the list at or below the combo's bottom edge in screen coordinates, while the
// focus stays on the view. Down then Return picks P3 and closes the list without clicking OK; a
// second Return reaches the default button.
TEST_F(LookupComboViewTest, DropDownOpensWithoutTakingTheFocusAndEnterAccepts) {
    QTest::keyClick(view, Qt::Key_Down, Qt::AltModifier);
    ASSERT_TRUE(view->ListView().isVisible());
    EXPECT_EQ(QApplication::focusWidget(), view);
    EXPECT_GE(view->ListView().y(), view->mapToGlobal(QPoint(0, view->height())).y());
    QTest::keyClick(view, Qt::Key_Down);
    QTest::keyClick(view, Qt::Key_Return);
    EXPECT_FALSE(view->ListView().isVisible());
    EXPECT_EQ(combo.Value(), "P3");
    EXPECT_EQ(okClicks, 0) << "Enter in the open list only closes it";
    QTest::keyClick(view, Qt::Key_Return);
    EXPECT_EQ(okClicks, 1) << "Enter in the closed combo reaches the default button";
}

// A syllable opens the list and searches it to P7 without moving the focus. Escape then closes it,
// and the value stays P2.
TEST_F(LookupComboViewTest, EscapeClosesWithoutAcceptingAndTypingSearches) {
    // Korean text comes as the key event's text, with no key code.
    QKeyEvent syllable(QEvent::KeyPress, 0, Qt::NoModifier, QString::fromUtf8("정"));
    QApplication::sendEvent(view, &syllable);
    ASSERT_TRUE(view->ListView().isVisible());
    EXPECT_EQ(combo.List().Value(), "P7");
    EXPECT_EQ(QApplication::focusWidget(), view);
    QTest::keyClick(view, Qt::Key_Escape);
    EXPECT_FALSE(view->ListView().isVisible());
    EXPECT_EQ(combo.Value(), "P2");
}

// A click opens the list, and a click in the middle of row index 3 chooses P4 and closes it.
TEST_F(LookupComboViewTest, ClickingARowChoosesIt) {
    QTest::mouseClick(view, Qt::LeftButton);
    ASSERT_TRUE(view->ListView().isVisible());
    const int rowHeight = view->ListView().ItemHeight();
    // Saves an image of the open list under that name, and the test expects the save to succeed.
    EXPECT_TRUE(testing::SaveShot(view->ListView(), "lookup-combo-dropdown"));
    QTest::mouseClick(&view->ListView(), Qt::LeftButton, {}, QPoint(20, rowHeight * 3 + rowHeight / 2));
    EXPECT_FALSE(view->ListView().isVisible());
    EXPECT_EQ(combo.Value(), "P4");
    EXPECT_EQ(combo.Text(), Utf8ToCp949("박지성"));
}

// The view is sized to exactly three rows. Pressing in row 0 picks P1, and moving 4 pixels below
// with the button held steps to P2 and starts auto-scroll, which the release stops. Keys then
// reach the list's search and movement.
TEST(LookupListViewTest, DraggingBelowTheRowsAutoScrollsAndKeysSearch) {
    data::testing::TMemoryDataSet people;
    testing::FillCodeNames(people, "P", {"강민수", "김영희", "김철수", "박지성", "이순신", "장보고"}, 12);
    TDataSource source;
    source.SetDataSet(&people);
    TUiDBLookupList list;
    list.SetRowCount(3);
    list.SetLookupSource(&source);
    list.SetLookupField("Code");
    list.SetLookupDisplay("Name");
    TLookupListView view(list, nullptr, false);
    view.resize(120, 3 * view.ItemHeight());
    view.show();
    QTest::mousePress(&view, Qt::LeftButton, {}, QPoint(10, 2));
    EXPECT_EQ(list.Value(), "P1");
    // A move event whose buttons include the held left button, at a point below the view.
    QMouseEvent below(QEvent::MouseMove, QPointF(10, view.height() + 4), QPointF(), Qt::NoButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(&view, &below);
    EXPECT_EQ(list.Value(), "P2");
    EXPECT_TRUE(view.AutoScrolling());
    QTest::mouseRelease(&view, Qt::LeftButton, {}, QPoint(10, 2));
    EXPECT_FALSE(view.AutoScrolling());
    QKeyEvent syllable(QEvent::KeyPress, 0, Qt::NoModifier, QString::fromUtf8("장"));
    QApplication::sendEvent(&view, &syllable);
    EXPECT_EQ(list.Value(), "P6");
    QTest::keyClick(&view, Qt::Key_Home);
    EXPECT_EQ(list.Value(), "P1");
    // The data set is closed before the list, source and set are destroyed at the end of scope.
    people.Close();
}

}  // namespace
}  // namespace orrisel::controls
