/*
 * Tests the speed button's behaviour in two layers. The first layer is TUiSpeedButtonLogic driven
 * through a headless subclass whose overridden hooks count clicks, repaints and menu requests
 * instead of drawing. The second layer is the real TUiSpeedButton widget inside a shown, active
 * parent window. Group behaviour in the headless tests comes from each Button forwarding its
 * broadcast to a shared list of siblings. The widget tests check results by painting into a bitmap
 * and reading back pixel colours at computed positions.
 */
#include <gtest/gtest.h>

#include <QTest>
#include <QTimer>
#include <stdexcept>
#include <string>
#include <vector>

#include "Shots.h"
#include "controls/UiSpeedButton.h"
#include "platform/ui/Bitmap.h"

namespace orrisel::controls {
namespace {

using ui::TPoint;
using enum TButtonState;

// A button without a display; siblings stand in for the parent's buttons.
struct Button : TUiSpeedButtonLogic {
    // Shared list of every button in the same group. When it is null, BroadcastGroup does nothing,
    // so a lone button hears from no sibling.
    std::vector<Button*>* siblings = nullptr;
    // Counters bumped by OnClick and by the overridden Repaint and SyncRepeatTimer hooks.
    int clicks = 0, repaints = 0, timerSyncs = 0;
    std::vector<TPoint> menus;
    // Returned from ShowDropDownMenu as the pointer position after the menu closes. The default
    // (5, 5) lies inside the default 25-wide button.
    TPoint pointerAfterMenu{5, 5};
    // Makes OnClick throw after it has counted, so tests can check what state a failing click
    // handler leaves behind.
    bool throwOnClick = false;

