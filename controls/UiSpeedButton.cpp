/*
 * Implements a speed button as two layers. TUiSpeedButtonLogic keeps the drawn state, the down
 * flag, the press in progress and the repeat-timer request, and calls virtual hooks for painting,
 * group broadcast, menus and timing. TUiSpeedButton supplies those hooks with Qt calls and feeds
 * Qt mouse, shortcut and enable events into MouseDown, MouseMove, MouseUp and SetEnabled. A paint
 * first runs SyncPaintState, then draws the frames chosen by SpeedButtonFrames, an optional
 * checker pattern and the glyph. Group rules work by broadcast: a button that goes down notifies
 * its siblings, and any sibling in the same group that is down comes up.
 */
#include "controls/UiSpeedButton.h"

#include <QDialog>
#include <QMouseEvent>
#include <QPainter>

#include "controls/UiAccel.h"
#include "controls/UiUtils.h"
#include "platform/os/Ticks.h"
#include "platform/ui/QtText.h"

namespace orrisel::controls {

using ui::TCanvas;
using ui::TColor;
using ui::TPoint;
using ui::TRect;

// Frames are listed outer to inner. Raised non-flat styles get two frames and flat styles one. The
// old down style gets a single dark outline plus the inner shadow line.
TButtonFrames SpeedButtonFrames(bool down, bool newStyle, bool flat) {
    using namespace ui;
    if (!down) {
        if (newStyle) {
            if (flat) return {{{clBtnHighlight, clBtnShadow}}};
            return {{{clBtnHighlight, clWindowFrame}, {clBtnFace, clBtnShadow}}};
        }
        if (flat) return {{{clBtnHighlight, clWindowFrame}}};
        return {{{clWindowFrame, clWindowFrame}, {clBtnHighlight, clBtnShadow}}};
    }
    if (flat) return {{{clWindowFrame, clBtnHighlight}}};
    if (newStyle) return {{{clWindowFrame, clBtnHighlight}, {clBtnShadow, clBtnFace}}};
    return {{{clWindowFrame, clWindowFrame}}, true};
}

// After the frames, the shadow line runs up the left edge and along the top of r. The face
// returned is r inset one more pixel, so the glyph starts past that line.
TRect DrawSpeedButtonFrame(TCanvas& canvas, const TRect& client, bool down, bool newStyle, bool flat) {
    TRect r = client;
    const TButtonFrames plan = SpeedButtonFrames(down, newStyle, flat);
    for (const TFramePair& frame : plan.frames) ui::Frame3D(canvas, r, frame.first, frame.second, 1);
    if (plan.shadowLine) {
        canvas.Pen().Color = ui::clBtnShadow;
        canvas.MoveTo(r.Left, r.Bottom - 1);
        canvas.LineTo(r.Left, r.Top);
        canvas.LineTo(r.Right, r.Top);
    }
    return r.Inflated(-1, -1);
}

// For a 25x25 button: centred gives (12,25). Bottom with left alignment gives (-1,25), otherwise
// (26,25). Right position gives (25,-1) for left alignment, otherwise (-1,-1).
TPoint DropDownMenuPoint(TUiDropDownMenuPos position, ui::TPopupAlignment alignment, int width, int height) {
    if (alignment == ui::TPopupAlignment::paCenter) return {width / 2, height};
    const bool left = alignment == ui::TPopupAlignment::paLeft;
    if (position == TUiDropDownMenuPos::dmpBottom) return {left ? -1 : width + 1, height};
    return {left ? width : -1, -1};
}

TUiSpeedButtonLogic::TUiSpeedButtonLogic() {
    // Any glyph change only schedules a repaint.
    glyph_.OnChange = [this] { Invalidate(); };
}

void TUiSpeedButtonLogic::SetCaption(const std::string& caption) { Store(caption_, caption); }

void TUiSpeedButtonLogic::SetEnabled(bool value) {
    if (value == enabled_) return;
    enabled_ = value;
    // Hover is re-evaluated with the real pointer, because a disabled button does not track it.
    EnabledChanged(PointerOver());
}

// The state is synced before the glyph index is chosen, so a re-enabled button no longer reads as
// disabled.
void TUiSpeedButtonLogic::EnabledChanged(bool pointerOver) {
    SyncPaintState();
    glyph_.StateImageIndex(enabled_ ? (flat_ ? TButtonState::bsInactive : TButtonState::bsUp)
                                    : TButtonState::bsDisabled);
    UpdateMouseInControl(pointerOver);
    Repaint();
}

void TUiSpeedButtonLogic::SetMargin(int value) {
    // Values below -1 are dropped without an invalidate.
    if (value >= -1) Store(margin_, value);
}

void TUiSpeedButtonLogic::SetGroupIndex(int value) {
    if (value == groupIndex_) return;
    groupIndex_ = value;
    // Siblings copy allowAllUp_ in GroupNotification, so a change spreads to the whole group.
    BroadcastGroup();
}

void TUiSpeedButtonLogic::SetAllowAllUp(bool value) {
    if (value == allowAllUp_) return;
    allowAllUp_ = value;
    BroadcastGroup();
}

// An ungrouped button can never stay down. In a group without AllowAllUp, a down button ignores
// SetDown(false) and comes up only when a sibling goes down.
void TUiSpeedButtonLogic::SetDown(bool value) {
    if (groupIndex_ == 0) value = false;
    if (value == down_ || (down_ && !allowAllUp_)) return;
    down_ = value;
    if (value) {
        if (state_ == TButtonState::bsUp) Invalidate();
        state_ = TButtonState::bsExclusive;
    } else {
        state_ = TButtonState::bsUp;
    }
    Repaint();
    // Only going down is broadcast, so the down sibling in the group is raised.
    if (value) BroadcastGroup();
    Invalidate();
}

// down_ is cleared directly here, bypassing SetDown's AllowAllUp guard; that is how the one-down
// rule is kept.
void TUiSpeedButtonLogic::GroupNotification(int groupIndex, TUiSpeedButtonLogic* sender) {
    if (sender == this || groupIndex != groupIndex_ || !HasParent()) return;
    if (sender->down_ && down_) {
        down_ = false;
        state_ = TButtonState::bsUp;
        Repaint();
    }
    allowAllUp_ = sender->allowAllUp_;
}

void TUiSpeedButtonLogic::SetDropDownMenu(ui::TPopupMenu* menu) {
    if (menu == dropDownMenu_) return;
    dropDownMenu_ = menu;
    if (markDropDown_) Invalidate();
}

void TUiSpeedButtonLogic::SetAllowTimer(bool value) {
    allowTimer_ = value;
    // Turning the timer off also asks the widget to stop it. Turning it on starts nothing until
    // the next press.
    if (!value && timerExists_) {
        timerExists_ = timerActive_ = false;
        SyncRepeatTimer();
    }
}

// Records the timer the widget should run; SyncRepeatTimer then applies it.
void TUiSpeedButtonLogic::SetTimer(bool active, int interval) {
    timerExists_ = true;
    timerActive_ = active;
    timerInterval_ = interval;
    SyncRepeatTimer();
}

bool TUiSpeedButtonLogic::Inside(TPoint at) const {
    // Coordinates are in the button's own space, with width_ and height_ as kept by SetSize.
    return at.X >= 0 && at.X < width_ && at.Y >= 0 && at.Y <= height_;
}

void TUiSpeedButtonLogic::MouseDown(TMouseButton button, TPoint) {
    // A press that comes while a menu is open is ignored, so a menu cannot be reopened from inside
    // itself.
    if (button != TMouseButton::mbLeft || !enabled_ || menuTracking_) return;
    // A press can arrive before any enter event, so hover is set here.
    if (!MouseInControl()) {
        SetMouseInControl(true);
        Repaint();
    }
    if (!down_) {
        state_ = TButtonState::bsDown;
        Repaint();
    }
    dragging_ = true;
    {
        // The destructor clears menuTracking_ even if the menu or a handler throws. While the flag
        // is set, FinishPress does not call Click.
        struct Tracking {
            bool& flag;
            ~Tracking() { flag = false; }
        } tracking{menuTracking_ = true};
        ui::TPopupMenu* menu = dropDownMenu_;
        if (menu && menu->AutoPopup()) {
            menu->SetPopupComponent(Sender());
            // ShowDropDownMenu returns only after the menu closes. FinishPress then ends the press
            // at the pointer's current position, so the button comes back up.
            TPoint pointer = ShowDropDownMenu(DropDownMenuPoint(menuPosition_, menu->Alignment(), width_, height_));
            FinishPress(TMouseButton::mbLeft, pointer);
        }
    }
    // The first repeat comes after initPause_ (500 ms by default). RepeatTimerTick then switches
    // to repeatInterval_.
    if (allowTimer_) SetTimer(true, initPause_);
}

void TUiSpeedButtonLogic::MouseMove(TPoint at) {
    if (!dragging_) return;
    // A down button stays drawn exclusive while dragged. Others show pressed only while the
    // pointer is inside.
    TButtonState next = down_ ? TButtonState::bsExclusive : Inside(at) ? TButtonState::bsDown : TButtonState::bsUp;
    if (next == state_) return;
    state_ = next;
    Repaint();
}

void TUiSpeedButtonLogic::MouseUp(TMouseButton button, TPoint at) {
    FinishPress(button, at);
    // The timer is only deactivated; timerExists_ stays set and the interval is kept.
    if (timerExists_ && timerActive_) SetTimer(false, timerInterval_);
}

void TUiSpeedButtonLogic::FinishPress(TMouseButton button, TPoint at) {
    // Clearing dragging_ makes a second call for the same press do nothing.
    if (!dragging_ || button != TMouseButton::mbLeft) return;
    dragging_ = false;
    const bool inside = Inside(at);
    if (groupIndex_ == 0) {
        // Hover is re-evaluated below, so that leaving fires its event once.
        state_ = TButtonState::bsUp;
        if (inside) Repaint();
        else Invalidate();
    } else if (inside) {
        // In a group without AllowAllUp, a down button stays down here because SetDown ignores
        // raising it.
        SetDown(!down_);
        if (down_) Repaint();
    } else {
        if (down_) state_ = TButtonState::bsExclusive;
        Repaint();
    }
    // Click fires only for a release over the button; releasing outside cancels.
    if (inside && !menuTracking_) Click();
    UpdateMouseInControl(inside);
}

void TUiSpeedButtonLogic::RepeatTimerTick() {
    // Re-arming first moves from the initial pause to the repeat interval on the first tick.
    SetTimer(timerActive_, repeatInterval_);
    // Ticks while the pointer is outside, or after release, click nothing.
    if (state_ != TButtonState::bsDown || !dragging_) return;
    try {
        Click();
    } catch (...) {
        SetTimer(false, timerInterval_);
        throw;
    }
}

void TUiSpeedButtonLogic::PressPause() {
    // Waits at least 20 ticks of os::GetTickCount and sleeps again if woken early. Repaint is
    // synchronous, so the pressed look is on screen during the wait.
    const std::uint32_t start = os::GetTickCount();
    while (os::TicksSince(start) < 20) os::Sleep(20 - os::TicksSince(start));
}

void TUiSpeedButtonLogic::ButtonClick() {
    // A button with an auto-popup menu does nothing on a key click.
    if (menuTracking_ || !enabled_ || (dropDownMenu_ && dropDownMenu_->AutoPopup())) return;
    if (!down_) {
        state_ = TButtonState::bsDown;
        Repaint();
    }
    PressPause();
    if (groupIndex_ == 0) {
        // An error from the click must not leave the button drawn pressed.
        struct Raise {
            TUiSpeedButtonLogic* button;
            ~Raise() {
                button->state_ = TButtonState::bsUp;
                button->Repaint();
            }
        } raise{this};
        Click();
    } else {
        // state_ is reset first so that SetDown(true) can set Exclusive, and SetDown(false) leaves
        // it up.
        state_ = TButtonState::bsUp;
        SetDown(!down_);
        Click();
    }
}

void TUiSpeedButtonLogic::Click() {
    // A modal dialog is closed with ModalResult before OnClick runs.
    ApplyModalResult();
    ui::Fire(OnClick, Sender());
}

void TUiSpeedButtonLogic::HoverChanged(bool entered) {
    // Only flat buttons change look with hover. Entering repaints at once; leaving only schedules
    // a repaint.
    if (!flat_) return;
    if (entered) Repaint();
    else Invalidate();
}

void TUiSpeedButtonLogic::SyncPaintState() {
    if (!enabled_) {
        state_ = TButtonState::bsDisabled;
        // Disabling also drops a press in progress.
        dragging_ = false;
    } else if (state_ == TButtonState::bsDisabled) {
        // On re-enable, a grouped down button returns to Exclusive and any other to Up.
        state_ = down_ && groupIndex_ != 0 ? TButtonState::bsExclusive : TButtonState::bsUp;
    }
}

TButtonState TUiSpeedButtonLogic::DrawingState() const {
    // A flat button without the pointer over it is drawn inactive.
    return flat_ && !MouseInControl() ? TButtonState::bsInactive : state_;
}

TButtonState TUiSpeedButtonLogic::GlyphState() const {
    // A disabled glyph always uses the disabled picture. With GrayedInactive, a flat idle glyph
    // also uses the inactive one.
    return state_ == TButtonState::bsDisabled || !grayedInactive_ ? state_ : DrawingState();
}

bool TUiSpeedButtonLogic::DrawsFrame() const {
    // A flat down button keeps its frame even without hover.
    return DrawingState() != TButtonState::bsInactive || state_ == TButtonState::bsExclusive;
}

bool TUiSpeedButtonLogic::DrawsCheckered() const {
    // A flat button that is hovered while down shows no checker pattern.
    return state_ == TButtonState::bsExclusive && !transparent_ &&
           (!flat_ || DrawingState() == TButtonState::bsInactive);
}

unsigned TUiSpeedButtonLogic::AlignmentFlags() const {
    switch (Alignment()) {
        case ui::TAlignment::taLeftJustify: return ui::DT_LEFT;
        case ui::TAlignment::taRightJustify: return ui::DT_RIGHT;
        case ui::TAlignment::taCenter: break;
    }
    return ui::DT_CENTER;
}

TUiSpeedButton::TUiSpeedButton(QWidget* parent) : QWidget(parent) {
    // 25x25 matches the logic's default width_ and height_. Every paint fills the whole rectangle,
    // so the widget is opaque.
    resize(25, 25);
    setAttribute(Qt::WA_OpaquePaintEvent);
    // With tracking off, Qt sends move events only while a button is held, which is when MouseMove
    // does anything.
    setMouseTracking(false);
    repeatTimer_.callOnTimeout(this, [this] { RepeatTimerTick(); });
}

TUiSpeedButton::~TUiSpeedButton() = default;

void TUiSpeedButton::SetCaption(const std::string& caption) {
    TUiSpeedButtonLogic::SetCaption(caption);
    // The shortcut id returned is kept; event() acts on shortcuts only while it is nonzero.
    shortcut_ = UpdateAccelerator(*this, shortcut_, caption);
}

void TUiSpeedButton::SetFont(const ui::TFont& font) {
    if (font == font_) return;
    font_ = font;
    update();
}

void TUiSpeedButton::ApplyModalResult() {
    auto* dialog = qobject_cast<QDialog*>(window());
    if (dialog && ModalResult() != 0 && dialog->isModal()) dialog->done(ModalResult());
}

void TUiSpeedButton::BroadcastGroup() {
    if (!parentWidget()) return;
    // Every sibling speed button is told, including this one; GroupNotification skips self.
    // dynamic_cast is needed because the logic is the second base.
    for (QObject* child : parentWidget()->children())
        if (auto* button = dynamic_cast<TUiSpeedButton*>(child)) button->GroupNotification(GroupIndex(), this);
}

TPoint TUiSpeedButton::ShowDropDownMenu(TPoint at) {
    QPoint global = mapToGlobal(QPoint(at.X, at.Y));
    DropDownMenu()->Popup(global.x(), global.y());
    // The press that closed the menu is not a new press of this button.
    discardPress_ = true;
    // A zero-delay single shot clears the flag after the pending input events have been handled.
    QTimer::singleShot(0, this, [this] { discardPress_ = false; });
    QPoint pointer = mapFromGlobal(QCursor::pos());
    return {pointer.x(), pointer.y()};
}

void TUiSpeedButton::SyncRepeatTimer() {
    // The timer is restarted only when it is not already running; an interval change just updates
    // it.
    if (!RepeatTimerExists() || !RepeatTimerActive()) return repeatTimer_.stop();
    repeatTimer_.setInterval(RepeatTimerInterval());
    if (!repeatTimer_.isActive()) repeatTimer_.start();
}

void TUiSpeedButton::PaintGlyph(TCanvas& canvas, const TRect& face, TButtonState state, bool drawMark) {
    ButtonGlyph().Draw(canvas, face, Caption(), Layout(), Margin(), Spacing(), drawMark, state, AlignmentFlags());
}

void TUiSpeedButton::PaintTo(ui::TBitmap& bitmap) {
    // Syncing first keeps a stale state from being painted after an enable change.
    SyncPaintState();
    bitmap.SetSize(width(), height());
    TCanvas& canvas = bitmap.Canvas();
    canvas.Font() = font_;
    canvas.Brush() = {ui::clBtnFace, ui::TBrushStyle::Solid};
    canvas.FillRect({0, 0, width(), height()});
    // A transparent button copies the parent's image over the face colour.
    if (Transparent()) CopyParentImage(this, canvas);
    TRect face{0, 0, width(), height()};
    const bool pressed = State() == TButtonState::bsDown || State() == TButtonState::bsExclusive;
    if (DrawsFrame()) face = DrawSpeedButtonFrame(canvas, face, pressed, NewStyle(), Flat());
    else face = face.Inflated(-2, -2);
    if (DrawsCheckered()) {
        // The checker covers the inner shadow line as well. Pixels with odd x+y use the highlight
        // colour; for example (1,0) is light and (0,0) is face.
        const TRect r = face.Inflated(1, 1);
        const TColor face1 = ui::ColorToRGB(ui::clBtnFace), light = ui::ColorToRGB(ui::clBtnHighlight);
        for (int y = r.Top; y < r.Bottom; ++y)
            for (int x = r.Left; x < r.Right; ++x) canvas.SetPixel(x, y, (x + y) % 2 ? light : face1);
    }
    // A pressed face shifts one pixel right and down so the glyph appears to sink.
    if (pressed) face = face.Offset(1, 1);
    // The drop-down mark is drawn only when a menu is set.
    PaintGlyph(canvas, face, GlyphState(), MarkDropDown() && DropDownMenu());
    canvas.Release();
}

void TUiSpeedButton::paintEvent(QPaintEvent*) {
    // drawing_ is reused across paints and resized to the widget on each one.
    PaintTo(drawing_);
    QPainter(this).drawImage(0, 0, drawing_.Image());
}

// Keeps the logic's size current for Inside and the menu point.
void TUiSpeedButton::resizeEvent(QResizeEvent*) { SetSize(width(), height()); }

bool TUiSpeedButton::event(QEvent* e) {
    if (e->type() == QEvent::Shortcut && shortcut_ != 0) {
        // A disabled button passes the shortcut to Qt. An enabled one clicks with no press
        // animation.
        if (!Enabled()) return QWidget::event(e);
        Click();
        return true;
    }
    return QWidget::event(e);
}

void TUiSpeedButton::changeEvent(QEvent* e) {
    // Qt's enabled state, including changes inherited from a parent, drives the logic's state.
    if (e->type() == QEvent::EnabledChange) TUiSpeedButtonLogic::SetEnabled(isEnabled());
    else if (e->type() == QEvent::FontChange) update();
    QWidget::changeEvent(e);
}

// Refreshes hover in case the pointer was already over the button when it appeared.
void TUiSpeedButton::showEvent(QShowEvent*) { UpdateMouseInControl(PointerOver()); }
void TUiSpeedButton::enterEvent(QEnterEvent*) { MouseEntered(); }
void TUiSpeedButton::leaveEvent(QEvent*) { MouseLeft(); }

namespace {

TMouseButton ButtonOf(const QMouseEvent* e) {
    // Any button other than left or right maps to middle.
    if (e->button() == Qt::RightButton) return TMouseButton::mbRight;
    return e->button() == Qt::LeftButton ? TMouseButton::mbLeft : TMouseButton::mbMiddle;
}

TPoint PointOf(const QMouseEvent* e) { return {e->position().toPoint().x(), e->position().toPoint().y()}; }

}  // namespace

void TUiSpeedButton::mousePressEvent(QMouseEvent* e) {
    // Drops the press that closed this button's own menu.
    if (discardPress_ && rect().contains(e->position().toPoint())) return;
    // Right presses only refresh hover and never press the button.
    if (ButtonOf(e) == TMouseButton::mbRight) return UpdateMouseInControl(PointerOver());
    MouseDown(ButtonOf(e), PointOf(e));
}

void TUiSpeedButton::mouseMoveEvent(QMouseEvent* e) { MouseMove(PointOf(e)); }

void TUiSpeedButton::mouseReleaseEvent(QMouseEvent* e) {
    if (ButtonOf(e) == TMouseButton::mbRight) UpdateMouseInControl(PointerOver());
    else MouseUp(ButtonOf(e), PointOf(e));
    // OnMouseUp fires for every release, after any click has run.
    if (OnMouseUp) OnMouseUp(this, ButtonOf(e), PointOf(e));
}

// The double-click event counts as another press. OnDblClick fires only when the button ends up
// down, as a grouped button can.
void TUiSpeedButton::mouseDoubleClickEvent(QMouseEvent* e) {
    if (MenuTracking()) return;
    mousePressEvent(e);
    if (Down()) ui::Fire(OnDblClick, this);
}

}  // namespace orrisel::controls
