/*
 * Tests the helpers behind the effect controls: the won text of a currency value, the integer and
 * rectangle helpers, MulDiv rounding, the bands that make up a gradient, centring a dialog on the
 * main form and the yes/no question. Currency values are built from scaled integers with four
 * decimal places, so 1234567 * 10000 stands for 1,234,567.
 */
#include <gtest/gtest.h>

#include <QWidget>

#include "controls/FxUtils.h"
#include "platform/ui/Answering.h"
#include "platform/ui/Application.h"
#include "platform/ui/Bitmap.h"

namespace orrisel::controls {
namespace {

using ui::TRect;

TEST(FxUtils, CurrencyToWonTextGroupsWholeWonRightAlignedInThirteen) {
    struct Case {
        std::int64_t scaled;
        const char* text;
    } cases[] = {
        {0, "           \\0"},
        {1234567 * 10000LL, "   \\1,234,567"},
        {999 * 10000LL, "         \\999"},
        {1000 * 10000LL, "       \\1,000"},
        {-1500 * 10000LL, "      -\\1,500"},
        {12345 * 10000LL + 5000, "      \\12,346"},  // halves round away from zero
        {12344 * 10000LL + 4999, "      \\12,344"},
        {123456789012LL * 10000, "\\123,456,789,012"},  // longer texts are not cut
    };
    // Texts are right-aligned in 13 characters: the 6 characters of \1,000 follow 7 spaces.
    for (const Case& c : cases) EXPECT_EQ(CurrencyToWonText(Currency::FromScaled(c.scaled)), c.text) << c.scaled;
}

TEST(FxUtils, LargerSmallerAndRectSizes) {
    EXPECT_EQ(LargerInteger(-3, 2), 2);
    EXPECT_EQ(SmallerInteger(-3, 2), -3);
    // Width is right minus left (20 - 5) and height is bottom minus top (9 - 7).
    EXPECT_EQ(WidthOfRect({5, 7, 20, 9}), 15);
    EXPECT_EQ(HeightOfRect({5, 7, 20, 9}), 2);
}

TEST(FxUtils, MulDivRoundsHalvesAwayFromZero) {
    // 255 / 2 is 127.5, rounded away from zero to 128.
    EXPECT_EQ(MulDiv(1, 255, 2), 128);
    EXPECT_EQ(MulDiv(1, -255, 2), -128);
    // 20 / 3 is about 6.67, which rounds to 7.
    EXPECT_EQ(MulDiv(2, 10, 3), 7);
    // A zero divisor gives -1 instead of a division.
    EXPECT_EQ(MulDiv(1, 1, 0), -1);
}

TEST(FxUtils, GradientBands) {
    using enum TFillDirection;
    // 3 pixels high with 64 bands: three bands of one pixel.
    auto bands = GradientBands({0, 0, 10, 3}, ui::clWhite, ui::clBlack, fdTopToBottom, 64);
    // There are never more bands than pixels, so 64 bands asked for over 3 pixels gives 3.
    ASSERT_EQ(bands.size(), 3u);
    EXPECT_EQ(bands[0], (TGradientBand{{0, 0, 10, 1}, 0xFFFFFF}));
    EXPECT_EQ(bands[1], (TGradientBand{{0, 1, 10, 2}, 0x7F7F7F}));  // 255 + MulDiv(1, -255, 2)
    EXPECT_EQ(bands[2], (TGradientBand{{0, 2, 10, 3}, 0x000000}));

    // Fewer than two bands: the start colour only; an empty rectangle: nothing.
    bands = GradientBands({0, 0, 10, 3}, ui::clRed, ui::clBlue, fdLeftToRight, 1);
    ASSERT_EQ(bands.size(), 1u);
    EXPECT_EQ(bands[0], (TGradientBand{{0, 0, 10, 3}, ui::clRed}));
    EXPECT_TRUE(GradientBands({0, 0, 0, 3}, ui::clRed, ui::clBlue, fdLeftToRight, 64).empty());

    // Reversed directions put the start colour at the far end, and the pixels
    // left over by equal bands take the colour of that end.
    bands = GradientBands({0, 0, 7, 2}, ui::clRed, ui::clBlue, fdRightToLeft, 3);
    ASSERT_EQ(bands.size(), 4u);
    // 7 div 3 gives bands two pixels wide, and the one pixel left over becomes a fourth band.
    EXPECT_EQ(bands[0], (TGradientBand{{0, 0, 2, 2}, ui::clBlue}));
    EXPECT_EQ(bands[2], (TGradientBand{{4, 0, 6, 2}, ui::clRed}));
    EXPECT_EQ(bands[3], (TGradientBand{{6, 0, 7, 2}, ui::clRed}));
    bands = GradientBands({0, 0, 7, 2}, ui::clRed, ui::clBlue, fdLeftToRight, 3);
    // Left to right, the leftover pixel takes the end colour, blue.
    EXPECT_EQ(bands[3], (TGradientBand{{6, 0, 7, 2}, ui::clBlue}));
    // System colours are turned into their RGB values.
    bands = GradientBands({0, 0, 4, 4}, ui::clBtnFace, ui::clBtnFace, fdBottomToTop, 2);
    EXPECT_EQ(bands[0].color, ui::ColorToRGB(ui::clBtnFace));
}

TEST(FxUtils, GradientFillRectPaintsTheBands) {
    ui::TBitmap bitmap(20, 10);
    GradientFillRect(bitmap.Canvas(), {0, 0, 20, 10}, ui::clWhite, ui::clBlack, TFillDirection::fdLeftToRight, 64);
    EXPECT_EQ(bitmap.Pixel(0, 5), ui::clWhite);
    EXPECT_EQ(bitmap.Pixel(19, 5), ui::clBlack);
    // The low byte, red, falls from left to right.
    EXPECT_GT(bitmap.Pixel(5, 5) & 0xFF, bitmap.Pixel(15, 5) & 0xFF);
}

TEST(FxUtils, CenterOnMainFormAndConfirmYesNo) {
    QWidget main, dialog;
    main.setGeometry(100, 50, 401, 300);
    dialog.setGeometry(0, 0, 100, 51);
    // The main form is application-wide, so it is set only for the centring and cleared
    // afterwards.
    ui::Application().SetMainForm(&main);
    CenterOnMainForm(&dialog);
    // (401 - 100) div 2 and (300 - 51) div 2.
    EXPECT_EQ(dialog.pos(), QPoint(250, 174));
    ui::Application().SetMainForm(nullptr);

    ui::testing::AnsweringServices services;
    services.Messages().answers = {ui::IDNO};
    // The queued answer comes back as the result.
    EXPECT_EQ(ConfirmYesNo("Open?", "Report"), ui::IDNO);
    ASSERT_EQ(services.Messages().asked.size(), 1u);
    EXPECT_EQ(services.Messages().asked[0].flags, 68u);
    EXPECT_EQ(services.Messages().asked[0].caption, "Report");
}

}  // namespace
}  // namespace orrisel::controls
