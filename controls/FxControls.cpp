/*
 * Draws a caption into an off-screen bitmap at a set offset and paints that bitmap onto the
 * widget. Each setter stores its value and calls Redraw, which rebuilds the bitmap and repaints at
 * once when the widget is visible. When ColorChange is on, every Redraw also gives the font the
 * next colour of the cycle.
 */
#include "controls/FxControls.h"

#include <QPaintEvent>
#include <QPainter>
#include <algorithm>

namespace orrisel::controls {

// Red steps by 5 until it passes 255, then green does, then blue, and then all three go back to 0.
// Each channel is shown as (-v) mod 256, so after the first call red is 5 and is shown as 251.
ui::TColor TFxColorCycle::Next() {
    if (r_ <= 255) r_ += 5;
    else if (g_ <= 255) g_ += 5;
    else if (b_ <= 255) b_ += 5;
    else r_ = g_ = b_ = 0;
    auto channel = [](int v) { return ((-v) % 256 + 256) % 256; };
    return channel(r_) | channel(g_) << 8 | channel(b_) << 16;
}

TFxCustomLabel::TFxCustomLabel(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_OpaquePaintEvent); }

void TFxCustomLabel::SetCaption(const std::string& caption) {
    caption_ = caption;
    Redraw();
}

void TFxCustomLabel::SetFont(const ui::TFont& font) {
    font_ = font;
    Redraw();
}

void TFxCustomLabel::SetColor(ui::TColor color) {
    color_ = color;
    Redraw();
}

void TFxCustomLabel::SetOffSetX(int value) {
    offSetX_ = value;
    Redraw();
}

void TFxCustomLabel::SetOffSetY(int value) {
    offSetY_ = value;
    Redraw();
}

void TFxCustomLabel::Redraw() {
    ui::TCanvas& canvas = bitmap_.Canvas();
    canvas.Font() = font_;
    if (colorChange_) canvas.Font().SetColor(cycle_.Next());
    // Room for the caption at the widest letter's width, so it scrolls whole.
    const int width = std::max(canvas.TextWidth("W") * static_cast<int>(caption_.size()), this->width());
    canvas.Release();
    bitmap_.SetSize(width, height());
    canvas.Brush() = {color_, ui::TBrushStyle::Solid};
    canvas.FillRect({0, 0, bitmap_.Width(), bitmap_.Height()});
    canvas.SetTransparentText(true);
    canvas.TextOut(offSetX_, offSetY_, caption_);
    canvas.Release();
    if (isVisible()) repaint();
}

void TFxCustomLabel::paintEvent(QPaintEvent* e) {
    QPainter painter(this);
    // The dirty rect is filled with the back colour first, so any part beyond the bitmap still
    // shows that colour.
    painter.fillRect(e->rect(), ui::ToQColor(color_));
    painter.drawImage(e->rect(), bitmap_.Image(), e->rect());
}

}  // namespace orrisel::controls
