#pragma once
// A label whose caption is drawn twice, first in a shadow colour shifted
// towards one corner and then in the font colour, so that it looks
// embossed; with vertical layout, word wrap and automatic sizing, text
// margins, a focus rectangle that follows its focus control, and mouse
// enter and leave events.
#include <QPointer>
#include <QWidget>
#include <cstdint>
#include <string>

#include "controls/ChangeValue.h"
#include "controls/UiMouseHover.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Events.h"
#include "platform/ui/Font.h"

namespace orrisel::controls {

enum class TShadowPosition { spLeftTop, spLeftBottom, spRightBottom, spRightTop };
enum class TTextLayout { tlTop, tlCenter, tlBottom };

// How far the shadow moves for a size and corner.
ui::TPoint ShadowOffset(TShadowPosition position, int size);
// Draws the text in the shadow colour in the moved rectangle, then in the
// canvas font's colour in place; `rect` becomes the union of both. Returns
// the shadow's text height plus the shadow size.
int DrawShadowText(ui::TCanvas& canvas, const std::string& text, ui::TRect& rect, unsigned flags, int shadowSize,
                   ui::TColor shadowColor, TShadowPosition position);

class TUiCustomLabel : public QWidget, public TMouseHover {
public:
    explicit TUiCustomLabel(QWidget* parent = nullptr);
    ~TUiCustomLabel() override;

    const std::string& Caption() const { return caption_; }
    void SetCaption(const std::string& caption);
    const ui::TFont& Font() const { return font_; }
    void SetFont(const ui::TFont& font);
    ui::TColor Color() const { return color_; }
    void SetColor(ui::TColor color) { Store(color_, color); }
    ui::TAlignment Alignment() const { return alignment_; }
    void SetAlignment(ui::TAlignment value) { Store(alignment_, value); }
    bool AutoSize() const { return autoSize_; }
    void SetAutoSize(bool value) { StoreAndSize(autoSize_, value); }
    TTextLayout Layout() const { return layout_; }
    void SetLayout(TTextLayout value) { Store(layout_, value); }
    ui::TColor ShadowColor() const { return shadowColor_; }
    void SetShadowColor(ui::TColor value) { Store(shadowColor_, value); }
    std::uint8_t ShadowSize() const { return shadowSize_; }
    void SetShadowSize(std::uint8_t value) { StoreAndSize(shadowSize_, value); }
    TShadowPosition ShadowPos() const { return shadowPos_; }
    void SetShadowPos(TShadowPosition value) { Store(shadowPos_, value); }
    bool WordWrap() const { return wordWrap_; }
    void SetWordWrap(bool value) { StoreAndSize(wordWrap_, value); }
    bool ShowAccelChar() const { return showAccelChar_; }
    void SetShowAccelChar(bool value);
    bool ShowFocus() const { return showFocus_; }
    void SetShowFocus(bool value) { Store(showFocus_, value); }
    bool Transparent() const { return transparent_; }
    void SetTransparent(bool value) { Store(transparent_, value); }
    int LeftMargin() const { return leftMargin_; }
    void SetLeftMargin(int value) { StoreAndSize(leftMargin_, value); }
    int RightMargin() const { return rightMargin_; }
    void SetRightMargin(int value) { StoreAndSize(rightMargin_, value); }
    QWidget* FocusControl() const { return focusControl_; }
    void SetFocusControl(QWidget* control);
    bool Focused() const { return focused_; }

    // Draws the caption in `rect` by the DT_ flags (measures with DT_CALCRECT).
    void DrawCaption(ui::TCanvas& canvas, ui::TRect& rect, unsigned flags);
    // Paints the label as the screen shows it onto a canvas of its size.
    void PaintOn(ui::TCanvas& canvas);
    void AdjustBounds();

    ui::TNotifyEvent OnClick;

protected:
    virtual ui::TColor TextColor() const { return font_.Color(); }
    virtual std::string LabelText() const { return caption_; }

    bool HoverEnabled() const override { return isEnabled(); }
    bool HoverHeld() const override { return dragging_; }
    QObject* HoverSender() override { return this; }

    bool event(QEvent* e) override;
    void changeEvent(QEvent* e) override;
    void paintEvent(QPaintEvent*) override;
    void showEvent(QShowEvent*) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    template <typename T>
    void Store(T& field, const T& value) {
        if (ChangeValue(field, value)) update();
    }
    // For the values the automatic size depends on.
    template <typename T>
    void StoreAndSize(T& field, const T& value) {
        if (!ChangeValue(field, value)) return;
        AdjustBounds();
        update();
    }
    void FocusChanged(QWidget* now);
    // The caption or its accelerator changed.
    void TextChanged();
    ui::TRect TextArea() const;
    unsigned AlignmentFlag() const;

    QPointer<QWidget> focusControl_;
    std::string caption_;
    ui::TFont font_;
    ui::TColor color_ = ui::clBtnFace;
    ui::TAlignment alignment_ = ui::TAlignment::taLeftJustify;
    bool autoSize_ = true;
    TTextLayout layout_ = TTextLayout::tlTop;
    ui::TColor shadowColor_ = ui::clBtnHighlight;
    std::uint8_t shadowSize_ = 1;
    TShadowPosition shadowPos_ = TShadowPosition::spLeftTop;
    bool wordWrap_ = false, showAccelChar_ = true, showFocus_ = false, transparent_ = false;
    bool focused_ = false, dragging_ = false;
    int leftMargin_ = 0, rightMargin_ = 0;
    int shortcut_ = 0;
    QMetaObject::Connection focusWatch_;
};

class TUiLabel : public TUiCustomLabel {
public:
    using TUiCustomLabel::TUiCustomLabel;
};

}  // namespace orrisel::controls
