/*
 * Shared helpers: integer max and min, the won text of an amount, centring a window, a yes/no box
 * and rounded MulDiv. GradientBands splits a rectangle into equal bands that blend the two end
 * colours. GradientFillRect paints those bands and then restores the canvas brush.
 */
#include "controls/FxUtils.h"

#include <QWidget>
#include <cstdint>

#include "controls/MaxMin.h"
#include "platform/os/NumberText.h"
#include "platform/ui/Application.h"

namespace orrisel::controls {

using ui::TColor;
using ui::TRect;

int LargerInteger(int a, int b) { return MaxInteger(a, b); }
int SmallerInteger(int a, int b) { return MinInteger(a, b); }

// Pads on the left with blanks up to 13 characters; longer text is kept whole.
std::string CurrencyToWonText(Currency value) {
    std::string text = os::FormatCurr("\\###,###,###,##0", value);
    return text.size() < 13 ? std::string(13 - text.size(), ' ') + text : text;
}

void CenterOnMainForm(QWidget* form) {
    QWidget* main = ui::Application().MainForm();
    if (!form || !main) return;
    const QRect bounds = main->frameGeometry(), own = form->frameGeometry();
    form->move(bounds.x() + (bounds.width() - own.width()) / 2, bounds.y() + (bounds.height() - own.height()) / 2);
}

int ConfirmYesNo(const std::string& text, const std::string& caption) {
    return ui::Application().MessageBox(text, caption, ui::MB_YESNO | ui::MB_ICONINFORMATION);
}

// Rounds on the magnitudes in 64 bits and then puts the sign back: MulDiv(1, 255, 2) = (255 + 1) /
// 2 = 128, and MulDiv(-1, 255, 2) = -128.
int MulDiv(int a, int b, int c) {
    if (c == 0) return -1;
    std::int64_t product = std::int64_t(a) * b;
    std::int64_t half = (c < 0 ? -std::int64_t(c) : c) / 2;
    bool negative = (product < 0) != (c < 0);
    std::int64_t magnitude = ((product < 0 ? -product : product) + half) / (c < 0 ? -std::int64_t(c) : c);
    return static_cast<int>(negative ? -magnitude : magnitude);
}

namespace {

int Channel(TColor rgb, int shift) { return (rgb >> shift) & 0xFF; }

// Each byte moves from first towards last by i / steps of the gap, so going from 0 to 255 over 3
// steps gives 85 at i = 1.
TColor Blend(TColor first, TColor last, int i, int steps) {
    TColor result = 0;
    for (int shift : {0, 8, 16}) {
        int a = Channel(first, shift), b = Channel(last, shift);
        result |= ((a + MulDiv(i, b - a, steps)) & 0xFF) << shift;
    }
    return result;
}

// A band `offset` pixels along the fill axis and `size` thick.
TRect Band(const TRect& r, bool vertical, int offset, int size) {
    if (vertical) return {r.Left, r.Top + offset, r.Right, r.Top + offset + size};
    return {r.Left + offset, r.Top, r.Left + offset + size, r.Bottom};
}

}  // namespace

std::vector<TGradientBand> GradientBands(const TRect& rect, TColor startColor, TColor endColor,
                                         TFillDirection direction, unsigned char colors) {
    if (rect.IsEmpty()) return {};
    TColor start = ui::ColorToRGB(startColor), end = ui::ColorToRGB(endColor);
    // Below 2 colours, the whole rectangle is one band of the start colour.
    if (colors < 2) return {{rect, start}};
    const bool vertical = direction == TFillDirection::fdTopToBottom || direction == TFillDirection::fdBottomToTop;
    const bool forward = direction == TFillDirection::fdTopToBottom || direction == TFillDirection::fdLeftToRight;
    // Reversed directions swap the ends, so the bands are always laid out from the top or the left
    // of the rect.
    TColor first = forward ? start : end, last = forward ? end : start;
    const int extent = vertical ? rect.Height() : rect.Width();
    // There are at least two bands and at most one per pixel. A 100-pixel fill with 64 colours
    // gives 64 one-pixel bands plus a 36-pixel band of the far colour. A 1-pixel fill gets size 0
    // and only that far-colour band.
    const int n = std::max(2, std::min<int>(colors, extent));
    const int size = extent / n;
    std::vector<TGradientBand> bands;
    for (int i = 0; size > 0 && i < n; ++i)
        bands.push_back({Band(rect, vertical, i * size, size), Blend(first, last, i, n - 1)});
    // Pixels the equal bands leave over take the colour of the far end.
    if (int rest = extent % n; rest > 0) bands.push_back({Band(rect, vertical, extent - rest, rest), last});
    return bands;
}

void GradientFillRect(ui::TCanvas& canvas, const TRect& rect, TColor startColor, TColor endColor,
                      TFillDirection direction, unsigned char colors) {
    const ui::TBrush saved = canvas.Brush();
    for (const TGradientBand& band : GradientBands(rect, startColor, endColor, direction, colors)) {
        canvas.Brush() = {band.color, ui::TBrushStyle::Solid};
        canvas.FillRect(band.rect);
    }
    canvas.Brush() = saved;
}

}  // namespace orrisel::controls
