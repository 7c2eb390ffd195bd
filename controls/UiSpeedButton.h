#pragma once
// The tool and command button of every window: a glyph strip with derived
// state pictures, a caption, flat and see-through drawing, groups of buttons
// of which one stays down, a drop-down menu on press and auto-repeat while
// held. TUiSpeedButtonLogic holds the states and their rules; TUiSpeedButton
// paints them and turns Qt input and its repeat timer into the logic's steps.
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "controls/ChangeValue.h"
#include "controls/UiButtonGlyph.h"
#include "controls/UiMouseHover.h"
#include "platform/ui/Bitmap.h"
#include "platform/ui/Events.h"
#include "platform/ui/Font.h"
#include "platform/ui/PopupMenu.h"

namespace orrisel::controls {

enum class TButtonStyle { bsAutoDetect, bsWin31, bsNew };
enum class TUiDropDownMenuPos { dmpBottom, dmpRight };
enum class TMouseButton { mbLeft, mbRight, mbMiddle };
using TModalResult = int;

// One 3-D frame: top-left and bottom-right colours.
using TFramePair = std::pair<ui::TColor, ui::TColor>;
struct TButtonFrames {
    std::vector<TFramePair> frames;
    bool shadowLine = false;  // a shadow line along the left and top inside
};
TButtonFrames SpeedButtonFrames(bool down, bool newStyle, bool flat);
// Draws the frames; returns the face inside them, inset by 1.
ui::TRect DrawSpeedButtonFrame(ui::TCanvas& canvas, const ui::TRect& client, bool down, bool newStyle, bool flat);
// Where a drop-down menu opens, in button coordinates.
ui::TPoint DropDownMenuPoint(TUiDropDownMenuPos position, ui::TPopupAlignment alignment, int width, int height);

class TUiSpeedButtonLogic : public TMouseHover {
public:
    TUiSpeedButtonLogic();
    TUiSpeedButtonLogic(const TUiSpeedButtonLogic&) = delete;
    TUiSpeedButtonLogic& operator=(const TUiSpeedButtonLogic&) = delete;

    TUiButtonGlyph& ButtonGlyph() { return glyph_; }
    const QImage& Glyph() const { return glyph_.Glyph(); }
    void SetGlyph(const QImage& glyph) { glyph_.SetGlyph(glyph); }
    int NumGlyphs() const { return glyph_.NumGlyphs(); }
    void SetNumGlyphs(int value) { glyph_.SetNumGlyphs(value); }
    bool WordWrap() const { return glyph_.WordWrap(); }
    void SetWordWrap(bool value) { glyph_.SetWordWrap(value); }
    ui::TAlignment Alignment() const { return glyph_.Alignment(); }
    void SetAlignment(ui::TAlignment value) { glyph_.SetAlignment(value); }

    const std::string& Caption() const { return caption_; }
    virtual void SetCaption(const std::string& caption);
    bool Enabled() const { return enabled_; }
    void SetEnabled(bool value);
    int GroupIndex() const { return groupIndex_; }
    void SetGroupIndex(int value);
    bool AllowAllUp() const { return allowAllUp_; }
    void SetAllowAllUp(bool value);
    bool Down() const { return down_; }
    void SetDown(bool value);
    bool Flat() const { return flat_; }
    void SetFlat(bool value) { Store(flat_, value); }
    bool Transparent() const { return transparent_; }
    void SetTransparent(bool value) { Store(transparent_, value); }
    bool GrayedInactive() const { return grayedInactive_; }
    void SetGrayedInactive(bool value) { Store(grayedInactive_, value); }
    TButtonLayout Layout() const { return layout_; }
    void SetLayout(TButtonLayout value) { Store(layout_, value); }
    TButtonStyle Style() const { return style_; }
    void SetStyle(TButtonStyle value) { Store(style_, value); }
    int Spacing() const { return spacing_; }
    void SetSpacing(int value) { Store(spacing_, value); }
    int Margin() const { return margin_; }
    // -1 centres; values below -1 are ignored.
    void SetMargin(int value);
    TModalResult ModalResult() const { return modalResult_; }
    void SetModalResult(TModalResult value) { modalResult_ = value; }
    bool MarkDropDown() const { return markDropDown_; }
    void SetMarkDropDown(bool value) { Store(markDropDown_, value); }
    ui::TPopupMenu* DropDownMenu() const { return dropDownMenu_; }
    void SetDropDownMenu(ui::TPopupMenu* menu);
    TUiDropDownMenuPos MenuPosition() const { return menuPosition_; }
    void SetMenuPosition(TUiDropDownMenuPos value) { menuPosition_ = value; }
    bool AllowTimer() const { return allowTimer_; }
    // Off stops and frees the repeat timer.
    void SetAllowTimer(bool value);
    std::uint16_t InitPause() const { return initPause_; }
    void SetInitPause(std::uint16_t ms) { initPause_ = ms; }
    std::uint16_t RepeatInterval() const { return repeatInterval_; }
    void SetRepeatInterval(std::uint16_t ms) { repeatInterval_ = ms; }

