/*
 * Checks the label control in two groups. The first covers the shadow offset for each corner and
 * the rectangle that a shadowed text measurement reports. The second, on a parent window that is
 * shown and active, covers disabled painting, auto-size and right-aligned growth, the focus
 * rectangle and accelerator tied to a focus control, vertical text layout, and the mouse enter,
 * leave and click callbacks. The painting checks render the label into an off-screen bitmap
 * through the fixture's Picture and count exact pixel colours.
 */
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTest>

#include "Shots.h"
#include "controls/UiLabel.h"
#include "platform/ui/Bitmap.h"

namespace orrisel::controls {
namespace {

using ui::TPoint;
using ui::TRect;

// With a shadow size of 2, each corner gives ±2 on each axis: left and top are negative, right and
// bottom positive, so spRightTop is (2, -2).
TEST(UiLabelShadow, ShadowOffsetsByCorner) {
    using enum TShadowPosition;
    struct Case {
        TShadowPosition position;
        TPoint offset;
    } cases[] = {{spLeftTop, {-2, -2}}, {spLeftBottom, {-2, 2}}, {spRightBottom, {2, 2}}, {spRightTop, {2, -2}}};
    for (const Case& c : cases) EXPECT_EQ(ShadowOffset(c.position, 2), c.offset);
}

// The plain DT_CALCRECT call measures the text first. With a right-top shadow of 2, the shadowed
// call reports two more pixels of height, and its rectangle starts 2 higher (top 10 becomes 8) and
// ends 2 further right, with the same bottom.
TEST(UiLabelShadow, DrawShadowTextCoversBothRectangles) {
    ui::TBitmap bitmap(100, 40);
    ui::TCanvas& canvas = bitmap.Canvas();
    TRect plain{10, 10, 10, 10};
    const int height = canvas.DrawText("Wg", plain, ui::DT_CALCRECT);
    TRect rect{10, 10, 10, 10};
    EXPECT_EQ(DrawShadowText(canvas, "Wg", rect, ui::DT_CALCRECT, 2, ui::clWhite, TShadowPosition::spRightTop),
              height + 2);
    EXPECT_EQ(rect, (TRect{10, 8, plain.Right + 2, plain.Bottom}));
}

// The parent window is shown and active before each test, so labels created on it get real
// geometry and real focus behaviour.
struct LabelWindow : ::testing::Test {
    QWidget parent;
    void SetUp() override {
        parent.resize(300, 200);
        parent.show();
        parent.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&parent));
    }
    // Renders the label into a bitmap of its own size and copies the image, so the result stays
    // valid after the bitmap is destroyed on return.
    static QImage Picture(TUiLabel& label) {
        ui::TBitmap bitmap(label.width(), label.height());
        label.PaintOn(bitmap.Canvas());
        return bitmap.Image().copy();
    }
    static ui::TFont Large() { return ui::TFont("\xB1\xBC\xB8\xB2", 20); }
};

// With shadow size 0, an enabled label draws no highlight at all. Once disabled, the same label
// must show more than 10 pixels each of grey text and highlight colour.
TEST_F(LabelWindow, DisabledLabelsShowAHighlightShadowEvenWithoutOne) {
    TUiLabel label(&parent);
    label.SetFont(Large());
    label.SetCaption("HI");
    label.SetShadowSize(0);
    const TRect all{0, 0, label.width(), label.height()};
    EXPECT_EQ(testing::CountNear(Picture(label), all, ui::clBtnHighlight), 0);
    label.setEnabled(false);
    QImage picture = Picture(label);
    EXPECT_GT(testing::CountNear(picture, all, ui::ColorToRGB(ui::clBtnHighlight)), 10);
    EXPECT_GT(testing::CountNear(picture, all, ui::ColorToRGB(ui::clGrayText)), 10);
    // The highlight lies one pixel right of and below the grey text.
    bool found = false;
    // Stops at the first grey pixel whose lower-right diagonal neighbour is the highlight colour.
    // Both loop bounds stop one short, so x + 1 and y + 1 stay inside the image.
    for (int y = 0; y + 1 < picture.height() && !found; ++y)
        for (int x = 0; x + 1 < picture.width() && !found; ++x)
            found = ui::FromQColor(picture.pixelColor(x, y)) == ui::ColorToRGB(ui::clGrayText) &&
                    ui::FromQColor(picture.pixelColor(x + 1, y + 1)) == ui::ColorToRGB(ui::clBtnHighlight);
    EXPECT_TRUE(found);
}

