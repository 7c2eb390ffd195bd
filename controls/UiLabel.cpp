/*
 * Paints a caption with an optional drop shadow, alignment, vertical layout and word wrap, and
 * turns a left click released inside the label into OnClick. Setters that change the caption, font
 * or accelerator display go through TextChanged, which re-registers the accelerator, resizes the
 * label under AutoSize and repaints. DrawCaption does the drawing and the measuring: PaintOn and
 * AdjustBounds both call it, with DT_CALCRECT to measure. A slot on the application's focusChanged
 * keeps focused_ in step with the focus control, for the dotted focus frame and for the shortcut
 * that moves focus to that control.
 */
#include "controls/UiLabel.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>

#include "controls/UiAccel.h"
#include "platform/ui/Bitmap.h"

namespace orrisel::controls {

using ui::TCanvas;
using ui::TColor;
using ui::TPoint;
using ui::TRect;

// Any position not listed, spRightTop included, gives the right-and-up offset.
TPoint ShadowOffset(TShadowPosition position, int size) {
    switch (position) {
        case TShadowPosition::spLeftTop: return {-size, -size};
        case TShadowPosition::spLeftBottom: return {-size, size};
        case TShadowPosition::spRightBottom: return {size, size};
        case TShadowPosition::spRightTop: break;
    }
    return {size, -size};
}

// Returns the height of the shadow pass plus the shadow size, and widens rect to cover both
// passes; e.g. rect {0,0,50,15} with a 2-pixel right-bottom shadow becomes {0,0,52,17}.
int DrawShadowText(TCanvas& canvas, const std::string& text, TRect& rect, unsigned flags, int shadowSize,
                   TColor shadowColor, TShadowPosition position) {
    const TPoint offset = ShadowOffset(position, shadowSize);
    TRect shadow = rect.Offset(offset.X, offset.Y);
    const TColor color = canvas.Font().Color();
    canvas.Font().SetColor(shadowColor);
    int height = canvas.DrawText(text, shadow, flags);
    // Adds the shadow size only when it is positive, so a zero or negative size leaves the height
    // as drawn.
    if (shadowSize > 0) height += shadowSize;
    canvas.Font().SetColor(color);
    canvas.DrawText(text, rect, flags);
    rect = {std::min(rect.Left, shadow.Left), std::min(rect.Top, shadow.Top), std::max(rect.Right, shadow.Right),
            std::max(rect.Bottom, shadow.Bottom)};
    return height;
}

TUiCustomLabel::TUiCustomLabel(QWidget* parent) : QWidget(parent) {
    resize(65, 17);
    // focusChanged only reports later moves, so SetFocusControl takes the starting state itself.
    focusWatch_ = connect(qApp, &QApplication::focusChanged, this,
                          [this](QWidget*, QWidget* now) { FocusChanged(now); });
}

// Focus may move while the widget's base part is destroyed.
TUiCustomLabel::~TUiCustomLabel() { disconnect(focusWatch_); }

void TUiCustomLabel::SetCaption(const std::string& caption) {
    // Only a real change re-registers the accelerator, resizes and repaints.
    if (ChangeValue(caption_, caption)) TextChanged();
}

void TUiCustomLabel::SetFont(const ui::TFont& font) { StoreAndSize(font_, font); }

void TUiCustomLabel::SetShowAccelChar(bool value) {
    if (ChangeValue(showAccelChar_, value)) TextChanged();
}

void TUiCustomLabel::SetFocusControl(QWidget* control) {
    if (control == focusControl_) return;
    focusControl_ = control;
    // Reads the current focus here, since no focusChanged comes until the next move.
    focused_ = control && control->hasFocus();
    if (showFocus_) update();
}

void TUiCustomLabel::FocusChanged(QWidget* now) {
    // Only the focus control itself counts; focus on one of its children clears focused_.
    const bool focused = focusControl_ && now == focusControl_;
    if (focused == focused_) return;
    focused_ = focused;
    if (showFocus_) update();
}

void TUiCustomLabel::TextChanged() {
    // With the accelerator display off, an empty caption is passed, so the shortcut comes from no
    // '&' in the caption.
    shortcut_ = UpdateAccelerator(*this, shortcut_, showAccelChar_ ? caption_ : std::string());
    AdjustBounds();
    update();
}

unsigned TUiCustomLabel::AlignmentFlag() const {
    switch (alignment_) {
        case ui::TAlignment::taRightJustify: return ui::DT_RIGHT;
        case ui::TAlignment::taCenter: return ui::DT_CENTER;
        case ui::TAlignment::taLeftJustify: break;
    }
    return ui::DT_LEFT;
}

TRect TUiCustomLabel::TextArea() const {
    // Keeps one pixel clear inside each margin; e.g. a 65-pixel width with zero margins gives
    // {1,0,64,height}.
    return TRect{leftMargin_, 0, width() - rightMargin_, height()}.Inflated(-1, 0);
}

void TUiCustomLabel::DrawCaption(TCanvas& canvas, TRect& rect, unsigned flags) {
    std::string text = LabelText();
    // An empty caption, or a lone "&" under accelerator display, still measures as one line of
    // text.
    if ((flags & ui::DT_CALCRECT) && (text.empty() || (showAccelChar_ && text == "&"))) text += ' ';
    if (!showAccelChar_) flags |= ui::DT_NOPREFIX;
    canvas.Font() = font_;
    canvas.Font().SetColor(TextColor());
    canvas.SetTransparentText(true);
    int size = shadowSize_;
    TColor shadow = shadowColor_;
    TShadowPosition position = shadowPos_;
    if (!isEnabled()) {
        canvas.Font().SetColor(ui::clGrayText);
        shadow = ui::clBtnHighlight;
        // Without a shadow a disabled caption would not look disabled.
        if (size == 0) {
            size = 1;
            position = TShadowPosition::spRightBottom;
        }
    }
    DrawShadowText(canvas, text, rect, flags, size, ui::ColorToRGB(shadow), position);
}

void TUiCustomLabel::PaintOn(TCanvas& canvas) {
    // A disabled label drops a press in progress, so a later release does not fire OnClick.
    if (!isEnabled()) dragging_ = false;
    if (!transparent_) {
        canvas.Brush() = {color_, ui::TBrushStyle::Solid};
        canvas.FillRect({0, 0, width(), height()});
    }
    const unsigned flags = ui::DT_EXPANDTABS | (wordWrap_ ? unsigned(ui::DT_WORDBREAK) : 0u) | AlignmentFlag();
    TRect rect = TextArea();
    if (layout_ != TTextLayout::tlTop) {
        TRect measured = rect;
        DrawCaption(canvas, measured, flags | ui::DT_CALCRECT);
        // Measures first, then shifts the text down; e.g. height 17 and measured bottom 13 give 4
        // for bottom layout and 2 for centre layout.
        const int offset = layout_ == TTextLayout::tlBottom ? height() - measured.Bottom
                                                            : (height() - measured.Bottom) / 2;
        rect = TRect{rect.Left, measured.Top, rect.Right, measured.Bottom}.Offset(0, offset);
    }
    DrawCaption(canvas, rect, flags);
    if (showFocus_ && focused_ && focusControl_) {
        const TRect frame = rect.Inflated(1, 0);
        QPainter& painter = canvas.Painter();
        painter.save();
        // The inverse of the background colour keeps the dotted frame visible on any background.
        painter.setPen(QPen(ui::ToQColor(ui::ColorToRGB(color_) ^ 0xFFFFFF), 1, Qt::DotLine));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(frame.Left, frame.Top, frame.Width() - 1, frame.Height() - 1);
        painter.restore();
    }
}

void TUiCustomLabel::AdjustBounds() {
    if (!autoSize_) return;
    // A 1x1 bitmap gives a canvas to measure on without painting the widget.
    ui::TBitmap screen(1, 1);
    TRect rect = TextArea();
    DrawCaption(screen.Canvas(), rect,
                ui::DT_EXPANDTABS | ui::DT_CALCRECT | (wordWrap_ ? unsigned(ui::DT_WORDBREAK) : 0u));
    // The +1 gives back the pixel that TextArea takes off the right side.
    const int newWidth = rect.Right + rightMargin_ + 1, newHeight = rect.Height();
    int left = x();
    // Right-justified labels keep their right edge; e.g. x 100, width 65 and new width 40 move the
    // left edge to 125.
    if (alignment_ == ui::TAlignment::taRightJustify) left += width() - newWidth;
    setGeometry(left, y(), newWidth, newHeight);
}

void TUiCustomLabel::paintEvent(QPaintEvent*) {
    TCanvas canvas(this);
    PaintOn(canvas);
}

bool TUiCustomLabel::event(QEvent* e) {
    // The accelerator moves focus only to an enabled, visible focus control that accepts focus;
    // any other case goes to QWidget.
    if (e->type() == QEvent::Shortcut && shortcut_ != 0 && isEnabled() && focusControl_ &&
        focusControl_->isEnabled() && focusControl_->isVisible() && focusControl_->focusPolicy() != Qt::NoFocus) {
        focusControl_->setFocus(Qt::ShortcutFocusReason);
        return true;
    }
    return QWidget::event(e);
}

void TUiCustomLabel::changeEvent(QEvent* e) {
    if (e->type() == QEvent::EnabledChange) {
        UpdateMouseInControl(underMouse());
        update();
    }
    QWidget::changeEvent(e);
}

void TUiCustomLabel::showEvent(QShowEvent*) { UpdateMouseInControl(underMouse()); }
void TUiCustomLabel::enterEvent(QEnterEvent*) { MouseEntered(); }
void TUiCustomLabel::leaveEvent(QEvent*) { MouseLeft(); }

void TUiCustomLabel::mousePressEvent(QMouseEvent* e) {
    // A right press only refreshes the mouse-inside state and never starts a click.
    if (e->button() == Qt::RightButton) return UpdateMouseInControl(underMouse());
    if (e->button() == Qt::LeftButton) dragging_ = true;
}

void TUiCustomLabel::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() == Qt::RightButton) return UpdateMouseInControl(underMouse());
    if (e->button() != Qt::LeftButton || !dragging_) return;
    dragging_ = false;
    // OnClick fires only for a left release inside the label after a left press on it.
    const bool inside = rect().contains(e->position().toPoint());
    if (inside) ui::Fire(OnClick, this);
    UpdateMouseInControl(inside);
}

}  // namespace orrisel::controls