    Button() {
        // The count is taken before the throw, so a click whose handler fails is still counted.
        OnClick = [this](QObject*) {
            ++clicks;
            if (throwOnClick) throw std::runtime_error("click failed");
        };
    }
    // Left-button press at a point inside the button, which is the only kind of press that starts
    // a drag.
    void Press(TPoint at = {5, 5}) { MouseDown(TMouseButton::mbLeft, at); }
    void Release(TPoint at = {5, 5}) { MouseUp(TMouseButton::mbLeft, at); }
    void ClickAt(TPoint at = {5, 5}) {
        Press(at);
        Release(at);
    }

protected:
    void Repaint() override { ++repaints; }
    // Sends the group index and this button to every list member, including the sender itself,
    // because the list holds all three buttons.
    void BroadcastGroup() override {
        if (siblings)
            for (Button* b : *siblings) b->GroupNotification(GroupIndex(), this);
    }
    // Records the requested menu point, so tests can compare it with DropDownMenuPoint's results.
    TPoint ShowDropDownMenu(TPoint at) override {
        menus.push_back(at);
        return pointerAfterMenu;
    }
    void SyncRepeatTimer() override { ++timerSyncs; }
    void PressPause() override {}
    // Reports the window as active, so the logic behaves as it does under a focused window.
    bool ActiveWindowInThread() const override { return true; }
};

// Three buttons of one group.
struct Group {
    Button a, b, c;
    // Points at this object's own members, so a Group is used only where it is built.
    std::vector<Button*> all{&a, &b, &c};
    Group() {
        for (Button* button : all) {
            button->siblings = &all;
            // All three share group index 1, so any one of them going down raises the others.
            button->SetGroupIndex(1);
        }
    }
};

TEST(UiSpeedButtonLogic, DefaultsAndIgnoredValues) {
    Button b;
    EXPECT_EQ(b.Layout(), TButtonLayout::blGlyphTop);
    EXPECT_EQ(b.Spacing(), 1);
    EXPECT_EQ(b.Margin(), -1);
    EXPECT_TRUE(b.GrayedInactive());
    EXPECT_TRUE(b.MarkDropDown());
    EXPECT_EQ(b.InitPause(), 500);
    EXPECT_EQ(b.RepeatInterval(), 100);
    EXPECT_EQ(b.Width(), 25);
    // Negative margins other than -1 are ignored. -5 leaves the default -1, and -2 after 3 leaves
    // 3.
    b.SetMargin(-5);
    EXPECT_EQ(b.Margin(), -1);
    b.SetMargin(3);
    b.SetMargin(-2);
    EXPECT_EQ(b.Margin(), 3);
    // A glyph count of 7 is not taken, and NumGlyphs reads 5 afterwards.
    b.SetNumGlyphs(7);
    EXPECT_EQ(b.NumGlyphs(), 5);
}

TEST(UiSpeedButtonLogic, AnUngroupedButtonNeverStaysDown) {
    Button b;
    // With no group index set, SetDown(true) has no effect and a click leaves the button up.
    b.SetDown(true);
    EXPECT_FALSE(b.Down());
    b.ClickAt();
    EXPECT_FALSE(b.Down());
    EXPECT_EQ(b.State(), bsUp);
    EXPECT_EQ(b.clicks, 1);
}

TEST(UiSpeedButtonLogic, OneButtonOfAGroupIsDown) {
    Group g;
    g.a.SetDown(true);
    // A grouped down button reports bsExclusive, not bsDown.
    EXPECT_EQ(g.a.State(), bsExclusive);
    // The click on b broadcasts to the group, which raises a.
    g.b.ClickAt();
    EXPECT_TRUE(g.b.Down());
    EXPECT_FALSE(g.a.Down());
    EXPECT_EQ(g.a.State(), bsUp);
    EXPECT_EQ(g.b.clicks, 1);

    // Without AllowAllUp the down button cannot be raised...
    g.b.ClickAt();
    EXPECT_TRUE(g.b.Down());
    EXPECT_EQ(g.b.State(), bsExclusive);
    EXPECT_EQ(g.b.clicks, 2);
    g.b.SetDown(false);
    EXPECT_TRUE(g.b.Down());

    // ... with it, set on one button and passed to the group, it can.
    g.c.SetAllowAllUp(true);
    EXPECT_TRUE(g.b.AllowAllUp());
    g.b.ClickAt();
    EXPECT_FALSE(g.b.Down());
    EXPECT_EQ(g.b.State(), bsUp);
}

TEST(UiSpeedButtonLogic, OtherGroupsAreLeftAlone) {
    Group g;
    // c moves to group 2 first, so a's broadcast for group 1 leaves c down.
    g.c.SetGroupIndex(2);
    g.c.SetDown(true);
    g.a.SetDown(true);
    EXPECT_TRUE(g.c.Down());
}

TEST(UiSpeedButtonLogic, TheStateFollowsThePointerWhileHeld) {
    Button b;
    b.Press();
    EXPECT_EQ(b.State(), bsDown);
    EXPECT_TRUE(b.Dragging());
    // x 30 is beyond the 25-wide button, so while held the face shows up.
    b.MouseMove({30, 5});
    EXPECT_EQ(b.State(), bsUp);
    b.MouseMove({24, 25});  // the bottom edge still counts as inside
    EXPECT_EQ(b.State(), bsDown);
    b.MouseMove({25, 5});
    // Both the move and the release at x 25 fall outside, so no click fires and dragging ends.
    b.Release({25, 5});
    EXPECT_EQ(b.clicks, 0);  // released outside
    EXPECT_EQ(b.State(), bsUp);
    EXPECT_FALSE(b.Dragging());

    Group g;
    // A held grouped button that is already down stays bsExclusive when dragged away. Releasing
    // outside neither clicks it nor raises it.
    g.a.SetDown(true);
    g.a.Press();
    g.a.MouseMove({40, 40});
    EXPECT_EQ(g.a.State(), bsExclusive);
    g.a.Release({40, 40});
    EXPECT_TRUE(g.a.Down());
    EXPECT_EQ(g.a.clicks, 0);
}

TEST(UiSpeedButtonLogic, OnlyTheLeftButtonOfAnEnabledButtonPresses) {
    Button b;
    // A right-button press starts no drag.
    b.MouseDown(TMouseButton::mbRight, {5, 5});
    EXPECT_FALSE(b.Dragging());
    // Disabled, neither the mouse nor ButtonClick reaches OnClick, and the state is bsDisabled
    // until the button is enabled again.
    b.SetEnabled(false);
    b.ClickAt();
    b.ButtonClick();
    EXPECT_EQ(b.clicks, 0);
    EXPECT_EQ(b.State(), bsDisabled);
    b.SetEnabled(true);
    EXPECT_EQ(b.State(), bsUp);
}

TEST(UiSpeedButtonLogic, ADropDownMenuOpensOnPressWithoutAClick) {
    ui::TPopupMenu menu;
    Button b;
    b.SetDropDownMenu(&menu);
    // With an auto-popup menu the press opens the menu at once. There is no drag, the state
    // returns to up, and the following release clicks nothing.
    b.Press();
    ASSERT_EQ(b.menus.size(), 1u);
    // For the default 25x25 button, bottom placement with left alignment gives (-1, height),
    // matching the (-1, 20) case of the table test for a 30x20 button.
    EXPECT_EQ(b.menus[0], (TPoint{-1, 25}));
    EXPECT_FALSE(b.Dragging());
    EXPECT_FALSE(b.MenuTracking());
    EXPECT_EQ(b.State(), bsUp);
    b.Release();
    EXPECT_EQ(b.clicks, 0);
    EXPECT_EQ(menu.PopupComponent(), nullptr);  // the logic alone has no widget
    b.ButtonClick();  // keys do not open the menu
    EXPECT_EQ(b.clicks, 0);

    // A menu that does not open by itself leaves the button a plain one.
    menu.SetAutoPopup(false);
    // With auto-popup off, the same press and release clicks once and requests no further menu.
    b.ClickAt();
    EXPECT_EQ(b.clicks, 1);
    EXPECT_EQ(b.menus.size(), 1u);
}

TEST(UiSpeedButtonLogic, DropDownMenuPoint) {
    using enum TUiDropDownMenuPos;
    using enum ui::TPopupAlignment;
    struct Case {
        TUiDropDownMenuPos position;
        ui::TPopupAlignment alignment;
        TPoint point;
    } cases[] = {{dmpBottom, paLeft, {-1, 20}}, {dmpBottom, paRight, {31, 20}}, {dmpBottom, paCenter, {15, 20}},
                 {dmpRight, paLeft, {30, -1}},  {dmpRight, paRight, {-1, -1}},  {dmpRight, paCenter, {15, 20}}};
    for (const Case& c : cases) EXPECT_EQ(DropDownMenuPoint(c.position, c.alignment, 30, 20), c.point);
}

TEST(UiSpeedButtonLogic, RepeatTimerFirstPausesThenRepeats) {
    Button b;
    b.SetAllowTimer(true);
    // The press starts the timer at InitPause (500). The first tick switches it to RepeatInterval
    // (100), and each tick with the pointer inside clicks once.
    b.Press();
    EXPECT_TRUE(b.RepeatTimerActive());
    EXPECT_EQ(b.RepeatTimerInterval(), 500);
    for (int i = 0; i < 3; ++i) b.RepeatTimerTick();
    EXPECT_EQ(b.RepeatTimerInterval(), 100);
    EXPECT_EQ(b.clicks, 3);
    b.MouseMove({40, 5});  // pointer outside: ticks do not click
    b.RepeatTimerTick();
    EXPECT_EQ(b.clicks, 3);
    b.MouseMove({5, 5});
    // Three ticks plus the release inside make 4 clicks, and the release stops the timer.
    b.Release();
    EXPECT_FALSE(b.RepeatTimerActive());
    EXPECT_EQ(b.clicks, 4);  // the release itself

    b.Press();
    EXPECT_EQ(b.RepeatTimerInterval(), 500);
    // Turning the timer off while the button is held removes the timer entirely, not just stops
    // it.
    b.SetAllowTimer(false);
    EXPECT_FALSE(b.RepeatTimerExists());
}

TEST(UiSpeedButtonLogic, AFailingRepeatStopsTheTimer) {
    Button b;
    b.SetAllowTimer(true);
    b.Press();
    b.throwOnClick = true;
    // The exception passes out of the tick, and the timer is stopped anyway.
    EXPECT_THROW(b.RepeatTimerTick(), std::runtime_error);
    EXPECT_FALSE(b.RepeatTimerActive());
}

TEST(UiSpeedButtonLogic, ButtonClickPressesAsAKeyWould) {
    Button b;
    // A key-style click fires OnClick once and leaves the face up. A throwing handler also leaves
    // it up.
    b.ButtonClick();
    EXPECT_EQ(b.clicks, 1);
    EXPECT_EQ(b.State(), bsUp);
    b.throwOnClick = true;
    EXPECT_THROW(b.ButtonClick(), std::runtime_error);
    EXPECT_EQ(b.State(), bsUp);  // not left drawn pressed

    Group g;
    // Within a group, ButtonClick toggles the button down and raises the previously down sibling.
    g.a.ButtonClick();
    EXPECT_TRUE(g.a.Down());
    EXPECT_EQ(g.a.clicks, 1);
    g.b.ButtonClick();
    EXPECT_FALSE(g.a.Down());
    EXPECT_TRUE(g.b.Down());
}

TEST(UiSpeedButtonLogic, FlatButtonsAreInactiveUntilHovered) {
    Button b;
    b.SetFlat(true);
    // A flat button away from the pointer draws bsInactive without a frame. Its glyph is greyed
    // only while GrayedInactive is on.
    EXPECT_EQ(b.DrawingState(), bsInactive);
    EXPECT_FALSE(b.DrawsFrame());
    EXPECT_EQ(b.GlyphState(), bsInactive);
    b.SetGrayedInactive(false);
    EXPECT_EQ(b.GlyphState(), bsUp);
    int entered = 0;
    b.OnMouseEnter = [&](QObject*) { ++entered; };
    // Entering fires OnMouseEnter once and switches the flat button to a framed up state.
    b.UpdateMouseInControl(true);
    EXPECT_EQ(entered, 1);
    EXPECT_EQ(b.DrawingState(), bsUp);
    EXPECT_TRUE(b.DrawsFrame());

    // A down flat button keeps its frame and shows the checkered face only
    // when the pointer is away.
    Group g;
    g.a.SetFlat(true);
    g.a.SetDown(true);
    EXPECT_TRUE(g.a.DrawsFrame());
    EXPECT_TRUE(g.a.DrawsCheckered());
    g.a.UpdateMouseInControl(true);
    EXPECT_FALSE(g.a.DrawsCheckered());
    // A transparent down flat button away from the pointer also skips the checkered face.
    g.a.SetTransparent(true);
    g.a.UpdateMouseInControl(false);
    EXPECT_FALSE(g.a.DrawsCheckered());
}

TEST(UiSpeedButtonLogic, HeldButtonsAreNotLeft) {
    Button b;
    int left = 0;
    b.OnMouseLeave = [&](QObject*) { ++left; };
    b.MouseEntered();
    b.Press();
    // Leaving while held is deferred, so MouseInControl stays true and OnMouseLeave does not fire
    // yet.
    b.MouseLeft();
    EXPECT_TRUE(b.MouseInControl());
    // Releasing outside at x 40 completes the deferred leave, and OnMouseLeave fires exactly once.
    b.Release({40, 5});
    EXPECT_FALSE(b.MouseInControl());
    EXPECT_EQ(left, 1);
}

TEST(UiSpeedButtonFrames, FramesByDownStyleAndFlat) {
    using namespace ui;
    struct Case {
        bool down, newStyle, flat;
        TButtonFrames want;
    } cases[] = {
        {false, true, false, {{{clBtnHighlight, clWindowFrame}, {clBtnFace, clBtnShadow}}}},
        {false, true, true, {{{clBtnHighlight, clBtnShadow}}}},
        {false, false, false, {{{clWindowFrame, clWindowFrame}, {clBtnHighlight, clBtnShadow}}}},
        {false, false, true, {{{clBtnHighlight, clWindowFrame}}}},
        {true, true, false, {{{clWindowFrame, clBtnHighlight}, {clBtnShadow, clBtnFace}}}},
        {true, true, true, {{{clWindowFrame, clBtnHighlight}}}},
        {true, false, false, {{{clWindowFrame, clWindowFrame}}, true}},
        {true, false, true, {{{clWindowFrame, clBtnHighlight}}}},
    };
    for (const Case& c : cases) {
        TButtonFrames got = SpeedButtonFrames(c.down, c.newStyle, c.flat);
        EXPECT_EQ(got.frames, c.want.frames) << c.down << c.newStyle << c.flat;
        EXPECT_EQ(got.shadowLine, c.want.shadowLine) << c.down << c.newStyle << c.flat;
    }
    ui::TBitmap bitmap(25, 25);
    // On a 25x25 bitmap the up, new-style, non-flat frames leave the inner rectangle inset by 3 on
    // each side. The checks then read the outer top-left (highlight), outer bottom-right (window
    // frame) and inner bottom-right (shadow) pixels, matching the first table row.
    EXPECT_EQ(DrawSpeedButtonFrame(bitmap.Canvas(), {0, 0, 25, 25}, false, true, false), (ui::TRect{3, 3, 22, 22}));
    EXPECT_EQ(bitmap.Pixel(0, 0), ColorToRGB(clBtnHighlight));
    EXPECT_EQ(bitmap.Pixel(24, 24), ColorToRGB(clWindowFrame));
    EXPECT_EQ(bitmap.Pixel(23, 23), ColorToRGB(clBtnShadow));
}

// Widgets under the offscreen platform.
struct Window : ::testing::Test {
    QWidget parent;
    // Each widget test runs with the 300x120 parent shown and active. The test fails at once if
    // activation does not happen.
    void SetUp() override {
        parent.resize(300, 120);
        parent.show();
        parent.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&parent));
    }
    QImage Picture(TUiSpeedButton& b) {
        ui::TBitmap bitmap;
        b.PaintTo(bitmap);
        // copy() detaches the image from the local bitmap, which is destroyed when the function
        // returns.
        return bitmap.Image().copy();
    }
};

