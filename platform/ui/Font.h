#pragma once
// A font as the controls and the settings file describe it: a CP949 face
// name, a size in points and a colour. The Korean faces that settings and
// layouts name map to the Nanum families.
#include <QFont>
#include <string>

#include "platform/ui/Color.h"

namespace orrisel::ui {

enum TFontStyle : unsigned { fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8 };
using TFontStyles = unsigned;

class TFont {
public:
    TFont() = default;
    TFont(std::string name, int size, TFontStyles style = 0, TColor color = clWindowText)
        : name_(std::move(name)), size_(size), style_(style), color_(color) {}

    const std::string& Name() const { return name_; }
    void SetName(std::string name) { name_ = std::move(name); }
    int Size() const { return size_; }
    void SetSize(int points) { size_ = points; }
    // Character height in pixels at 96 dots per inch, as layouts were made.
    int PixelHeight() const { return (size_ * 96 + 36) / 72; }
    TFontStyles Style() const { return style_; }
    void SetStyle(TFontStyles style) { style_ = style; }
    TColor Color() const { return color_; }
    void SetColor(TColor color) { color_ = color; }

    QFont ToQFont() const;
    friend bool operator==(const TFont&, const TFont&) = default;

private:
    std::string name_ = "\xB1\xBC\xB8\xB2";  // the Korean system face, in CP949
    int size_ = 9;
    TFontStyles style_ = 0;
    TColor color_ = clWindowText;
};

// The Nanum family that stands in for a face name (CP949); unknown names
// are kept.
QString MapFontFamily(const std::string& faceName);

}  // namespace orrisel::ui