// An auto-sized label keeps one line's height for an empty caption and for a lone &, and grows for
// two lines. With AutoSize off, it keeps the taller height when the caption shrinks again.
TEST_F(LabelWindow, AutoSizeKeepsOneLineForAnEmptyCaption) {
    TUiLabel label(&parent);
    label.SetCaption("Wg");
    const int lineHeight = label.height();
    EXPECT_GT(lineHeight, 5);
    label.SetCaption("");
    EXPECT_EQ(label.height(), lineHeight);
    EXPECT_GT(label.width(), 2);
    label.SetCaption("&");
    EXPECT_EQ(label.height(), lineHeight);
    label.SetCaption("Wg\nWg");
    EXPECT_GT(label.height(), lineHeight);
    label.SetAutoSize(false);
    label.SetCaption("Wg");
    EXPECT_GT(label.height(), lineHeight);
}

// With right alignment, the right edge stays put as the caption widens, so x moves left. The
// default alignment keeps x at 150 instead.
TEST_F(LabelWindow, RightAlignedLabelsGrowToTheLeft) {
    TUiLabel label(&parent);
    label.SetAlignment(ui::TAlignment::taRightJustify);
    label.move(150, 10);
    label.SetCaption("12");
    const int right = label.geometry().right(), width = label.width();
    label.SetCaption("1,234,567");
    EXPECT_GT(label.width(), width);
    EXPECT_EQ(label.geometry().right(), right);

    TUiLabel left(&parent);
    left.move(150, 40);
    left.SetCaption("12");
    left.SetCaption("1,234,567");
    EXPECT_EQ(left.x(), 150);
}

// The label's picture changes only while its focus control, the first edit, holds the focus. It
// returns to the unfocused picture once the other edit takes the focus.
TEST_F(LabelWindow, FocusRectangleOnlyWhileTheFocusControlHasFocus) {
    QLineEdit edit(&parent), other(&parent);
    edit.move(0, 100);
    other.move(0, 140);
    edit.show();
    other.show();
    other.setFocus();
    TUiLabel label(&parent);
    label.SetCaption("&Name");
    label.SetFocusControl(&edit);
    label.SetShowFocus(true);
    EXPECT_FALSE(label.Focused());
    QImage without = Picture(label);
    edit.setFocus();
    EXPECT_TRUE(label.Focused());
    EXPECT_NE(Picture(label), without);
    other.setFocus();
    EXPECT_FALSE(label.Focused());
    EXPECT_EQ(Picture(label), without);

    // Its accelerator focuses the focus control.
    label.show();
    // Alt+N is sent to the other edit. The & in the caption makes N the accelerator, and the focus
    // must move to the label's focus control.
    QTest::keyClick(&other, Qt::Key_N, Qt::AltModifier);
    EXPECT_TRUE(edit.hasFocus());
}

// With AutoSize off and a height of 120, the first text-coloured row is measured for top, centre
// and bottom layout. Each step must move it more than 30 pixels down.
TEST_F(LabelWindow, LayoutMovesTheTextDown) {
    TUiLabel label(&parent);
    label.SetFont(Large());
    label.SetCaption("WW");
    label.SetAutoSize(false);
    label.resize(label.width(), 120);
    // Scans rows from the top and returns the first y that holds a clWindowText pixel, or -1 when
    // there is none.
    auto inkTop = [&] {
        QImage picture = Picture(label);
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x)
                if (ui::FromQColor(picture.pixelColor(x, y)) == ui::ColorToRGB(ui::clWindowText)) return y;
        return -1;
    };
    const int top = inkTop();
    label.SetLayout(TTextLayout::tlCenter);
    const int centre = inkTop();
    label.SetLayout(TTextLayout::tlBottom);
    const int bottom = inkTop();
    EXPECT_GE(top, 0);
    EXPECT_GT(centre, top + 30);
    EXPECT_GT(bottom, centre + 30);
}

// Two enters count once. A leave while the left button is held waits for the release, which
// happens below the label and so gives no click. A disabled label ignores entering.
TEST_F(LabelWindow, EnterAndLeaveEvents) {
    TUiLabel label(&parent);
    int entered = 0, left = 0, clicks = 0;
    label.OnMouseEnter = [&](QObject*) { ++entered; };
    label.OnMouseLeave = [&](QObject*) { ++left; };
    label.OnClick = [&](QObject*) { ++clicks; };
    label.MouseEntered();
    label.MouseEntered();
    EXPECT_EQ(entered, 1);
    QTest::mousePress(&label, Qt::LeftButton, {}, QPoint(2, 2));
    label.MouseLeft();  // held: not left yet
    EXPECT_EQ(left, 0);
    QTest::mouseRelease(&label, Qt::LeftButton, {}, QPoint(2, 40));
    EXPECT_EQ(left, 1);
    EXPECT_EQ(clicks, 0);
    label.setEnabled(false);
    label.MouseEntered();
    EXPECT_EQ(entered, 1);
}

}  // namespace
}  // namespace orrisel::controls
