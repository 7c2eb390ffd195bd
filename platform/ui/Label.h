#pragma once
// The plain label of the platform: a CP949 caption as plain text in a TFont,
// over its own colour or, when transparent, over whatever lies beneath.
#include <QLabel>
#include <string>

#include "platform/ui/Canvas.h"
#include "platform/ui/Color.h"
#include "platform/ui/Font.h"

namespace orrisel::ui {

class TLabel : public QLabel {
public:
    explicit TLabel(QWidget* parent = nullptr);

    const std::string& Caption() const { return caption_; }
    void SetCaption(const std::string& caption);
    const TFont& Font() const { return font_; }
    void SetFont(const TFont& font);
    TColor Color() const { return color_; }
    void SetColor(TColor color);
    bool Transparent() const { return transparent_; }
    void SetTransparent(bool value);
    TAlignment Alignment() const { return alignment_; }
    void SetAlignment(TAlignment value);

private:
    void ApplyPalette();

    std::string caption_;
    TFont font_;
    TColor color_ = clBtnFace;
    bool transparent_ = false;
    TAlignment alignment_ = TAlignment::taLeftJustify;
};

}  // namespace orrisel::ui
