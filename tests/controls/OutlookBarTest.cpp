/*
 * Tests the outlook bar in two layers. TOutlookBarLogic is driven directly with Layout, mouse
 * calls and selection setters, and is checked through the rectangles, hit results and
 * OnChange/OnIconClick counts it produces. TOutlookBar, the widget, is driven with real Qt mouse
 * clicks and checked through grabbed pictures. The Bar fixture always lays out the same 100 x 300
 * client, so each expected rectangle is a worked number. After any change to selection or scroll,
 * the tests call Paint (a fresh Layout) before they read rectangles again.
 */
#include <gtest/gtest.h>

#include <QPainter>
#include <QTest>

#include "Shots.h"
#include "controls/OutlookBar.h"
#include "platform/os/Cp949.h"
#include "platform/ui/QtText.h"

namespace orrisel::controls {
namespace {

using ui::TPoint;
using ui::TRect;

// Three groups of 10, 3 and 0 icons on a 100 x 300 bar; captions one line
// of 14 pixels.
struct Bar : TOutlookBarLogic {
    // Each counter goes up by one per OnChange or OnIconClick call.
    int changes = 0, iconClicks = 0;
    Bar() {
        SetSmoothScrolling(false);
        OnChange = [this](QObject*) { ++changes; };
        OnIconClick = [this](QObject*) { ++iconClicks; };
        for (int g = 0; g < 3; ++g) {
            TOutlookIcons& group = AddGroup("Group " + std::to_string(g));
            for (int i = 0; i < (g == 0 ? 10 : g == 1 ? 3 : 0); ++i) group.Add("Item " + std::to_string(i));
        }
        // Adding the first group opens it (SelectedButton is 0 afterwards), so the counter is
        // reset here and each test counts only its own changes.
        changes = 0;
        Paint();
    }
    // The second member of the caption metrics is a (text, width) -> height measurer. With
    // nullptr, every caption keeps the one 14-pixel line.
    void Paint() { Layout(100, 300, {14, nullptr}); }
    // A press and release at the same point, followed by a re-layout so the rectangles reflect the
    // result.
    void Click(TPoint at) {
        MouseDown(at);
        MouseUp(at);
        Paint();
    }
};

TEST(OutlookLogic, OpenGroupsStackAboveItsIconsAndTheRestAtTheBottom) {
    Bar bar;
    EXPECT_EQ(bar.SelectedButton(), 0);  // opened once groups exist
    EXPECT_EQ(bar.Group(0).ButtonRect, (TRect{1, 1, 99, 16}));
    EXPECT_EQ(bar.IconArea(), (TRect{1, 16, 99, 268}));
    EXPECT_EQ(bar.Group(1).ButtonRect, (TRect{1, 268, 99, 283}));
    EXPECT_EQ(bar.Group(2).ButtonRect, (TRect{1, 284, 99, 299}));
    // Items of 32 + 4 + 14 + 10 pixels from y = 20: four fit above 268.
    EXPECT_EQ(bar.DrawnIconCount(), 4);
    // The frame is 36 pixels square (32 plus 4). The caption starts where the frame ends, at 56,
    // and is 24 tall, which is the 14-pixel line plus 10. Item 3 then starts at 20 + 3 * 60 = 200.
    EXPECT_EQ(bar.Group(0).Item(0).FrameRect, (TRect{29, 20, 65, 56}));
    EXPECT_EQ(bar.Group(0).Item(0).CaptionRect, (TRect{3, 56, 97, 80}));
    EXPECT_EQ(bar.Group(0).Item(3).FrameRect.Top, 200);
    EXPECT_TRUE(bar.Group(0).Item(4).FrameRect.IsEmpty());
    // A down arrow appears only while icons remain below the drawn ones. It is a 15 x 15 square
    // near the bottom right of the icon area.
    EXPECT_EQ(bar.DownArrowRect(), (TRect{80, 248, 95, 263}));
    EXPECT_TRUE(bar.UpArrowRect().IsEmpty());

    // Opening the last group moves group 1 up under group 0. The icon area then runs to the client
    // bottom, 300, and group 0's items lose their rectangles.
    bar.SetSelectedButton(2);
    bar.Paint();
    EXPECT_EQ(bar.Group(1).ButtonRect, (TRect{1, 17, 99, 32}));
    EXPECT_EQ(bar.IconArea(), (TRect{1, 48, 99, 300}));
    EXPECT_TRUE(bar.Group(0).Item(0).FrameRect.IsEmpty());
}

// With word wrap on, the measurer is asked about the caption width 94 (3..97) and answers 28. Each
// item then takes 32 + 4 + 28 + 10 = 74 pixels, so items start at 20, 94 and 168; a fourth at 242
// would cross 268. Item 1's caption runs from 94 + 36 = 130 for 28 + 10 rows.
TEST(OutlookLogic, WrappedCaptionsMakeTallerItems) {
    Bar bar;
    bar.SetWordWrap(true);
    int widthAsked = 0;
    bar.Layout(100, 300, {14, [&](const std::string&, int width) {
                              widthAsked = width;
                              return 28;
                          }});
    EXPECT_EQ(widthAsked, 94);
    EXPECT_EQ(bar.DrawnIconCount(), 3);  // items of 74 pixels from y = 20
    EXPECT_EQ(bar.Group(0).Item(1).CaptionRect, (TRect{3, 130, 97, 168}));
}

// A hot button is not cleared when the mouse leaves; only a hot icon is.
TEST(OutlookLogic, HotIconFollowsTheMouseAndLeavesWithIt) {
    Bar bar;
    bar.MouseMove({40, 30});
    EXPECT_EQ(bar.Hot(), (THit{THit::Icon, 0}));
    bar.MouseLeave();
    EXPECT_EQ(bar.Hot().kind, THit::None);
    bar.MouseMove({50, 5});
    bar.MouseLeave();  // only a hot icon is cleared
    EXPECT_EQ(bar.Hot(), (THit{THit::Button, 0}));
}

// Worked hits. (10, 70) is icon 0 through its caption rectangle 3..97 x 56..80. (50, 150) falls in
// icon 2's frame, which starts at 140. (10, 30) is beside the frame and hits nothing. (50, 283) is
// the one-row gap between group 1 (ending at 283) and group 2 (starting at 284).
TEST(OutlookLogic, HitTestsWhatWasLaidOut) {
    Bar bar;
    const std::pair<TPoint, THit> cases[] = {
        {{50, 5}, {THit::Button, 0}},  {{50, 290}, {THit::Button, 2}}, {{40, 30}, {THit::Icon, 0}},
        {{10, 70}, {THit::Icon, 0}},   {{50, 150}, {THit::Icon, 2}},   {{85, 255}, {THit::Arrow, 0}},
        {{10, 30}, {}},                {{0, 0}, {}},                   {{50, 283}, {}},
        {{50, 262}, {}},  // where the fifth icon would be: not drawn, not hit
    };
    for (const auto& [at, hit] : cases) {
        EXPECT_EQ(bar.HitTest(at).kind, hit.kind) << at.X << "," << at.Y;
        EXPECT_EQ(bar.HitTest(at).index, hit.index) << at.X << "," << at.Y;
    }
}

// The pressed button is remembered only until release. The group under the release point opens,
// and that counts as a single change.
TEST(OutlookLogic, ReleasePointDecidesTheGroup) {
    Bar bar;
    bar.MouseDown({50, 275});  // group 1
    EXPECT_EQ(bar.Pressed(), (THit{THit::Button, 1}));
    bar.MouseUp({50, 290});    // released over group 2
    EXPECT_EQ(bar.SelectedButton(), 2);
    EXPECT_EQ(bar.changes, 1);
    EXPECT_EQ(bar.Pressed().kind, THit::None);
}

// Item 1's frame spans y 80..116, so (40, 90) lands on the disabled icon. Every click is reported
// through OnIconClick, but only the first selection reports a change.
TEST(OutlookLogic, IconClicksSelectEnabledIconsAndAlwaysReport) {
    Bar bar;
    bar.Group(0).Item(1).SetEnabled(false);
    bar.Paint();
    bar.Click({40, 30});
    EXPECT_EQ(bar.SelectedIcon(), 0);
    bar.Click({40, 30});   // the selected icon again: no change
    bar.Click({40, 90});   // disabled
    EXPECT_EQ(bar.SelectedIcon(), 0);
    EXPECT_EQ(bar.changes, 1);
    EXPECT_EQ(bar.iconClicks, 3);
}

// Scrolling moves item 1 to the top slot at y = 20 and shows an up arrow at the top right.
// Scrolling never reports a change.
TEST(OutlookLogic, ArrowsScrollByOneIcon) {
    Bar bar;
    bar.Click({85, 255});
    EXPECT_EQ(bar.FirstVisibleIcon(), 1);
    EXPECT_EQ(bar.UpArrowRect(), (TRect{80, 21, 95, 36}));
    EXPECT_EQ(bar.Group(0).Item(1).FrameRect.Top, 20);
    EXPECT_TRUE(bar.Group(0).Item(0).FrameRect.IsEmpty());
    bar.Click({85, 25});
    EXPECT_EQ(bar.FirstVisibleIcon(), 0);
    EXPECT_TRUE(bar.UpArrowRect().IsEmpty());
    EXPECT_EQ(bar.changes, 0);
}

// SetSelectedIcon(-1) reports a change each time, even when nothing is selected already.
// Reselecting the open group, indexes 3 and -1, and icon 10 (the group holds 0..9) all report
// nothing. Icon 9 then counts 3, the arrow scroll counts nothing, and the group switch counts 4.
TEST(OutlookLogic, SelectionRules) {
    Bar bar;
    bar.SetSelectedIcon(-1);
    bar.SetSelectedIcon(-1);
    EXPECT_EQ(bar.changes, 2);
    bar.SetSelectedButton(0);
    bar.SetSelectedButton(3);
    bar.SetSelectedButton(-1);
    bar.SetSelectedIcon(10);
    EXPECT_EQ(bar.changes, 2);
    bar.SetSelectedIcon(9);
    bar.Click({85, 255});
    bar.SetSelectedButton(1);  // a switch resets the icon and the scroll
    EXPECT_EQ(bar.SelectedIcon(), -1);
    EXPECT_EQ(bar.FirstVisibleIcon(), 0);
    EXPECT_EQ(bar.changes, 4);
}

// A bar with no groups opens nothing: its icon area stays empty and clicks and icon selection
// report no change.
TEST(OutlookLogic, WithoutGroupsNothingOpensAndClicksDoNothing) {
    TOutlookBarLogic bar;
    int changes = 0;
    bar.OnChange = [&](QObject*) { ++changes; };
    bar.Layout(100, 300, {14, nullptr});
    bar.MouseDown({50, 5});
    bar.MouseUp({50, 5});
    EXPECT_EQ(bar.SelectedButton(), -1);
    EXPECT_TRUE(bar.IconArea().IsEmpty());
    bar.SetSelectedIcon(0);
    EXPECT_EQ(changes, 0);
}

TEST(OutlookLogic, SlideStepsFiveRowsApart) {
    Bar bar;
    auto up = bar.SlideSteps(2);  // icon area 16..268: 50 steps
    ASSERT_EQ(up.size(), 50u);
    EXPECT_EQ(up.front().source, (TRect{1, 21, 99, 299}));
    EXPECT_EQ(up.front().dest, (TRect{1, 16, 99, 294}));
    EXPECT_EQ(up.front().uncovered, (TRect{1, 294, 99, 299}));  // down to the client height
    for (const TSlideStep& s : up) EXPECT_EQ(s.source.Height(), s.dest.Height());
    bar.SetSelectedButton(2);
    bar.Paint();
    auto down = bar.SlideSteps(0);  // from below group 0 (17) down to 281
    ASSERT_EQ(down.size(), 53u);
    EXPECT_EQ(down.back().dest, (TRect{1, 282, 99, 300}));
    EXPECT_EQ(down.back().uncovered, (TRect{1, 17, 99, 281}));
    EXPECT_TRUE(bar.SlideSteps(2).empty());
    EXPECT_TRUE(bar.SlideSteps(7).empty());
}

// A 32 x 32 picture with a rounded square whose hue comes from n and which is labelled n + 1, so
// the icons differ in screenshots.
QImage TestIcon(int n) {
    QImage icon(32, 32, QImage::Format_ARGB32);
    icon.fill(Qt::transparent);
    QPainter p(&icon);
    p.setBrush(QColor::fromHsv(n * 36 % 360, 200, 230));
    p.setPen(Qt::black);
    p.drawRoundedRect(2, 2, 27, 27, 6, 6);
    p.drawText(QRect(2, 2, 28, 28), Qt::AlignCenter, QString::number(n + 1));
    return icon;
}

// A real widget on a 100 x 300 client. Its captions are converted from UTF-8 to CP949 before they
// are added.
class OutlookWidget : public ::testing::Test {
protected:
    void SetUp() override {
        bar.resize(100, 300);
        bar.SetScrollDelay(0);
        const char* groups[] = {"주간", "월간", "연간"};
        const char* items[] = {"수입", "지출", "세부내역", "예산", "메모", "보고서", "차트", "계산기", "설정", "끝내기"};
        for (int g = 0; g < 3; ++g) {
            TOutlookIcons& group = bar.AddGroup(os::Utf8ToCp949(groups[g]));
            // Group g takes every (g + 1)th item starting at g. Group 0 gets all 10, group 1 gets
            // items 1, 3, 5, 7 and 9, and group 2 gets items 2, 5 and 8.
            for (int i = g; i < 10; i += g + 1) group.Add(os::Utf8ToCp949(items[i]), TestIcon(i));
        }
        // Every change must name the bar itself as its sender.
        bar.OnChange = [this](QObject* sender) {
            EXPECT_EQ(sender, &bar);
            ++changes;
        };
        bar.OnIconClick = [this](QObject*) { ++iconClicks; };
        // The grabbed picture is kept for colour checks and is refreshed after each Click.
        picture = bar.grab().toImage();
    }
    void Click(QPoint at) {
        QTest::mouseClick(&bar, Qt::LeftButton, {}, at);
        picture = bar.grab().toImage();
    }