// Reads one pixel as a TColor, so it compares directly with ColorToRGB results.
ui::TColor At(const QImage& image, int x, int y) { return ui::FromQColor(image.pixelColor(x, y)); }

TEST_F(Window, ClicksAndGroupsWithTheMouse) {
    TUiSpeedButton one(&parent), two(&parent), plain(&parent);
    one.move(0, 0);
    two.move(30, 0);
    plain.move(60, 0);
    one.SetGroupIndex(1);
    two.SetGroupIndex(1);
    int clicks = 0;
    for (TUiSpeedButton* b : {&one, &two, &plain}) b->OnClick = [&](QObject*) { ++clicks; };
    // one and two share group 1, so after both clicks only two stays down. plain has no group and
    // never stays down.
    QTest::mouseClick(&one, Qt::LeftButton, {}, QPoint(5, 5));
    QTest::mouseClick(&two, Qt::LeftButton, {}, QPoint(5, 5));
    QTest::mouseClick(&plain, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(clicks, 3);
    EXPECT_FALSE(one.Down());
    EXPECT_TRUE(two.Down());
    EXPECT_FALSE(plain.Down());

    QTest::mousePress(&plain, Qt::LeftButton, {}, QPoint(5, 5));
    // The release 40 pixels down falls outside the button, so the press produces no click.
    QTest::mouseRelease(&plain, Qt::LeftButton, {}, QPoint(5, 40));
    EXPECT_EQ(clicks, 3);
}

TEST_F(Window, EveryReleasedButtonIsReportedAfterTheClick) {
    TUiSpeedButton b(&parent);
    std::vector<std::string> seen;
    b.OnClick = [&](QObject*) { seen.push_back("click"); };
    // OnMouseUp fires for both mouse buttons, with the sender and widget-local coordinates. For
    // the left button it comes after OnClick.
    b.OnMouseUp = [&](QObject* sender, TMouseButton button, ui::TPoint at) {
        EXPECT_EQ(sender, &b);
        seen.push_back(std::string(button == TMouseButton::mbRight ? "right " : "left ") + std::to_string(at.X) + "," +
                       std::to_string(at.Y));
    };
    QTest::mouseClick(&b, Qt::LeftButton, {}, QPoint(5, 6));
    QTest::mouseClick(&b, Qt::RightButton, {}, QPoint(7, 8));
    EXPECT_EQ(seen, (std::vector<std::string>{"click", "left 5,6", "right 7,8"}));
    EXPECT_EQ(b.State(), TButtonState::bsUp);
}

TEST_F(Window, HeldRepeatingButtonRunsItsTimer) {
    TUiSpeedButton b(&parent);
    b.SetAllowTimer(true);
    int clicks = 0;
    b.OnClick = [&](QObject*) { ++clicks; };
    QTest::mousePress(&b, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_TRUE(b.RepeatTimerActive());
    EXPECT_EQ(b.RepeatTimerInterval(), 500);
    // Ticks are driven by hand instead of waiting for the real timer. Press, two ticks and a
    // release inside make 3 clicks.
    b.RepeatTimerTick();
    b.RepeatTimerTick();
    EXPECT_EQ(b.RepeatTimerInterval(), 100);
    QTest::mouseRelease(&b, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(clicks, 3);
    EXPECT_FALSE(b.RepeatTimerActive());
}

TEST_F(Window, TheMenuOpensBelowAndItsClosingClickIsNoPress) {
    TUiSpeedButton b(&parent);
    ui::TPopupMenu menu;
    menu.addAction(QStringLiteral("One"));
    b.SetDropDownMenu(&menu);
    int clicks = 0;
    b.OnClick = [&](QObject*) { ++clicks; };
    QPoint opened;
    // Queued before the click, this fires while the menu is showing. It records where the menu
    // opened and closes it, so the click call returns.
    QTimer::singleShot(0, &menu, [&] {
        opened = menu.pos();
        menu.close();
    });
    QTest::mouseClick(&b, Qt::LeftButton, {}, QPoint(5, 5));
    // The widget opens the menu at the same local point (-1, 25) the logic computed, mapped to
    // screen coordinates.
    EXPECT_EQ(opened, b.mapToGlobal(QPoint(-1, 25)));
    EXPECT_EQ(menu.PopupComponent(), &b);
    EXPECT_EQ(clicks, 0);
    EXPECT_FALSE(b.MenuTracking());
    int shows = 0;
    // From here any menu show is counted and closed on the next loop pass, so a wrong reopen
    // cannot hang the test.
    QObject::connect(&menu, &QMenu::aboutToShow, [&] {
        ++shows;
        QTimer::singleShot(0, &menu, [&] { menu.close(); });  // never left open
    });
    QTest::mousePress(&b, Qt::LeftButton, {}, QPoint(5, 5));  // the press that closed the menu
    // The press that closed the menu neither reopens it nor starts a drag.
    EXPECT_EQ(shows, 0);
    EXPECT_FALSE(b.Dragging());
}

TEST_F(Window, ColoursAtTheirPlaces) {
    TUiSpeedButton b(&parent);
    QImage up = Picture(b);
    EXPECT_EQ(At(up, 0, 0), ui::ColorToRGB(ui::clBtnHighlight));
    EXPECT_EQ(At(up, 24, 24), ui::ColorToRGB(ui::clWindowFrame));
    EXPECT_EQ(At(up, 12, 12), ui::ColorToRGB(ui::clBtnFace));

    // Flat and away from the pointer: no frame; entered: the flat frame.
    b.SetFlat(true);
    QImage flat = Picture(b);
    EXPECT_EQ(At(flat, 0, 0), ui::ColorToRGB(ui::clBtnFace));
    b.MouseEntered();
    QImage hovered = Picture(b);
    EXPECT_EQ(At(hovered, 0, 0), ui::ColorToRGB(ui::clBtnHighlight));
    EXPECT_EQ(At(hovered, 24, 24), ui::ColorToRGB(ui::clBtnShadow));

    // Down in a group: the checkered face of face and highlight colours.
    TUiSpeedButton down(&parent);
    down.SetGroupIndex(3);
    down.SetDown(true);
    QImage checkered = Picture(down);
    EXPECT_EQ(At(checkered, 0, 0), ui::ColorToRGB(ui::clWindowFrame));
    // Two neighbouring pixels differ, showing the face alternates between two colours instead of
    // being one fill.
    EXPECT_NE(At(checkered, 5, 5), At(checkered, 6, 5));
    for (QPoint p : {QPoint(5, 5), QPoint(6, 5)}) {
        ui::TColor c = At(checkered, p.x(), p.y());
        EXPECT_TRUE(c == ui::ColorToRGB(ui::clBtnFace) || c == ui::ColorToRGB(ui::clBtnHighlight));
    }
}

TEST_F(Window, AcceleratorClicksAndSeeThroughButtonsShowTheParent) {
    TUiSpeedButton b(&parent);
    b.SetCaption("&Add");
    b.show();
    int clicks = 0;
    b.OnClick = [&](QObject*) { ++clicks; };
    // The & in the caption makes Alt+A click the button, but only while it is enabled.
    QTest::keyClick(&parent, Qt::Key_A, Qt::AltModifier);
    EXPECT_EQ(clicks, 1);
    b.SetEnabled(false);
    EXPECT_FALSE(b.isEnabled());
    QTest::keyClick(&parent, Qt::Key_A, Qt::AltModifier);
    EXPECT_EQ(clicks, 1);

    // The parent's window colour is set to red, so a transparent button shows red where a plain
    // face would show clBtnFace.
    QPalette palette = parent.palette();
    palette.setColor(QPalette::Window, Qt::red);
    parent.setPalette(palette);
    parent.setAutoFillBackground(true);
    TUiSpeedButton flat(&parent);
    flat.move(40, 40);
    flat.SetFlat(true);
    EXPECT_EQ(At(Picture(flat), 0, 0), ui::ColorToRGB(ui::clBtnFace));
    flat.SetTransparent(true);
    EXPECT_EQ(At(Picture(flat), 0, 0), ui::clRed);
}

TEST_F(Window, GreyGlyphUntilTheMouseEnters) {
    TUiSpeedButton b(&parent);
    QImage glyph(16, 16, QImage::Format_RGB32);
    glyph.fill(ui::ToQColor(ui::clRed));
    // One fuchsia pixel at the glyph's bottom-left corner.
    glyph.setPixelColor(0, 15, ui::ToQColor(ui::clFuchsia));
    b.SetGlyph(glyph);
    b.SetFlat(true);
    b.SetLayout(TButtonLayout::blGlyphLeft);
    // 25 - 16: the glyph lies at (4, 4) .. (20, 20).
    const int grey = (255 * 77) >> 8;
    EXPECT_EQ(At(Picture(b), 12, 12), grey | grey << 8 | grey << 16);
    b.MouseEntered();
    EXPECT_EQ(At(Picture(b), 12, 12), ui::clRed);
    // (4, 19) is glyph pixel (0, 15), the fuchsia one, which is drawn as the face colour.
    EXPECT_EQ(At(Picture(b), 4, 19), ui::ColorToRGB(ui::clBtnFace));  // see-through corner
}

TEST_F(Window, DisabledButtonsShowEmbossedGlyphsAndMarks) {
    TUiSpeedButton b(&parent);
    b.resize(40, 25);
    ui::TPopupMenu menu;
    b.SetDropDownMenu(&menu);
    b.setEnabled(false);
    // setEnabled from the widget API reaches the logic's state as bsDisabled.
    EXPECT_EQ(b.State(), bsDisabled);
    // No glyph and no caption: the mark hangs from the middle.
    QImage picture = Picture(b);
    // (2 + 38 - 7) / 2 + 1 is 33 / 2 + 1, which is 16 + 1 = 17. The column scan then looks for
    // shadow at x 18 and highlight at x 19.
    const int x = (2 + 38 - 7) / 2 + 1;  // the face is inset by 2 frames and 1
    bool shadow = false, highlight = false;
    for (int y = 0; y < 25; ++y) {
        shadow |= At(picture, x + 1, y) == ui::ColorToRGB(ui::clBtnShadow);
        highlight |= At(picture, x + 2, y) == ui::ColorToRGB(ui::clBtnHighlight);
    }
    EXPECT_TRUE(shadow);
    EXPECT_TRUE(highlight);
}

}  // namespace
}  // namespace orrisel::controls
