/*
 * Keeps a label's caption, font, colour, transparency and alignment and passes each on to QLabel.
 * ApplyPalette sets the text colour from the font and the background from color_, so changing
 * either the font or the colour goes through it.
 */
#include "platform/ui/Label.h"

#include "platform/ui/QtText.h"

namespace orrisel::ui {

TLabel::TLabel(QWidget* parent) : QLabel(parent) {
    // Plain text, so a caption is never read as rich text.
    setTextFormat(Qt::PlainText);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    QLabel::setFont(font_.ToQFont());
    ApplyPalette();
}

void TLabel::SetCaption(const std::string& caption) {
    caption_ = caption;
    setText(ToQString(caption));
}

void TLabel::SetFont(const TFont& font) {
    font_ = font;
    QLabel::setFont(font.ToQFont());
    ApplyPalette();
}

void TLabel::SetColor(TColor color) {
    color_ = color;
    ApplyPalette();
}

void TLabel::SetTransparent(bool value) {
    transparent_ = value;
    ApplyPalette();
}

void TLabel::SetAlignment(TAlignment value) {
    alignment_ = value;
    Qt::Alignment horizontal = value == TAlignment::taRightJustify ? Qt::AlignRight
                               : value == TAlignment::taCenter     ? Qt::AlignHCenter
                                                                   : Qt::AlignLeft;
    // Vertical alignment stays at the top for every choice; any value other than right or centre
    // aligns left.
    setAlignment(horizontal | Qt::AlignTop);
}

void TLabel::ApplyPalette() {
    QPalette palette = this->palette();
    palette.setColor(QPalette::WindowText, ToQColor(font_.Color()));
    palette.setColor(QPalette::Window, ToQColor(color_));
    setPalette(palette);
    // A transparent label stops filling its background, so the parent shows through.
    setAutoFillBackground(!transparent_);
    update();
}

}  // namespace orrisel::ui
