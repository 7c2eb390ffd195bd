#pragma once
// Small routines the effect labels and a few windows share: rectangle sizes,
// the won text of money, centring a window, the yes/no question and the
// banded colour gradient.
#include <string>
#include <vector>

#include "platform/os/Money.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Color.h"
#include "platform/ui/Geometry.h"

class QWidget;

namespace orrisel::controls {

enum class TFillDirection { fdTopToBottom, fdBottomToTop, fdLeftToRight, fdRightToLeft };

inline int WidthOfRect(const ui::TRect& r) { return r.Right - r.Left; }
inline int HeightOfRect(const ui::TRect& r) { return r.Bottom - r.Top; }
int LargerInteger(int a, int b);
int SmallerInteger(int a, int b);

// Whole won after the won sign (byte 0x5C), groups of three digits, a minus
// sign before the won sign, right-aligned in 13 characters (never cut).
std::string CurrencyToWonText(Currency value);

// Moves the form so that it stands centred over the application's main form.
void CenterOnMainForm(QWidget* form);
// The application's Yes/No box with the information icon; the pressed
// button's code (6 = Yes).
int ConfirmYesNo(const std::string& text, const std::string& caption);

// a * b / c rounded half away from zero; -1 when c is 0.
int MulDiv(int a, int b, int c);

struct TGradientBand {
    ui::TRect rect;
    ui::TColor color;  // plain RGB
    friend bool operator==(const TGradientBand&, const TGradientBand&) = default;
};
// The bands GradientFillRect paints, in painting order.
std::vector<TGradientBand> GradientBands(const ui::TRect& rect, ui::TColor startColor, ui::TColor endColor,
                                         TFillDirection direction, unsigned char colors);
void GradientFillRect(ui::TCanvas& canvas, const ui::TRect& rect, ui::TColor startColor, ui::TColor endColor,
                      TFillDirection direction, unsigned char colors);

}  // namespace orrisel::controls
