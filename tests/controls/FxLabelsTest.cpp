/*
 * Tests the effect labels, the scroll offset helper and the colour cycle, with each widget a child
 * of the shown 400 by 160 parent from the FxWindow fixture. The scroll label draws its caption
 * into a picture and moves one pixel per Tick. Past the left edge it wraps to the right, and with
 * colour change on, each redraw takes the next colour of the cycle. The lite label switches to its
 * enter colour while the mouse is over it. A left press launches its link through a virtual
 * Launch, which LinkLabel records instead of running. The last test lays out buttons and labels
 * with Korean captions and saves a screenshot.
 */
#include <gtest/gtest.h>

#include <QTest>
#include <cstdlib>
#include <fstream>
#include <filesystem>

#include "Shots.h"
#include "controls/FxCurrencyLabel.h"
#include "controls/FxGradLabel.h"
#include "controls/FxLiteLabel.h"
#include "controls/FxScrollLabel.h"
#include "controls/FxUtils.h"
#include "controls/UiLabel.h"
#include "controls/UiSpeedButton.h"
#include "platform/ui/Answering.h"

namespace orrisel::controls {
namespace {

TEST(FxColorCycle, RedsThenGreensThenBluesThenBlack) {
    TFxColorCycle cycle;
    EXPECT_EQ(cycle.Next(), 0x0000FB);  // RGB(251, 0, 0)
    // Colours hold red in the low byte. Each call adds 5 to the red count and the channel shows
    // its negation modulo 256: -5 gives 251 and -10 gives 246.
    EXPECT_EQ(cycle.Next(), 0x0000F6);
    for (int i = 2; i < 52; ++i) cycle.Next();  // red reaches 260
    EXPECT_EQ(cycle.Next(), 0x00FBFC);          // green's first step: (-260) mod 256 = 252
    for (int i = 53; i < 156; ++i) cycle.Next();
    EXPECT_EQ(cycle.Next(), 0x000000);  // every channel past 255: back to black
    // After black the cycle starts again from its first colour.
    EXPECT_EQ(cycle.Next(), 0x0000FB);
}

TEST(FxScrollLabel, NextScrollOffsetWrapsToTheRight) {
    struct Case {
        int offset, width, next;
    } cases[] = {{0, 100, -1}, {-99, 100, -100}, {-100, 100, 100}, {100, 100, 99}, {-1, 0, 0}};
    // Each step moves one pixel left. Once the offset reaches -width it jumps to +width, so with
    // width 0, -1 goes straight to 0.
    for (const Case& c : cases) EXPECT_EQ(NextScrollOffset(c.offset, c.width), c.next) << c.offset;
}

struct FxWindow : ::testing::Test {
    QWidget parent;
    void SetUp() override {
        parent.resize(400, 160);
        parent.show();
    }
};

TEST_F(FxWindow, ScrollLabelMovesLeftAndComesBackFromTheRight) {
    TFxScrollLabel label(&parent);
    label.resize(200, 20);
    label.SetCaption("Hi");
    EXPECT_EQ(label.Picture().Width(), 200);  // short captions scroll over the control's width
    EXPECT_EQ(label.Picture().Height(), 20);
    // The delay becomes the timer interval once the label is active.
    EXPECT_EQ(label.Delay(), 40);
    label.SetOffSetX(7);
    label.SetActive(true);
    EXPECT_TRUE(label.TimerRunning());
    EXPECT_EQ(label.TimerInterval(), 40);
    // From 7, 207 ticks reach -200, the negative picture width, and the next tick wraps to +200.
    for (int i = 0; i < 207; ++i) label.Tick();
    EXPECT_EQ(label.OffSetX(), -200);
    label.Tick();
    EXPECT_EQ(label.OffSetX(), 200);
    label.Tick();
    EXPECT_EQ(label.OffSetX(), 199);
    label.SetDelay(15);
    EXPECT_EQ(label.TimerInterval(), 15);
    label.SetActive(false);
    EXPECT_FALSE(label.TimerRunning());
    EXPECT_EQ(label.OffSetX(), 7);  // where it was when started
    label.SetDelay(40);
    // Changing the delay while inactive does not start the timer.
    EXPECT_FALSE(label.TimerRunning());

    // A long caption widens the picture to "W" per byte.
    label.SetCaption(std::string(60, 'i'));
    EXPECT_EQ(label.Picture().Width(), label.Picture().Canvas().TextWidth("W") * 60);
}

TEST_F(FxWindow, ScrollLabelDrawsAtItsOffsetInCyclingColours) {
    TFxScrollLabel label(&parent);
    label.resize(100, 30);
    label.SetFont(ui::TFont("\xB1\xBC\xB8\xB2", 16));
    label.SetColor(ui::clWhite);
    label.SetColorChange(true);
    label.SetOffSetX(50);
    label.SetCaption("WW");
    const QImage& picture = label.Picture().Image();
    // Nothing is drawn left of the offset of 50, and no pixel has the cycle's first colour. The
    // caption shows in the right half.
    EXPECT_EQ(testing::CountNear(picture, {0, 0, 50, 30}, 0x0000FB), 0);
    EXPECT_GT(testing::CountNear(picture, {50, 0, 100, 30}, 0x0000F6), 5);  // second redraw's colour
}

TEST_F(FxWindow, CurrencyLabelShowsWonText) {
    TFxCurrencyLabel label(&parent);
    label.SetValue(Currency::FromUnits(1234567));
    EXPECT_EQ(label.Value(), Currency::FromUnits(1234567));
    // The caption keeps the backslash and the padding to 13 characters, while the widget's text
    // shows U+20A9 in its place.
    EXPECT_EQ(label.Caption(), "   \\1,234,567");
    EXPECT_EQ(label.text(), QStringLiteral("   \u20A91,234,567"));
    // The default enter colour is red.
    EXPECT_EQ(label.EnterColor(), ui::clRed);
}

// Records what a press would start.
struct LinkLabel : TFxLiteLabel {
    using TFxLiteLabel::TFxLiteLabel;
    std::vector<std::pair<std::string, std::string>> launched;
    // Records what a press would start instead of starting a program. RealLaunch reaches the base
    // version.
    void Launch(const std::string& program, const std::string& path) override { launched.push_back({program, path}); }
    void RealLaunch(const std::string& program, const std::string& path) { TFxLiteLabel::Launch(program, path); }
};

TEST_F(FxWindow, LiteLabelTakesTheEnterColourAndGivesItBack) {
    LinkLabel label(&parent);
    ui::TFont font = label.Font();
    font.SetColor(ui::clNavy);
    label.SetFont(font);
    label.MouseEntered();
    EXPECT_EQ(label.Font().Color(), ui::clRed);
    EXPECT_EQ(label.palette().color(QPalette::WindowText), ui::ToQColor(ui::clRed));
    // Leaving restores the colour the font had on entry, navy, not a default.
    label.MouseLeft();
    EXPECT_EQ(label.Font().Color(), ui::clNavy);
}

TEST_F(FxWindow, LiteLabelOpensItsLinkWhenPressed) {
    namespace fs = std::filesystem;
    // One directory per process id, so runs at the same time do not share files.
    const fs::path root = fs::temp_directory_path() / ("fxlink-" + std::to_string(::getpid()));
    fs::create_directories(root);
    std::ofstream(root / "Help.txt") << "x";
    LinkLabel label(&parent);
    int presses = 0;
    label.OnMouseDown = [&](QObject*, Qt::MouseButton, QPoint) { ++presses; };
    label.SetLinkRoot(root.string() + "/");
    label.SetLinkFile("help.TXT");  // names match without regard to case
    // A right press reaches OnMouseDown but launches nothing while ExecuteLink is off.
    QTest::mouseClick(&label, Qt::RightButton);
    EXPECT_EQ(presses, 1);
    EXPECT_TRUE(label.launched.empty());
    label.SetExecuteLink(true);
    label.SetLinkProg("viewer -r");
    QTest::mouseClick(&label, Qt::LeftButton);
    ASSERT_EQ(label.launched.size(), 1u);
    // The path joins the root with the link file as it was given, not as it is spelled on disk.
    EXPECT_EQ(label.launched[0], (std::pair<std::string, std::string>{"viewer -r", root.string() + "/help.TXT"}));
    label.SetLinkFile("Missing.txt");  // not under the root: the name alone
    EXPECT_EQ(label.LinkPath(), "Missing.txt");
    fs::remove_all(root);

    // A program that cannot start is told, not passed over.
    ui::testing::AnsweringServices services;
    // The base Launch reports a failed start in a message that names the program.
    label.RealLaunch("/nonexistent/viewer", "Missing.txt");
    ASSERT_EQ(services.Messages().asked.size(), 1u);
    EXPECT_NE(services.Messages().asked[0].text.find("/nonexistent/viewer"), std::string::npos);
}

TEST_F(FxWindow, GradLabelPaintsItsGradientUnderTheCaption) {
    TFxGradLabel label(&parent);
    label.resize(64, 20);
    EXPECT_TRUE(label.Transparent());
    QImage picture = label.grab().toImage();
    // By default the gradient runs from white at the left to black at the right.
    EXPECT_EQ(ui::FromQColor(picture.pixelColor(0, 10)), ui::clWhite);
    EXPECT_EQ(ui::FromQColor(picture.pixelColor(63, 10)), ui::clBlack);
    label.SetFillDirection(TFillDirection::fdBottomToTop);
    // With one band the whole label takes the start colour, whatever the direction.
    label.SetColors(1);
    label.SetStartColor(ui::clYellow);
    picture = label.grab().toImage();
    EXPECT_EQ(ui::FromQColor(picture.pixelColor(63, 19)), ui::clYellow);
    EXPECT_EQ(ui::FromQColor(picture.pixelColor(0, 0)), ui::clYellow);
}

TEST_F(FxWindow, ShotOfButtonsAndLabelsWithKoreanCaptions) {
    // OK, Cancel, Add and Delete, in Korean.
    const std::string captions[] = {"\xC8\xAE\xC0\xCE", "\xC3\xEB\xBC\xD2", "\xC3\xDF\xB0\xA1",
                                    "&\xBB\xE8\xC1\xA6"};
    // Two 10 by 10 squares, green in the left half and gray in the right, on a fuchsia ground.
    QImage glyph(32, 16, QImage::Format_RGB32);
    glyph.fill(ui::ToQColor(ui::clFuchsia));
    for (int y = 3; y < 13; ++y)
        for (int x = 3; x < 13; ++x) {
            glyph.setPixelColor(x, y, ui::ToQColor(ui::clGreen));
            glyph.setPixelColor(x + 16, y, ui::ToQColor(ui::clGray));
        }
    ui::TPopupMenu menu;
    std::vector<std::unique_ptr<TUiSpeedButton>> buttons;
    for (int i = 0; i < 4; ++i) {
        auto& b = buttons.emplace_back(std::make_unique<TUiSpeedButton>(&parent));
        b->setGeometry(5 + i * 80, 5, 75, 28);
        b->SetCaption(captions[i]);
        b->SetGlyph(glyph);
        b->SetLayout(i % 2 ? TButtonLayout::blGlyphRight : TButtonLayout::blGlyphLeft);
        // The third button gets a drop-down menu and the fourth is disabled, so both states appear
        // in the shot.
        if (i == 2) b->SetDropDownMenu(&menu);
        if (i == 3) b->setEnabled(false);
        b->show();
    }
    TUiLabel shadow(&parent);
    shadow.SetFont(ui::TFont("\xB1\xBC\xB8\xB2", 16, ui::fsBold));
    shadow.SetShadowColor(ui::clWhite);
    shadow.SetShadowPos(TShadowPosition::spRightBottom);
    shadow.SetCaption("\xB1\xB3\xC8\xB8 \xC0\xE7\xC1\xA4");  // church finances
    shadow.move(5, 45);
    shadow.show();
    TFxCurrencyLabel money(&parent);
    money.setGeometry(200, 45, 190, 20);
    money.SetValue(Currency::FromUnits(1234567));
    money.show();
    TFxGradLabel grad(&parent);
    grad.setGeometry(5, 85, 390, 24);
    grad.SetStartColor(ui::clNavy);
    grad.SetEndColor(ui::clSilver);
    ui::TFont white = grad.Font();
    white.SetColor(ui::clWhite);
    grad.SetFont(white);
    grad.SetCaption("\xC7\xD7\xB8\xF1\xBA\xB0 \xC7\xD5\xB0\xE8");  // totals by item
    grad.show();
    TFxScrollLabel scroll(&parent);
    scroll.setGeometry(5, 120, 390, 20);
    scroll.SetCaption("\xBE\xC8\xB3\xE7\xC7\xCF\xBC\xBC\xBF\xE4");  // hello
    scroll.SetOffSetX(120);
    scroll.show();
    // The save result is checked, so a failed write fails the test.
    EXPECT_TRUE(testing::SaveShot(parent, "speed_buttons_and_labels"));
}

}  // namespace
}  // namespace orrisel::controls
