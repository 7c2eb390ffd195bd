/*
 * Checks TUiButtonGlyph and the layout helpers beside it: how a picture strip's width sets the
 * picture count, which picture each button state shows, the grey and embossed pictures made when
 * the strip holds fewer than five, the image lists shared by picture size, and the arithmetic that
 * places glyph, caption and drop-down mark in a button. Pictures come from Strip, whose cells each
 * have their own colour, so one sampled pixel tells which cell a state picture came from. Pixels
 * are compared as TColor through At, and see-through means alpha zero.
 */
#include <gtest/gtest.h>

#include "controls/UiButtonGlyph.h"
#include "controls/UiUtils.h"
#include "platform/ui/Bitmap.h"

namespace orrisel::controls {
namespace {

using ui::TPoint;
using ui::TRect;
using enum TButtonState;
using enum TButtonLayout;

// Cell i is painted CellColors[i % 5]; with five cells, cell k is expected to be the picture of
// the state whose enum value is k.
const ui::TColor CellColors[] = {ui::clRed, ui::clGreen, ui::clBlue, ui::clYellow, ui::clTeal};

// A strip of `cells` square cells of `size` pixels, each in its own colour
// with a fuchsia (see-through) bottom-left pixel.
QImage Strip(int cells, int size = 16) {
    // RGB32 has no alpha channel, so any see-through pixel in a state picture comes from the
    // glyph's transparent colour, not from the strip.
    QImage image(cells * size, size, QImage::Format_RGB32);
    for (int i = 0; i < cells; ++i) {
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x) image.setPixelColor(i * size + x, y, ui::ToQColor(CellColors[i % 5]));
        // Written after the fill, so it replaces that cell's colour at its left column, bottom
        // row: (0, 15), (16, 15) and so on for size 16.
        image.setPixelColor(i * size, size - 1, ui::ToQColor(ui::clFuchsia));
    }
    return image;
}

ui::TColor At(const QImage& image, int x, int y) { return ui::FromQColor(image.pixelColor(x, y)); }
bool SeeThrough(const QImage& image, int x, int y) { return image.pixelColor(x, y).alpha() == 0; }

TEST(UiButtonGlyph, GlyphSizeSetsTheImageCount) {
    // The count follows width div height when the width is a whole multiple of the height: 64 x 16
    // gives 4 and 80 x 16 gives 5. A ratio of six (96 x 16) gives 1, and 40 x 16, not a multiple,
    // leaves the count that was set before.
    struct Case {
        int width, height, before, after;
    } cases[] = {{64, 16, 1, 4}, {96, 16, 3, 1}, {40, 16, 3, 3}, {16, 16, 2, 1}, {80, 16, 1, 5}};
    for (const Case& c : cases) {
        TUiButtonGlyph glyph;
        glyph.SetNumGlyphs(c.before);
        QImage image(c.width, c.height, QImage::Format_RGB32);
        image.fill(Qt::white);
        glyph.SetGlyph(image);
        EXPECT_EQ(glyph.NumGlyphs(), c.after) << c.width << "x" << c.height;
    }
}

TEST(UiButtonGlyph, NumGlyphsIsKeptWithinOneToFive) {
    TUiButtonGlyph glyph;
    int changes = 0;
    glyph.OnChange = [&] { ++changes; };
    // 7 is clamped down to 5, and this is the one call that raises OnChange.
    glyph.SetNumGlyphs(7);
    EXPECT_EQ(glyph.NumGlyphs(), 5);
    // Below one the request is dropped rather than raised to one, so the count stays 5.
    glyph.SetNumGlyphs(0);
    EXPECT_EQ(glyph.NumGlyphs(), 5);
    glyph.SetNumGlyphs(5);
    // Setting the count it already has fires nothing, so the single change from 7 is all that was
    // counted.
    EXPECT_EQ(changes, 1);
}

TEST(UiButtonGlyph, StateImagesOfATwoImageStrip) {
    TUiButtonGlyph glyph;
    glyph.SetGlyph(Strip(2));
    // The transparent colour is the fuchsia that Strip left in the strip's bottom-left pixel.
    EXPECT_EQ(glyph.TransparentColor(), ui::clFuchsia);
    // Down shows the Up picture; Disabled the second one.
    EXPECT_EQ(glyph.StateImageIndex(bsDown), glyph.StateImageIndex(bsUp));
    EXPECT_EQ(At(glyph.StateImage(bsUp), 5, 5), ui::clRed);
    EXPECT_EQ(At(glyph.StateImage(bsDisabled), 5, 5), ui::clGreen);
    EXPECT_EQ(At(glyph.StateImage(bsExclusive), 5, 5), ui::clRed);
    // Only pixels exactly in the transparent colour go see-through: (0, 15) is fuchsia, and its
    // neighbour (1, 15) stays red.
    EXPECT_TRUE(SeeThrough(glyph.StateImage(bsUp), 0, 15));
    EXPECT_FALSE(SeeThrough(glyph.StateImage(bsUp), 1, 15));
    // Inactive: the first picture in grey, red 255 giving 255 * 77 >> 8.
    const int grey = (255 * 77) >> 8;
    // The grey value 76 goes into all three colour bytes, giving 0x4C4C4C.
    EXPECT_EQ(At(glyph.StateImage(bsInactive), 5, 5), grey | grey << 8 | grey << 16);
    EXPECT_TRUE(SeeThrough(glyph.StateImage(bsInactive), 0, 15));
}

TEST(UiButtonGlyph, FiveImagesAreTakenAsTheyAre) {
    TUiButtonGlyph glyph;
    // With five cells no picture is made up: each state shows the cell of its own enum value.
    glyph.SetGlyph(Strip(5));
    for (TButtonState state : {bsUp, bsDisabled, bsDown, bsExclusive, bsInactive})
        EXPECT_EQ(At(glyph.StateImage(state), 5, 5), CellColors[static_cast<int>(state)]);
}

TEST(UiButtonGlyph, OneImageIsEmbossedWhenDisabled) {
    QImage image(16, 16, QImage::Format_RGB32);
    image.fill(ui::ToQColor(ui::clWhite));
    // A black bar on row 4, x 2 to 9, on white; the white bottom-left pixel makes white the
    // transparent colour.
    for (int x = 2; x < 10; ++x) image.setPixelColor(x, 4, Qt::black);
    TUiButtonGlyph glyph;
    glyph.SetGlyph(image);
    QImage disabled = glyph.StateImage(bsDisabled);
    // In the embossed picture (5, 4) on the bar takes the shadow colour, (6, 5), one right and one
    // down from the bar, the highlight colour, and the white ground at (5, 10) comes out
    // see-through.
    EXPECT_EQ(At(disabled, 5, 4), ui::ColorToRGB(ui::clBtnShadow));
    EXPECT_EQ(At(disabled, 6, 5), ui::ColorToRGB(ui::clBtnHighlight));
    EXPECT_TRUE(SeeThrough(disabled, 5, 10));
}

TEST(UiButtonGlyph, GreyMappingKeepsTheSeeThroughAndFaceColours) {
    const ui::TColor face = ui::ColorToRGB(ui::clBtnFace);
    // The button-face colour and the transparent colour pass through unchanged; other colours
    // become a grey from weighted channels, 77 for the low (red) byte and 29 for the high (blue)
    // byte, shifted right by 8.
    EXPECT_EQ(GrayedColor(face, ui::clFuchsia), face);
    EXPECT_EQ(GrayedColor(ui::clFuchsia, ui::clFuchsia), ui::clFuchsia);
    EXPECT_EQ(GrayedColor(0x000000FF, ui::clFuchsia), 0x4C4C4C);  // 255 * 77 >> 8
    EXPECT_EQ(GrayedColor(0x00FF0000, ui::clFuchsia), 0x1C1C1C);  // 255 * 29 >> 8
}

TEST(UiButtonGlyph, ListsAreSharedBySizeAndFreedWhenEmpty) {
    {
        TUiButtonGlyph a, b, c;
        a.SetGlyph(Strip(1));
        b.SetGlyph(Strip(2));
        c.SetGlyph(Strip(1, 20));
        // a and b, both 16 pixels, land in one list, so their Up pictures get different slots of
        // it.
        int ia = a.StateImageIndex(bsUp), ib = b.StateImageIndex(bsUp);
        // c's 20-pixel picture makes a second list.
        c.StateImageIndex(bsUp);
        EXPECT_NE(ia, ib);  // one list, two slots
        a.SetGlyph(Strip(1));  // frees a's slot; the next image takes it
        // b's Disabled picture had not been asked for yet, so it is added only now and takes the
        // slot a gave up.
        EXPECT_EQ(b.StateImageIndex(bsDisabled), ia);
        EXPECT_FALSE(GlyphCache().Empty());
    }
    // Destroying all three glyphs empties both lists, and with no lists left the cache itself no
    // longer exists.
    EXPECT_FALSE(GlyphCacheExists());
}

TEST(UiButtonGlyph, AnEmptyGlyphHasNoImage) {
    TUiButtonGlyph glyph;
    // Without a picture the index is -1 and the state picture is null.
    EXPECT_EQ(glyph.StateImageIndex(bsUp), -1);
    EXPECT_TRUE(glyph.StateImage(bsDisabled).isNull());
}

TEST(UiButtonGlyph, AvailableTextSize) {
    struct Case {
        TButtonLayout layout;
        int margin, spacing;
        bool mark;
        TPoint room;
    } cases[] = {
        {blGlyphLeft, -1, -1, false, {59, 20}}, {blGlyphLeft, 2, 4, false, {53, 20}},
        {blGlyphLeft, 2, 4, true, {44, 20}},    {blGlyphTop, -1, 1, false, {75, 3}},
        {blGlyphBottom, 2, -1, true, {75, 2}},  {blGlyphRight, 60, 4, false, {0, 20}},
    };
    // Margin and spacing of -1 count as zero here. The glyph's side loses its size plus margin and
    // spacing, e.g. 75 - 16 - 2 - 4 = 53; the mark takes 9 more beside a left glyph (44) but
    // nothing with the glyph below; room below zero, as 75 - 16 - 60 - 4, clamps to 0.
    for (const Case& c : cases)
        EXPECT_EQ(AvailableTextSize({75, 20}, {16, 16}, c.layout, c.margin, c.spacing, c.mark), c.room)
            << static_cast<int>(c.layout) << " " << c.margin << " " << c.spacing;
}

TEST(UiButtonGlyph, PlaceGlyphAndText) {
    const TRect client{2, 2, 78, 23};  // 76 x 21
    // On the cross axis each part is centred in the client: glyph top 2 + (21 - 16) div 2 = 4,
    // text top 2 + (21 - 12) div 2 = 6. On the right the glyph sits at 78 - 3 - 16 = 59 and the
    // text ends at 59 - 2 = 57.
    struct Case {
        TButtonLayout layout;
        int margin, spacing;
        bool mark;
        TPoint glyph, text;
        TGlyphPlacement want;
    } cases[] = {
        // Margin and spacing both -1: (76 - 16 - 30) div 3 = 10 each.
        {blGlyphLeft, -1, -1, false, {16, 16}, {30, 12}, {{12, 4}, {38, 6, 68, 18}}},
        // Margin -1 only: 38 - (16 + 1 + 30) div 2 = 15.
        {blGlyphLeft, -1, 1, false, {16, 16}, {30, 12}, {{17, 4}, {34, 6, 64, 18}}},
        // Spacing -1 only: (76 - (3 + 16)) div 2 - 30 div 2 = 13.
        {blGlyphLeft, 3, -1, false, {16, 16}, {30, 12}, {{5, 4}, {34, 6, 64, 18}}},
        {blGlyphRight, 3, 2, false, {16, 16}, {30, 12}, {{59, 4}, {27, 6, 57, 18}}},
        // The mark's room: 9 more for the text with the glyph on the left...
        {blGlyphLeft, -1, -1, true, {16, 16}, {30, 12}, {{9, 4}, {32, 6, 62, 18}}},
        // ... 6 more for the glyph otherwise.
        {blGlyphRight, 3, 2, true, {16, 16}, {30, 12}, {{53, 4}, {21, 6, 51, 18}}},
        // Top: centred across; no caption means no spacing.
        {blGlyphTop, 1, 4, false, {16, 16}, {0, 0}, {{32, 3}, {40, 19, 40, 19}}},
        {blGlyphBottom, 1, 4, false, {16, 8}, {20, 6}, {{32, 14}, {30, 4, 50, 10}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PlaceGlyphAndText(client, c.glyph, c.text, c.layout, c.margin, c.spacing, c.mark), c.want)
            << static_cast<int>(c.layout) << " " << c.margin << " " << c.spacing << " " << c.mark;
}

TEST(UiButtonGlyph, DropDownMarkAnchor) {
    const TRect client{0, 0, 40, 20};
    const TGlyphPlacement place{{4, 2}, {22, 4, 32, 16}};
    EXPECT_EQ(DropDownMarkAnchor(client, place, {16, 16}, blGlyphRight, true, true), (TPoint{21, 10}));
    EXPECT_EQ(DropDownMarkAnchor(client, place, {16, 16}, blGlyphLeft, true, true), (TPoint{35, 10}));
    EXPECT_EQ(DropDownMarkAnchor(client, {{0, 0}, {20, 10, 20, 10}}, {0, 0}, blGlyphLeft, false, false),
              (TPoint{16, 10}));
}

TEST(UiButtonGlyph, DropDownMarkIsATriangleOfFourRows) {
    ui::TBitmap bitmap(20, 20);
    bitmap.Canvas().Brush().Color = ui::clWhite;
    bitmap.Canvas().FillRect({0, 0, 20, 20});
    DrawDropDownMark(bitmap.Canvas(), {5, 5}, bsUp);
    const ui::TColor mark = ui::ColorToRGB(ui::clBtnText);
    // Anchor (5, 5) gives rows y 4 to 7, row r running from x 5 + r to 11 - r: 7, 5, 3 and 1
    // pixels, with nothing on either side and nothing at (8, 8) under the tip.
    for (int row = 0; row < 4; ++row) {
        int y = 4 + row;
        EXPECT_NE(bitmap.Pixel(5 + row - 1, y), mark) << row;
        EXPECT_EQ(bitmap.Pixel(5 + row, y), mark) << row;
        EXPECT_EQ(bitmap.Pixel(5 + row + 6 - 2 * row, y), mark) << row;
        EXPECT_NE(bitmap.Pixel(5 + row + 7 - 2 * row, y), mark) << row;
    }
    EXPECT_NE(bitmap.Pixel(8, 8), mark);
}

TEST(UiButtonGlyph, LongCaptionsAreCutPerLineUnlessWrapped) {
    ui::TBitmap bitmap(10, 10);
    ui::TCanvas& canvas = bitmap.Canvas();
    const std::string longLine = "\xC7\xD1\xB1\xDB\xC7\xD1\xB1\xDB\xC7\xD1\xB1\xDB";  // Korean, six characters
    // Half the width of the long line, so that line has to be cut while OK fits as it is.
    const int width = canvas.TextWidth(longLine) / 2;
    std::string fitted = FitButtonCaption(canvas, longLine + "\nOK\n", width, false);
    const size_t cut = fitted.find("...\nOK");
    ASSERT_NE(cut, std::string::npos) << fitted;
    EXPECT_EQ(cut % 2, 0u);  // never half a double-byte character
    EXPECT_LE(canvas.TextWidth(fitted.substr(0, cut + 3)), width);
    EXPECT_EQ(fitted.substr(cut), "...\nOK");  // trailing break removed
    // With wrapping on, a line is left whole however wide it is.
    EXPECT_EQ(FitButtonCaption(canvas, longLine, width, true), longLine);
    // Any caption is capped at 255 bytes, even wrapped and given room to spare.
    EXPECT_EQ(FitButtonCaption(canvas, std::string(300, 'a'), 1 << 20, true).size(), 255u);
}

}  // namespace
}  // namespace orrisel::controls
