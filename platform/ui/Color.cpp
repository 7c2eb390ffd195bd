/*
 * Converts stored colours between names, hexadecimal text, plain RGB and QColor. One name table
 * serves both directions, so ColorToString and IdentToColor agree on every listed colour. System
 * colours resolve through a fixed 25-entry scheme indexed by the colour's low byte. ToQColor goes
 * through ColorToRGB, so a system colour is drawn with the table's value and not the platform's.
 */
#include "platform/ui/Color.h"

#include <array>
#include <cctype>
#include <cstdio>

namespace orrisel::ui {
namespace {

// The classic desktop scheme, indexed by system colour number.
constexpr std::array<TColor, 25> SystemColors = {
    0xC0C0C0,  // scroll bar
    0x808000,  // desktop
    0x800000,  // active caption
    0x808080,  // inactive caption
    0xC0C0C0,  // menu
    0xFFFFFF,  // window
    0x000000,  // window frame
    0x000000,  // menu text
    0x000000,  // window text
    0xFFFFFF,  // caption text
    0xC0C0C0,  // active border
    0xC0C0C0,  // inactive border
    0x808080,  // application workspace
    0x800000,  // highlight
    0xFFFFFF,  // highlight text
    0xC0C0C0,  // button face
    0x808080,  // button shadow
    0x808080,  // grey text
    0x000000,  // button text
    0xC0C0C0,  // inactive caption text
    0xFFFFFF,  // button highlight
    0x000000,  // 3-D dark shadow
    0xC0C0C0,  // 3-D light
    0x000000,  // tooltip text
    0xE1FFFF,  // tooltip background
};

// Pairs a colour value with the identifier text written and read for it.
struct ColorName {
    TColor color;
    const char* name;
};

// Searched in order by both ColorToString and IdentToColor; clNone and clDefault are listed so
// they keep their names instead of turning into hexadecimal.
constexpr ColorName ColorNames[] = {
    {clBlack, "clBlack"}, {clMaroon, "clMaroon"}, {clGreen, "clGreen"}, {clOlive, "clOlive"},
    {clNavy, "clNavy"}, {clPurple, "clPurple"}, {clTeal, "clTeal"}, {clGray, "clGray"},
    {clSilver, "clSilver"}, {clRed, "clRed"}, {clLime, "clLime"}, {clYellow, "clYellow"},
    {clBlue, "clBlue"}, {clFuchsia, "clFuchsia"}, {clAqua, "clAqua"}, {clWhite, "clWhite"},
    {clNone, "clNone"}, {clDefault, "clDefault"},
    {clScrollBar, "clScrollBar"}, {clBackground, "clBackground"}, {clActiveCaption, "clActiveCaption"},
    {clInactiveCaption, "clInactiveCaption"}, {clMenu, "clMenu"}, {clWindow, "clWindow"},
    {clWindowFrame, "clWindowFrame"}, {clMenuText, "clMenuText"}, {clWindowText, "clWindowText"},
    {clCaptionText, "clCaptionText"}, {clActiveBorder, "clActiveBorder"}, {clInactiveBorder, "clInactiveBorder"},
    {clAppWorkSpace, "clAppWorkSpace"}, {clHighlight, "clHighlight"}, {clHighlightText, "clHighlightText"},
    {clBtnFace, "clBtnFace"}, {clBtnShadow, "clBtnShadow"}, {clGrayText, "clGrayText"},
    {clBtnText, "clBtnText"}, {clInactiveCaptionText, "clInactiveCaptionText"},
    {clBtnHighlight, "clBtnHighlight"}, {cl3DDkShadow, "cl3DDkShadow"}, {cl3DLight, "cl3DLight"},
    {clInfoText, "clInfoText"}, {clInfoBk, "clInfoBk"},
};

// Case-insensitive match over the whole of both strings. The loop stops at the end of either one,
// and the final test needs both to end together, so "clRe" does not match "clRed". Bytes go
// through unsigned char before tolower so that high bytes such as CP949 text stay defined.
bool SameIdent(const std::string& a, const char* b) {
    size_t i = 0;
    for (; i < a.size() && b[i]; ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return i == a.size() && !b[i];
}

}  // namespace

std::string ColorToString(TColor color) {
    for (const ColorName& n : ColorNames)
        if (n.color == color) return n.name;
    char text[16];
    // With no name, e.g. 0x00123456 gives "$00123456"; an unlisted system colour such as
    // SystemColor(30) gives "$8000001E", because the cast keeps all 32 bits.
    std::snprintf(text, sizeof text, "$%.8X", static_cast<unsigned>(color));
    return text;
}

// Leaves color untouched when no name matches.
bool IdentToColor(const std::string& ident, TColor& color) {
    for (const ColorName& n : ColorNames)
        if (SameIdent(ident, n.name)) {
            color = n.color;
            return true;
        }
    return false;
}

TColor ColorToRGB(TColor color) {
    // Non-negative values are plain colours and the mask drops the top byte, so clNone
    // (0x1FFFFFFF) becomes 0xFFFFFF and clDefault becomes 0.
    if (color >= 0) return color & 0xFFFFFF;
    // A negative value has the high bit set and is a system colour; only the low byte is the
    // index. For example clBtnFace 0x8000000F gives index 15 and 0xC0C0C0, and an index of 25 or
    // more gives black.
    unsigned index = static_cast<unsigned>(color) & 0xFFu;
    return index < SystemColors.size() ? SystemColors[index] : clBlack;
}

QColor ToQColor(TColor color) {
    TColor rgb = ColorToRGB(color);
    // Stored order is 0x00BBGGRR, so red is the low byte: clRed 0x0000FF becomes QColor(255, 0,
    // 0).
    return QColor(rgb & 0xFF, (rgb >> 8) & 0xFF, (rgb >> 16) & 0xFF);
}

TColor FromQColor(const QColor& color) {
    // Packs the colour back into 0x00BBGGRR; alpha is dropped and the result is never a system
    // colour.
    return color.red() | (color.green() << 8) | (color.blue() << 16);
}

}  // namespace orrisel::ui
