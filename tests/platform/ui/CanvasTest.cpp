/*
 * Exercises the drawing surface of an off-screen TBitmap pixel by pixel. Picture turns a bitmap
 * into rows of text that mark one colour. Each test draws through the bitmap's Canvas with a
 * chosen pen or brush and compares those rows with an expected sketch. Pixels that were never
 * drawn read as clWhite, and several checks rely on that.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ui/Bitmap.h"

namespace orrisel::ui {
namespace {

// Rows of the bitmap as text: '#' where the pixel is `ink`, '.' elsewhere.
std::vector<std::string> Picture(TBitmap& bitmap, TColor ink) {
    std::vector<std::string> rows;
    for (int y = 0; y < bitmap.Height(); ++y) {
        std::string row;
        // Colours are compared exactly, so smoothed or blended pixels show as '.'.
        for (int x = 0; x < bitmap.Width(); ++x) row += bitmap.Pixel(x, y) == ink ? '#' : '.';
        rows.push_back(row);
    }
    return rows;
}

TEST(Canvas, FillRectExcludesRightAndBottom) {
    TBitmap bitmap(5, 4);
    bitmap.Canvas().Brush().Color = clRed;
    // Columns 1 to 3 and rows 1 to 2 are filled; the right edge at 4 and the bottom edge at 3 stay
    // blank.
    bitmap.Canvas().FillRect({1, 1, 4, 3});
    EXPECT_EQ(Picture(bitmap, clRed), (std::vector<std::string>{".....", ".###.", ".###.", "....."}));
}

TEST(Canvas, LineToLeavesOutItsEndPoint) {
    struct Case {
        TPoint from, to;
        std::vector<std::string> expected;
    };
    // The cases are horizontal, vertical upward, diagonal and zero-length lines. The diagonal from
    // 0,0 to 3,3 sets three pixels, and a line that ends where it starts sets none.
    const Case cases[] = {
        {{0, 1}, {4, 1}, {".....", "####.", ".....", "....."}},
        {{2, 3}, {2, 0}, {".....", "..#..", "..#..", "..#.."}},
        {{0, 0}, {3, 3}, {"#....", ".#...", "..#..", "....."}},
        {{1, 1}, {1, 1}, {".....", ".....", ".....", "....."}},
    };
    for (const Case& c : cases) {
        TBitmap bitmap(5, 4);
        bitmap.Canvas().Pen().Color = clBlue;
        bitmap.Canvas().MoveTo(c.from.X, c.from.Y);
        bitmap.Canvas().LineTo(c.to.X, c.to.Y);
        EXPECT_EQ(Picture(bitmap, clBlue), c.expected) << c.to.X << "," << c.to.Y;
        // The pen moves to the end point even though that pixel is not drawn.
        EXPECT_EQ(bitmap.Canvas().PenPos(), c.to);
    }
}

TEST(Canvas, RectangleOutlinesInsideWithPenAndFillsWithBrush) {
    TBitmap bitmap(5, 5);
    TCanvas& canvas = bitmap.Canvas();
    canvas.Pen().Color = clBlack;
    canvas.Brush().Color = clYellow;
    // For the 0..4 rectangle the outline covers columns and rows 0 to 3, one pixel inside the
    // right and bottom edges.
    canvas.Rectangle({0, 0, 4, 4});
    EXPECT_EQ(Picture(bitmap, clBlack), (std::vector<std::string>{"####.", "#..#.", "#..#.", "####.", "....."}));
    EXPECT_EQ(bitmap.Pixel(1, 1), clYellow);
}

TEST(Canvas, Frame3DLightTopLeftDarkBottomRightAndShrinks) {
    TBitmap bitmap(4, 4);
    TRect rect{0, 0, 4, 4};
    // A one-pixel bevel: the dark colour owns the right column and the bottom row, including the
    // top-right and bottom-left corners, and the rectangle shrinks by the width on every side.
    Frame3D(bitmap.Canvas(), rect, clWhite, clGray, 1);
    EXPECT_EQ(rect, (TRect{1, 1, 3, 3}));
    EXPECT_EQ(Picture(bitmap, clGray), (std::vector<std::string>{"...#", "...#", "...#", "####"}));
    bitmap.Canvas().Brush().Color = clRed;
    // Filling the inner area in red keeps the white background from being counted in the check of
    // the light edge.
    bitmap.Canvas().FillRect(rect);
    EXPECT_EQ(Picture(bitmap, clWhite), (std::vector<std::string>{"###.", "#...", "#...", "...."}));
}

TEST(Canvas, FrameRectUsesTheBrush) {
    TBitmap bitmap(4, 3);
    bitmap.Canvas().Brush().Color = clNavy;
    bitmap.Canvas().FrameRect({0, 0, 4, 3});
    EXPECT_EQ(Picture(bitmap, clNavy), (std::vector<std::string>{"####", "#..#", "####"}));
}

TEST(Canvas, TextUsesFontColourAndOpaqueBrushBehind) {
    TBitmap bitmap(60, 20);
    TCanvas& canvas = bitmap.Canvas();
    canvas.Font().SetColor(clRed);
    canvas.Brush().Color = clLime;
    int width = canvas.TextWidth("W");
    EXPECT_GT(width, 0);
    EXPECT_GT(canvas.TextWidth("WW"), width);
    canvas.TextOut(0, 0, "W");
    // The last column of the "W" cell is background, so it shows the opaque brush.
    EXPECT_EQ(bitmap.Pixel(width - 1, 0), clLime);  // background cell of the glyph
    int red = 0;  // glyph edges are smoothed: count the pixels that are mostly red
    for (int x = 0; x < width; ++x)
        for (int y = 0; y < canvas.TextHeight("W"); ++y) {
            TColor c = bitmap.Pixel(x, y);
            // The low byte is read as red and the next byte as green; a pixel counts when red is
            // above 0xC0 and green is below 0x60.
            red += (c & 0xFF) > 0xC0 && ((c >> 8) & 0xFF) < 0x60;
        }
    EXPECT_GT(red, 3);
    // Two pixels past the text's width nothing was painted, so the bitmap's white shows through.
    EXPECT_EQ(bitmap.Pixel(width + 2, 2), clWhite);
}

TEST(Canvas, DrawTextMeasuresAndElides) {
    TBitmap bitmap(10, 10);
    TCanvas& canvas = bitmap.Canvas();
    TRect rect{0, 0, 0, 0};
    // With DT_CALCRECT nothing is drawn: the call returns the height and widens the empty
    // rectangle to fit the text.
    int height = canvas.DrawText("Wg Wg", rect, DT_CALCRECT | DT_SINGLELINE);
    EXPECT_EQ(height, canvas.TextHeight("Wg"));
    EXPECT_EQ(rect.Width(), canvas.TextWidth("Wg Wg"));
    TRect narrow{0, 0, canvas.TextWidth("Wg"), 0};
    // A rectangle only as wide as "Wg" forces each of the three words onto its own line, so the
    // height is three lines.
    int wrapped = canvas.DrawText("Wg Wg Wg", narrow, DT_CALCRECT | DT_WORDBREAK);
    EXPECT_EQ(wrapped, 3 * canvas.TextHeight("Wg"));
}

TEST(Bitmap, ResizeKeepsTopLeftAndGrowOnlyGrows) {
    TBitmap bitmap(2, 2);
    bitmap.Canvas().SetPixel(1, 1, clRed);
    // SetSize keeps the existing pixels at their positions.
    bitmap.SetSize(3, 3);
    EXPECT_EQ(bitmap.Pixel(1, 1), clRed);
    // GrowTo never shrinks: a width of 1 is below 3, so only the height grows, to 5.
    bitmap.GrowTo(1, 5);
    EXPECT_EQ(bitmap.Width(), 3);
    EXPECT_EQ(bitmap.Height(), 5);
    bitmap.Canvas().SetPixel(0, 4, clOlive);
    // The transparent colour is taken from the bottom-left pixel, here (0, 4).
    EXPECT_EQ(bitmap.TransparentColor(), clOlive);
    // Reading outside the bitmap gives clNone rather than failing.
    EXPECT_EQ(bitmap.Pixel(9, 9), clNone);
}

}  // namespace
}  // namespace orrisel::ui