    TOutlookBar bar;
    QImage picture;
    int changes = 0, iconClicks = 0;
};

// A click on the disabled item 3's caption is still reported as an icon click but selects nothing,
// so changes stays 1. The two group switches bring it to 3. Sliding is false once each click has
// returned.
TEST_F(OutlookWidget, GroupSwitchesIconClicksAndArrows) {
    TRect down = bar.DownArrowRect();
    ASSERT_FALSE(down.IsEmpty());
    Click({down.Left + 5, down.Top + 5});
    EXPECT_EQ(bar.FirstVisibleIcon(), 1);
    EXPECT_FALSE(bar.UpArrowRect().IsEmpty());

    TRect icon = bar.Group(0).Item(2).FrameRect;
    bar.Group(0).Item(3).SetEnabled(false);
    // The bar is grabbed again after item 3 is disabled.
    picture = bar.grab().toImage();
    Click({icon.Left + 3, icon.Top + 3});
    EXPECT_EQ(bar.SelectedIcon(), 2);
    TRect disabled = bar.Group(0).Item(3).CaptionRect;
    Click({disabled.Left + 3, disabled.Top + 3});
    EXPECT_EQ(bar.SelectedIcon(), 2);
    EXPECT_EQ(iconClicks, 2);
    EXPECT_EQ(changes, 1);

    bar.show();  // the slide runs only on a visible bar
    TRect last = bar.Group(2).ButtonRect;
    Click({last.Left + 10, last.Top + 5});
    EXPECT_EQ(bar.SelectedButton(), 2);
    EXPECT_EQ(bar.SelectedIcon(), -1);
    EXPECT_FALSE(bar.Sliding());
    TRect first = bar.Group(0).ButtonRect;
    Click({first.Left + 10, first.Top + 5});
    EXPECT_EQ(bar.SelectedButton(), 0);
    EXPECT_EQ(changes, 3);
}

// The inner button face uses the button-face colour, and its top-left corner uses the highlight
// colour of a raised edge. The icon area is filled with the shadow colour. The arrow is drawn in
// black with no olive left over from its mask.
TEST_F(OutlookWidget, ColoursAtTheirPlaces) {
    TRect button = bar.Group(1).ButtonRect;
    EXPECT_EQ(picture.pixelColor(button.Left + 2, button.Top + 2), ui::ToQColor(ui::clBtnFace));
    EXPECT_EQ(picture.pixelColor(button.Left, button.Top), ui::ToQColor(ui::clBtnHighlight));  // raised
    EXPECT_EQ(picture.pixelColor(bar.IconArea().Left + 2, bar.IconArea().Top + 2), ui::ToQColor(ui::clBtnShadow));
    TRect arrow = bar.DownArrowRect();
    EXPECT_EQ(picture.pixelColor(arrow.Left, arrow.Top), ui::ToQColor(ui::clBlack));
    EXPECT_EQ(testing::CountNear(picture, arrow, ui::clOlive), 0);  // the mask colour never shows
    EXPECT_GT(testing::CountNear(picture, arrow.Inflated(-2, -2), ui::clBlack), 5);
}

// Setting a button font replaces the stored height of 30 with the font's "Wg" text height plus 4.
// A height set after the font replaces it again.
TEST_F(OutlookWidget, ButtonFontSetsTheButtonHeight) {
    bar.SetButtonHeight(30);
    ui::TFont font("\xB1\xBC\xB8\xB2", 12, ui::fsBold);
    bar.SetButtonFont(font);
    ui::TCanvas measure;
    measure.Font() = font;
    EXPECT_EQ(bar.ButtonHeight(), measure.TextHeight("Wg") + 4);
    bar.SetButtonHeight(22);  // a stored height applied later wins
    EXPECT_EQ(bar.ButtonHeight(), 22);
}

// The picture is saved for a person to look at, with a white icon font, a raised frame and the
// mouse over an icon.
TEST_F(OutlookWidget, PictureWithThreeGroupsAndTenIcons) {
    bar.resize(110, 420);
    ui::TFont white("\xB1\xBC\xB8\xB2", 9, 0, ui::clWhite);
    bar.SetIconFont(white);
    bar.SetFrameStyle(TBevelCut::bvRaised);
    bar.MouseMove({55, 40});
    EXPECT_TRUE(testing::SaveShot(bar, "outlookbar-three-groups"));
}

}  // namespace
}  // namespace orrisel::controls