    int Width() const { return width_; }
    int Height() const { return height_; }
    TButtonState State() const { return state_; }
    bool Dragging() const { return dragging_; }
    bool MenuTracking() const { return menuTracking_; }
    // The repeat timer as the widget should run it.
    bool RepeatTimerExists() const { return timerExists_; }
    bool RepeatTimerActive() const { return timerActive_; }
    int RepeatTimerInterval() const { return timerInterval_; }

    // The mouse steps, in button coordinates.
    void MouseDown(TMouseButton button, ui::TPoint at = {});
    void MouseMove(ui::TPoint at);
    void MouseUp(TMouseButton button, ui::TPoint at);
    void RepeatTimerTick();
    // Presses the button as a key would.
    void ButtonClick();
    // A button of this group went down or changed its AllowAllUp.
    void GroupNotification(int groupIndex, TUiSpeedButtonLogic* sender);
    virtual void Click();

    // The states a paint uses, after it brings a stale state up to date.
    void SyncPaintState();
    TButtonState DrawingState() const;
    TButtonState GlyphState() const;
    bool DrawsFrame() const;
    bool DrawsCheckered() const;
    bool NewStyle() const { return style_ != TButtonStyle::bsWin31; }
    unsigned AlignmentFlags() const;

    ui::TNotifyEvent OnClick, OnDblClick;
    // Any mouse button released over the button or after a press on it,
    // after the button has handled it (a click has already run).
    std::function<void(QObject* sender, TMouseButton button, ui::TPoint at)> OnMouseUp;

protected:
    virtual void Invalidate() {}
    virtual void Repaint() { Invalidate(); }
    virtual QObject* Sender() { return nullptr; }
    // Tells the other buttons of the parent about this one's group.
    virtual void BroadcastGroup() {}
    virtual bool HasParent() const { return true; }
    virtual bool PointerOver() const { return false; }
    // Shows the drop-down menu at a button point until it closes; then the
    // pointer's position in button coordinates.
    virtual ui::TPoint ShowDropDownMenu(ui::TPoint at) { return at; }
    virtual void SyncRepeatTimer() {}
    virtual void ApplyModalResult() {}
    // The pause a key press keeps the button down, so that it shows.
    virtual void PressPause();
    void SetSize(int width, int height) { width_ = width, height_ = height; }
    void EnabledChanged(bool pointerOver);

    bool HoverEnabled() const override { return enabled_; }
    bool HoverHeld() const override { return dragging_; }
    QObject* HoverSender() override { return Sender(); }
    void HoverChanged(bool entered) override;

private:
    template <typename T>
    void Store(T& field, const T& value) {
        if (ChangeValue(field, value)) Invalidate();
    }
    bool Inside(ui::TPoint at) const;
    void FinishPress(TMouseButton button, ui::TPoint at);
    void SetTimer(bool active, int interval);

    TUiButtonGlyph glyph_;
    std::string caption_;
    int groupIndex_ = 0;
    TButtonStyle style_ = TButtonStyle::bsAutoDetect;
    bool down_ = false, dragging_ = false, flat_ = false, allowAllUp_ = false, enabled_ = true;
    TButtonLayout layout_ = TButtonLayout::blGlyphTop;
    int spacing_ = 1, margin_ = -1;
    TModalResult modalResult_ = 0;
    bool transparent_ = false, markDropDown_ = true;
    QPointer<ui::TPopupMenu> dropDownMenu_;
    TUiDropDownMenuPos menuPosition_ = TUiDropDownMenuPos::dmpBottom;
    bool grayedInactive_ = true, menuTracking_ = false;
    bool allowTimer_ = false, timerExists_ = false, timerActive_ = false;
    int timerInterval_ = 0;
    std::uint16_t initPause_ = 500, repeatInterval_ = 100;
    TButtonState state_ = TButtonState::bsUp;
    int width_ = 25, height_ = 25;
};

class TUiSpeedButton : public QWidget, public TUiSpeedButtonLogic {
public:
    explicit TUiSpeedButton(QWidget* parent = nullptr);
    ~TUiSpeedButton() override;

    void SetCaption(const std::string& caption) override;
    // The widget's own enabled state is the one that counts.
    void SetEnabled(bool value) { setEnabled(value); }
    const ui::TFont& Font() const { return font_; }
    void SetFont(const ui::TFont& font);
    // Paints the button as the screen shows it.
    void PaintTo(ui::TBitmap& bitmap);

protected:
    // Glyph, caption and drop-down mark on the face.
    virtual void PaintGlyph(ui::TCanvas& canvas, const ui::TRect& face, TButtonState state, bool drawMark);

    void Invalidate() override { update(); }
    void Repaint() override { repaint(); }
    QObject* Sender() override { return this; }
    void BroadcastGroup() override;
    bool HasParent() const override { return parentWidget() != nullptr; }
    bool PointerOver() const override { return underMouse(); }
    ui::TPoint ShowDropDownMenu(ui::TPoint at) override;
    void SyncRepeatTimer() override;
    void ApplyModalResult() override;

    bool event(QEvent* e) override;
    void changeEvent(QEvent* e) override;
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void showEvent(QShowEvent*) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;

private:
    ui::TFont font_;
    ui::TBitmap drawing_;
    QTimer repeatTimer_;
    int shortcut_ = 0;
    bool discardPress_ = false;
};

}  // namespace orrisel::controls
