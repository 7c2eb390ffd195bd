/*
 * Tests the control utility routines: text shortening on a fixed-pitch Korean face, command-line
 * tokenizing, bitmap cell copying, transparent and disabled drawing, parent image capture, grid
 * text, cursors and window hooks. Most bitmap tests draw from a small two-colour strip and check
 * chosen pixels. The hook test installs two hooks on one widget and checks their order,
 * swallowing, deactivation and automatic detaching.
 */
#include <gtest/gtest.h>

#include <QTest>
#include <QWidget>

#include "controls/UiConst.h"
#include "controls/UiHook.h"
#include "controls/UiUtils.h"
#include "platform/ui/Cursors.h"
#include "platform/os/Cp949.h"
#include "platform/ui/QtText.h"
#include "platform/ui/Resources.h"

namespace orrisel::controls {
namespace {

using ui::TRect;

// A fixed-pitch face, so that widths count characters.
ui::TCanvas& CodingCanvas() {
    // A single canvas shared by every test that calls this. The font is set again on each call.
    static ui::TCanvas canvas;
    canvas.Font() = ui::TFont(os::Utf8ToCp949("굴림체"), 9);
    return canvas;
}

TEST(UiUtils, ShortenTextToWidthDropsCharactersBeforeTheEllipsis) {
    ui::TCanvas& canvas = CodingCanvas();
    const std::string text = "abcdefghij";
    const std::pair<std::string, std::string> cases[] = {
        {"abcdefghij", "abcdefghij"}, {"abcdef...", "abcdef..."}, {"abc...", "abc..."}, {"a...", "a..."},
        {"...", "..."},
    };
    for (const auto& [fits, expected] : cases)
        EXPECT_EQ(ShortenTextToWidth(text, canvas, canvas.TextWidth(fits)), expected) << fits;
    // Even with no room, the ellipsis remains for non-empty text, while empty text stays empty.
    EXPECT_EQ(ShortenTextToWidth(text, canvas, 0), "...");
    EXPECT_EQ(ShortenTextToWidth("", canvas, 0), "");
}

TEST(UiUtils, ShortenTextToWidthNeverCutsAKoreanCharacter) {
    ui::TCanvas& canvas = CodingCanvas();
    // Each of the four characters takes two bytes in CP949.
    const std::string text = os::Utf8ToCp949("가나다라");  // eight bytes
    // Every width from 0 to the full width is tried, and each result must convert back from CP949
    // without throwing.
    for (int width = 0; width <= canvas.TextWidth(text); ++width) {
        std::string shortened = ShortenTextToWidth(text, canvas, width);
        EXPECT_NO_THROW(os::Cp949ToUtf8(shortened)) << width;  // whole characters only
    }
    EXPECT_EQ(ShortenTextToWidth(text, canvas, canvas.TextWidth(os::Utf8ToCp949("가나..."))),
              os::Utf8ToCp949("가나..."));
}

TEST(UiUtils, CommandLineTokens) {
    struct Case {
        std::string line;
        std::vector<std::string> tokens;
        std::string parameters;
    } cases[] = {
        {"prog.exe \"C:\\My Files\\a.txt\" -x", {"prog.exe", "C:\\My Files\\a.txt", "-x"}, "\"C:\\My Files\\a.txt\" -x"},
        {"  \ta  \"\"  b", {"a", "b"}, "b"},
        {"x\"y z\"w", {"xy zw"}, ""},
        {"", {}, ""},
        {"\"\"", {}, ""},
        {"one two\0three", {"one", "two"}, "two"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CountCommandTokens(c.line), static_cast<int>(c.tokens.size())) << c.line;
        for (size_t i = 0; i < c.tokens.size(); ++i) EXPECT_EQ(GetCommandToken(c.line, int(i)), c.tokens[i]) << c.line;
        EXPECT_EQ(GetCommandToken(c.line, int(c.tokens.size())), "") << c.line;
        // Both outputs start as "old", so the test sees them overwritten even when they become
        // empty.
        std::string file = "old", parameters = "old";
        SplitCommandLine(c.line, file, parameters);
        EXPECT_EQ(file, c.tokens.empty() ? "" : c.tokens[0]) << c.line;
        // Parameters are the rest of the line after the first token, with leading blanks removed
        // and quotes kept.
        EXPECT_EQ(parameters, c.parameters) << c.line;
    }
    // A negative index gives an empty token, as does an index past the last one.
    EXPECT_EQ(GetCommandToken("a b", -1), "");
}

QImage Strip() {  // two columns, one row: red cell, then blue cell
    // An 8x3 strip: columns 0 to 3 red, columns 4 to 7 blue.
    QImage strip(8, 3, QImage::Format_RGB32);
    strip.fill(Qt::red);
    for (int y = 0; y < 3; ++y)
        for (int x = 4; x < 8; ++x) strip.setPixel(x, y, qRgb(0, 0, 255));
    return strip;
}

TEST(UiUtils, CopyBitmapCellTakesOneCell) {
    const std::tuple<int, int, int, int, ui::TColor> cases[] = {
        {2, 1, 1, 4, ui::clBlue}, {2, 1, -1, 4, ui::clRed}, {0, 1, 0, 8, ui::clRed}, {2, 0, 1, 4, ui::clBlue},
    };
    for (const auto& [columns, rows, index, width, colour] : cases) {
        ui::TBitmap cell;
        CopyBitmapCell(Strip(), cell, columns, rows, index);
        EXPECT_EQ(cell.Width(), width) << columns << " " << index;
        EXPECT_EQ(cell.Height(), 3);
        EXPECT_EQ(cell.Pixel(0, 0), colour) << columns << " " << index;
    }
}

TEST(UiUtils, TransparentDrawingLeavesTheKeyColourOut) {
    const std::pair<ui::TColor, ui::TColor> cases[] = {
        {ui::clNone, ui::clRed}, {ui::clRed, ui::clWhite}, {ui::clDefault, ui::clWhite}, {ui::clLime, ui::clRed},
    };
    for (const auto& [key, expected] : cases) {
        ui::TBitmap target(10, 5);
        // The strip is drawn at (1, 1), so target (2, 2) shows strip pixel (1, 1), which is red,
        // and (6, 2) shows blue. A red key, and clDefault here too, leaves the target's white
        // showing. Lime is absent, so nothing is left out.
        DrawBitmapTransparent(target.Canvas(), 1, 1, Strip(), key);
        EXPECT_EQ(target.Pixel(2, 2), expected) << key;
        EXPECT_EQ(target.Pixel(6, 2), ui::clBlue) << key;
    }
    ui::TBitmap stretched(20, 6);
    // The 4x3 blue cell stretched over 20x6 reaches the far corner.
    DrawBitmapRectTransparent(stretched.Canvas(), Strip(), ui::clNone, {4, 0, 8, 3}, {0, 0, 20, 6});
    EXPECT_EQ(stretched.Pixel(19, 5), ui::clBlue);
}

TEST(UiUtils, DisabledBitmapEmbossesTheOutlineColour) {
    QImage glyph(4, 4, QImage::Format_RGB32);
    glyph.fill(Qt::white);
    glyph.setPixel(1, 1, qRgb(0, 0, 0));
    ui::TBitmap result(CreateDisabledBitmap(glyph, ui::clBlack));
    // The black pixel becomes shadow at its place and highlight one pixel down-right, and
    // everything else becomes face.
    EXPECT_EQ(result.Pixel(1, 1), ui::ColorToRGB(ui::clBtnShadow));
    EXPECT_EQ(result.Pixel(2, 2), ui::ColorToRGB(ui::clBtnHighlight));
    EXPECT_EQ(result.Pixel(0, 0), ui::ColorToRGB(ui::clBtnFace));
    // The explicit colours replace those defaults: red at the outline and white for its offset
    // copy.
    ui::TBitmap flat(CreateEmbossedBitmap(glyph, ui::clBlack, ui::clWhite, false, ui::clRed, ui::clLime));
    EXPECT_EQ(flat.Pixel(1, 1), ui::clRed);
    EXPECT_EQ(flat.Pixel(2, 2), ui::clWhite);
}

TEST(UiUtils, DisabledImageListImageIsItsSilhouette) {
    QImage image(3, 3, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    image.setPixel(0, 0, qRgba(10, 200, 30, 255));
    ui::TBitmap target(5, 5);
    // The one opaque pixel, drawn at (1, 1), takes the grey shadow colour.
    DrawImageListDisabled(image, target.Canvas(), 1, 1, true, ui::clGray, ui::clWhite);
    EXPECT_EQ(target.Pixel(1, 1), ui::clGray);
    // Refilling with red before the second call shows which target pixels the call paints over.
    target.Canvas().Brush().Color = ui::clRed;
    target.Canvas().FillRect({0, 0, 5, 5});
    DrawImageListDisabled(image, target.Canvas(), 1, 1, true, ui::clGray, ui::clYellow);
    EXPECT_EQ(target.Pixel(2, 2), ui::clYellow);
    EXPECT_EQ(target.Pixel(3, 3), ui::clRed);
}

TEST(UiUtils, ParentImageShowsWhatLiesUnderTheControl) {
    QWidget parent;
    parent.resize(60, 40);
    parent.setAutoFillBackground(true);
    parent.setPalette(QPalette(QColor(255, 0, 0)));
    QWidget below(&parent), control(&parent), above(&parent);
    for (auto [widget, colour] : {std::pair{&below, QColor(0, 255, 0)}, std::pair{&above, QColor(0, 0, 255)}}) {
        widget->setAutoFillBackground(true);
        widget->setPalette(QPalette(colour));
    }
    below.setGeometry(0, 0, 25, 40);
    control.setGeometry(20, 10, 20, 20);
    above.setGeometry(35, 0, 25, 40);
    ui::TBitmap copy(20, 20);
    // Control pixel (2, 2) lies over parent (22, 12), inside the green sibling. (10, 10) lies over
    // (30, 20), where only the parent shows. (18, 10) lies over (38, 20), inside the blue sibling,
    // which comes after the control and so is not copied.
    CopyParentImage(&control, copy.Canvas());
    EXPECT_EQ(copy.Pixel(2, 2), ui::clLime);   // the sibling below
    EXPECT_EQ(copy.Pixel(10, 10), ui::clRed);  // the parent
    EXPECT_EQ(copy.Pixel(18, 10), ui::clRed);  // the sibling above is not part of it
    // A null control is called with no expectation on the canvas.
    CopyParentImage(nullptr, copy.Canvas());
}

TEST(UiUtils, CentredGridTextWrapsOthersDoNot) {
    const std::pair<ui::TAlignment, bool> cases[] = {
        {ui::TAlignment::taCenter, true}, {ui::TAlignment::taLeftJustify, false}, {ui::TAlignment::taRightJustify, false},
    };
    for (const auto& [alignment, wraps] : cases) {
        ui::TBitmap cell(40, 60);
        ui::TCanvas& canvas = cell.Canvas();
        canvas.Brush().Color = ui::clWhite;
        int line = canvas.TextHeight("W");
        // Only centred text wraps, so ink below the first line, plus a 3-pixel margin, appears
        // only in that case.
        DrawGridCellText(canvas, "WW WW WW", {0, 0, 40, 60}, alignment, TVertAlignment::vaTop);
        int inkBelowFirstLine = 0;
        for (int y = line + 3; y < 60; ++y)
            for (int x = 0; x < 40; ++x) inkBelowFirstLine += cell.Pixel(x, y) != ui::clWhite;
        EXPECT_EQ(inkBelowFirstLine > 0, wraps) << int(alignment);
    }
}

TEST(UiUtils, SmallRoutines) {
    // Width and height are right minus left and bottom minus top: 10 - 3 = 7 and 20 - 4 = 16.
    EXPECT_EQ(RectWidth({3, 4, 10, 20}), 7);
    EXPECT_EQ(RectHeight({3, 4, 10, 20}), 16);
    EXPECT_EQ(PaletteRGBColor(ui::clBtnFace), 0x02C0C0C0);
    EXPECT_EQ(ResText("x"), "x");
    EXPECT_THROW(RaiseResourceNotFound(7), ui::EResNotFound);
    // The bitmap resource "ob_down" loads 11 pixels wide, and an unknown name throws EResNotFound.
    EXPECT_EQ(LoadModuleBitmap("ob_down")->Width(), 11);
    EXPECT_THROW(LoadModuleBitmap("NO_SUCH"), ui::EResNotFound);
}

TEST(UiConst, HandCursorsRegisteredUnderTheirNumbers) {
    // Registering adds both hand cursors to the screen cursor table, each with a 32-pixel-wide
    // image.
    RegisterUiCursors();
    for (int id : {crHand, crDragHand}) {
        ASSERT_TRUE(ui::ScreenCursors().IsRegistered(id)) << id;
        EXPECT_EQ(ui::ScreenCursors().Cursor(id).pixmap().width(), 32) << id;
    }
    EXPECT_EQ(ui::ScreenCursors().Cursor(crHand).hotSpot(), QPoint(5, 1));
}

class Counting : public QWidget {
public:
    int presses = 0;

protected:
    // Counts only the presses that reach the widget itself, past every hook.
    void mousePressEvent(QMouseEvent*) override { ++presses; }
};

TEST(UiHook, HooksSeeEventsBeforeAndAfterNewestFirst) {
    auto target = std::make_unique<Counting>();
    TUiWindowHook first, second;
    std::vector<std::string> seen;
    bool swallow = false;
    first.BeforeMessage = [&](TUiWindowHook*, QEvent* e, bool&) {
        if (e->type() == QEvent::MouseButtonPress) seen.push_back("first before");
    };
    second.BeforeMessage = [&](TUiWindowHook*, QEvent* e, bool& handled) {
        if (e->type() != QEvent::MouseButtonPress) return;
        seen.push_back("second before");
        handled = swallow;
    };
    first.AfterMessage = [&](TUiWindowHook*, QEvent* e, bool&) {
        if (e->type() == QEvent::MouseButtonPress) seen.push_back("first after");
    };
    first.SetWinControl(target.get());
    second.SetWinControl(target.get());
    // The hook installed last runs its BeforeMessage first. AfterMessage runs once the widget has
    // handled the event.
    QTest::mousePress(target.get(), Qt::LeftButton);
    EXPECT_EQ(seen, (std::vector<std::string>{"second before", "first before", "first after"}));
    EXPECT_EQ(target->presses, 1);

    seen.clear();
    // When second marks the event handled, first's before, the widget and first's after are all
    // skipped.
    swallow = true;
    QTest::mousePress(target.get(), Qt::LeftButton);
    EXPECT_EQ(seen, (std::vector<std::string>{"second before"}));
    EXPECT_EQ(target->presses, 1);

    seen.clear();
    second.SetActive(false);
    first.SetActive(false);
    // Inactive hooks see nothing, and the press reaches the widget again.
    QTest::mousePress(target.get(), Qt::LeftButton);
    EXPECT_TRUE(seen.empty());
    EXPECT_EQ(target->presses, 2);

    first.SetActive(true);
    // Destroying the widget detaches the still-active hook, so WinControl reads null afterwards.
    target.reset();
    EXPECT_EQ(first.WinControl(), nullptr);
}

}  // namespace
}  // namespace orrisel::controls
