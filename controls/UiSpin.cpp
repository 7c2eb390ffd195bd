/*
 * Implements a spin edit: a line edit whose numeric text is stepped up or down with a button.
 * TSpinButtonLogic splits a square button along its diagonal into top and bottom halves. It fires
 * a click for the half pressed, then repeats while that half stays held; TUiSpinButton paints it
 * and runs the repeat timer. TUiUpDown is an alternative with two stacked arrows that reports one
 * step per press. TSpinEditLogic parses the text as integer, hex or float, clamps it to the range
 * and writes it back. TUiSpinEdit hosts one of the two buttons, filters keys and clamps the value
 * when focus leaves.
 */
#include "controls/UiSpin.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>
#include <cmath>
#include <limits>

#include "controls/UiUtils.h"
#include "platform/os/Cp949Map.h"
#include "platform/os/NumberText.h"
#include "platform/ui/QtText.h"
#include "platform/ui/Resources.h"

namespace orrisel::controls {

using ui::TCanvas;
using ui::TColor;

namespace {

// Rounds halves to even, held within the 64-bit range.
long long RoundToInt64(double value) {
    // Uses the current rounding mode, normally nearest-even, so 2.5 gives 2 and 3.5 gives 4.
    // Values at or beyond plus or minus 9.2e18 saturate, and NaN gives the minimum.
    double r = std::nearbyint(value);
    if (!(r > -9.2e18)) return std::numeric_limits<long long>::min();
    if (!(r < 9.2e18)) return std::numeric_limits<long long>::max();
    return static_cast<long long>(r);
}

// No range guard; only used for glyph offsets.
int RoundEven(double value) { return static_cast<int>(std::nearbyint(value)); }

// Draws a polyline in one colour; the list must hold at least one point.
void Line(TCanvas& c, TColor color, std::initializer_list<ui::TPoint> points) {
    c.Pen().Color = color;
    auto p = points.begin();
    c.MoveTo(p->X, p->Y);
    for (++p; p != points.end(); ++p) c.LineTo(p->X, p->Y);
}

}  // namespace

TSpinButtonState TSpinButtonLogic::HalfAt(int x, int y, int width, int height) {
    // The diagonal runs from (0,height) to (width,0). On 20x20, point (5,10) has limit 15, so it
    // is in the top half; (15,10) has limit 5, so it is in the bottom half. A zero width makes
    // every y up to height the top half.
    double limit = height - (width > 0 ? double(height) / width : 0.0) * x;
    return y <= limit ? TSpinButtonState::sbTopDown : TSpinButtonState::sbBottomDown;
}

void TSpinButtonLogic::SetDown(TSpinButtonState state) {
    if (down_ == state) return;
    down_ = state;
    Invalidate();
}

void TSpinButtonLogic::FireClick(TSpinButtonState state) {
    ui::Fire(state == TSpinButtonState::sbTopDown ? OnTopClick : OnBottomClick, Sender());
}

void TSpinButtonLogic::MouseDown(int x, int y, int width, int height) {
    // Focus moves to the linked edit before the click, so stepping edits the focused field.
    FocusControl();
    // A second press during a drag does not start a new click.
    if (down_ == TSpinButtonState::sbNotDown) {
        lastDown_ = HalfAt(x, y, width, height);
        dragging_ = true;
        SetDown(lastDown_);
        // One click fires at once, before any repeat.
        FireClick(lastDown_);
        if (!dragging_) SetDown(TSpinButtonState::sbNotDown);  // released while the event ran
        // The first repeat waits FirstRepeat; RepeatTick then switches to NextRepeat.
        interval_ = FirstRepeat;
        StartRepeat(interval_);
    }
    dragging_ = true;
}

void TSpinButtonLogic::MouseMove(int x, int y, int width, int height) {
    if (!dragging_) return;
    TSpinButtonState state = TSpinButtonState::sbNotDown;
    if (x >= 0 && x <= width && y >= 0 && y <= height) {
        TSpinButtonState half = HalfAt(x, y, width, height);
        // The pressed look returns only over the half first pressed; moving to the other half
        // shows nothing down.
        if (half == lastDown_) state = half;
    }
    SetDown(state);
}

void TSpinButtonLogic::MouseUp(int x, int y, int width, int height) {
    if (!dragging_) return;
    dragging_ = false;
    // A release outside leaves lastDown_ as it is; MouseMove has already cleared the drawn state.
    if (x >= 0 && x <= width && y >= 0 && y <= height) {
        lastDown_ = TSpinButtonState::sbNotDown;
        SetDown(TSpinButtonState::sbNotDown);
    }
}

void TSpinButtonLogic::RepeatTick() {
    // Restarts the timer only once, on the first tick, to change the interval.
    if (interval_ != NextRepeat) {
        interval_ = NextRepeat;
        StartRepeat(interval_);
    }
    // Ticks after release or outside the half fire nothing, though the timer keeps running.
    if (down_ == TSpinButtonState::sbNotDown || !dragging_) return;
    try {
        FireClick(down_);
    } catch (...) {
        StopRepeat();
        throw;
    }
}

TUiSpinButton::TUiSpinButton(QWidget* parent) : QWidget(parent) {
    resize(20, 20);
    // Empty images make the setters load the shared default arrows.
    SetUpGlyph({});
    SetDownGlyph({});
}

void TUiSpinButton::SetUpGlyph(const QImage& glyph) {
    upGlyph_ = glyph.isNull() ? SharedResourceImage("UISPINUP") : glyph;
    update();
}

void TUiSpinButton::SetDownGlyph(const QImage& glyph) {
    downGlyph_ = glyph.isNull() ? SharedResourceImage("UISPINDOWN") : glyph;
    update();
}

void TUiSpinButton::DrawState(ui::TBitmap& bitmap, TSpinButtonState state) {
    int w = width(), h = height();
    bitmap.SetSize(w, h);
    TCanvas& c = bitmap.Canvas();
    bool top = state == TSpinButtonState::sbTopDown, bottom = state == TSpinButtonState::sbBottomDown;
    c.Brush().Color = ui::clBtnFace;
    c.FillRect({0, 0, w, h});
    c.Brush().Color = ui::clWindowFrame;
    c.FrameRect({0, 0, w, h});
    // The diagonal splits the halves. Each half's bevel then swaps highlight and shadow when that
    // half is pressed.
    Line(c, ui::clWindowFrame, {{-1, h}, {w, -1}});
    Line(c, top ? ui::clBtnShadow : ui::clBtnHighlight, {{1, h - 4}, {1, 1}, {w - 3, 1}});
    if (!top) Line(c, ui::clBtnShadow, {{1, h - 3}, {w - 2, 0}});
    Line(c, bottom ? ui::clBtnHighlight : ui::clBtnShadow, {{2, h - 2}, {w - 2, h - 2}, {w - 2, 1}});
    Line(c, bottom ? ui::clBtnShadow : ui::clBtnHighlight, {{2, h - 2}, {w - 1, 1}});
    // The up glyph is centred on (w/4,h/4) and the down glyph on (3w/4,3h/4). On 20x20 with 8x8
    // glyphs, up x = 1+1 = 2 (3 when pressed) and down x = 11-1 = 10.
    int o = top ? 2 : 1;
    DrawBitmapTransparent(c, RoundEven(w / 4.0 - upGlyph_.width() / 2.0) + o,
                          RoundEven(h / 4.0 - upGlyph_.height() / 2.0) + o, upGlyph_, ui::clDefault);
    DrawBitmapTransparent(c, RoundEven(3.0 * w / 4 - downGlyph_.width() / 2.0) - 1,
                          RoundEven(3.0 * h / 4 - downGlyph_.height() / 2.0) - 1, downGlyph_, ui::clDefault);
    if (bottom) Line(c, ui::clBtnShadow, {{3, h - 2}, {w - 1, 2}});
    c.Release();
}

void TUiSpinButton::paintEvent(QPaintEvent*) {
    if (!isEnabled()) MouseUp(-1, -1, width(), height());  // a disabled button stops dragging
    ui::TBitmap picture;
    DrawState(picture, DownState());
    QPainter(this).drawImage(0, 0, picture.Image());
}

void TUiSpinButton::StartRepeat(int interval) {
    // The timer is created once and reused; start() restarts it with the new interval.
    if (!repeat_) {
        repeat_ = std::make_unique<QTimer>();
        QObject::connect(repeat_.get(), &QTimer::timeout, this, [this] { RepeatTick(); });
    }
    repeat_->start(interval);
}

void TUiSpinButton::StopRepeat() {
    if (repeat_) repeat_->stop();
}

void TUiSpinButton::FocusControl() {
    QWidget* control = focusControl_;
    // Focus moves only to a tab-focusable, enabled, visible control that does not already have it.
    if (control && (control->focusPolicy() & Qt::TabFocus) && control->isEnabled() && control->isVisible() &&
        !control->hasFocus())
        control->setFocus(Qt::MouseFocusReason);
}

void TUiSpinButton::mousePressEvent(QMouseEvent* e) {
    // Only left presses on an enabled button start a drag.
    if (e->button() != Qt::LeftButton || !isEnabled()) return;
    QPoint p = e->position().toPoint();
    MouseDown(p.x(), p.y(), width(), height());
}

void TUiSpinButton::mouseMoveEvent(QMouseEvent* e) {
    QPoint p = e->position().toPoint();
    MouseMove(p.x(), p.y(), width(), height());
}

void TUiSpinButton::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    QPoint p = e->position().toPoint();
    MouseUp(p.x(), p.y(), width(), height());
}

void TUiSpinButton::changeEvent(QEvent* e) {
    if (e->type() == QEvent::EnabledChange) update();
    QWidget::changeEvent(e);
}

TUiUpDown::TUiUpDown(QWidget* parent) : QWidget(parent) {
    // The up-down never takes focus, so the edit keeps it; OnClick gives focus to the edit
    // instead.
    setFocusPolicy(Qt::NoFocus);
    // Width is the style's scroll bar extent, capped at 15 pixels.
    setFixedWidth(std::min(style()->pixelMetric(QStyle::PM_ScrollBarExtent), 15));
}

void TUiUpDown::ScrollTo(int position) {
    // A step raised while one is running is dropped.
    if (changing_) return;
    changing_ = true;
    position_ = position;
    struct Reset {
        TUiUpDown* self;
        // The position is reset even if OnClick throws.
        ~Reset() {
            self->position_ = 0;
            self->changing_ = false;
        }
    } reset{this};
    // Positive positions step up and negative ones step down. Zero fires nothing.
    if (position != 0 && OnClick) OnClick(position > 0);
}

void TUiUpDown::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QStyleOption option;
    option.initFrom(this);
    // For odd heights the lower arrow gets the extra pixel.
    int half = height() / 2;
    const std::pair<QRect, QStyle::PrimitiveElement> parts[] = {
        {QRect(0, 0, width(), half), QStyle::PE_IndicatorArrowUp},
        {QRect(0, half, width(), height() - half), QStyle::PE_IndicatorArrowDown}};
    for (const auto& [rect, arrow] : parts) {
        option.rect = rect;
        style()->drawPrimitive(QStyle::PE_PanelButtonTool, &option, &painter, this);
        style()->drawPrimitive(arrow, &option, &painter, this);
    }
}

void TUiUpDown::mousePressEvent(QMouseEvent* e) {
    // The upper half steps up and the lower half steps down.
    if (e->button() == Qt::LeftButton) ScrollTo(e->position().y() < height() / 2 ? 1 : -1);
}

double TSpinEditLogic::CheckValue(double value) const {
    // Equal limits mean no limits. With 0..10, 12 gives 10 and -3 gives 0.
    if (minValue_ == maxValue_) return value;
    if (value < minValue_) return minValue_;
    if (value > maxValue_) return maxValue_;
    return value;
}

double TSpinEditLogic::Value() const {
    std::string text = EditText();
    if (valueType_ == TValueType::vtFloat) {
        double v;
        // Unparseable float text reads as minValue_.
        return os::TryStrToFloat(text, v) ? v : minValue_;
    }
    std::int64_t v;
    // Hex text gets a "$" prefix before parsing. Failure gives minValue_ truncated to a whole
    // number.
    bool ok = os::TryStrToInt64(valueType_ == TValueType::vtHex ? "$" + text : text, v);
    return ok ? double(v) : std::trunc(minValue_);
}

void TSpinEditLogic::SetValue(double value) {
    // Text is always written clamped. Integer and hex round half to even, so 2.5 gives "2".
    value = CheckValue(value);
    switch (valueType_) {
        case TValueType::vtFloat: SetEditText(os::FloatToStrF(value, os::TFloatFormat::ffFixed, 15, decimal_)); break;
        case TValueType::vtHex: SetEditText(os::IntToHex(RoundToInt64(value), 1)); break;
        case TValueType::vtInteger: SetEditText(os::IntToStr(RoundToInt64(value))); break;
    }
}

void TSpinEditLogic::SetDecimal(int v) {
    // The old value is read with the old digit count, then rewritten with the new one.
    v = std::clamp(v, 0, 255);
    if (decimal_ == v) return;
    double value = Value();
    decimal_ = v;
    SetValue(value);
}

void TSpinEditLogic::SetValueType(TValueType v) {
    if (valueType_ == v) return;
    // The value is read under the old type: "255" becomes FF, not 0x255.
    double value = Value();
    valueType_ = v;
    if (v != TValueType::vtFloat) {
        // Whole-number types round the increment; an increment that rounds to 0, such as 0.4,
        // becomes 1.
        increment_ = std::nearbyint(increment_);
        if (increment_ == 0) increment_ = 1;
    }
    SetValue(value);
}

bool TSpinEditLogic::IsValidChar(char key) const {
    unsigned char k = static_cast<unsigned char>(key);
    // Control characters pass, except Backspace when the editor is disabled.
    if (k < 32) return editorEnabled_ || key != '\b';
    if (!editorEnabled_) return false;
    // Signs and digits are accepted at any position.
    if (key == '+' || key == '-' || (key >= '0' && key <= '9')) return true;
    std::string text = EditText();
    if (valueType_ == TValueType::vtFloat) {
        // Only one decimal separator and one exponent mark (either case) are allowed.
        if (key == os::FormatSettings().DecimalSeparator) return text.find(key) == std::string::npos;
        if (key == 'E' || key == 'e') return os::AsciiUpperCase(text).find('E') == std::string::npos;
    }
    if (valueType_ == TValueType::vtHex) return (key >= 'A' && key <= 'F') || (key >= 'a' && key <= 'f');
    return false;
}

void TSpinEditLogic::Step(double delta, const ui::TNotifyEvent& after) {
    if (ReadOnly()) return Beep();
    std::string old = EditText();
    // changing_ mutes the OnChange that SetValue's text change would fire. It is cleared even on
    // error, so later edits still report.
    changing_ = true;
    try {
        SetValue(Value() + delta);
    } catch (...) {
        changing_ = false;
        throw;
    }
    changing_ = false;
    // Comparison ignores case, so rewriting "ff" as "FF" is not a change. A real change fires
    // exactly one OnChange and sets Modified.
    if (os::AsciiUpperCase(EditText()) != os::AsciiUpperCase(old)) {
        Modified = true;
        Change();
    }
    // The top or bottom click event fires after every step, even when clamping left the text
    // unchanged.
    ui::Fire(after, Sender());
}

void TSpinEditLogic::UpClick(QObject*) { Step(increment_, OnTopClick); }
void TSpinEditLogic::DownClick(QObject*) { Step(-increment_, OnBottomClick); }

void TSpinEditLogic::Exit() {
    double value = Value();
    // Text is rewritten only when the value is out of range; in-range text keeps its typed form.
    if (CheckValue(value) != value) SetValue(value);
}

bool TSpinEditLogic::KeyPress(char key) {
    // Returns whether the key reaches the edit; rejected keys beep.
    if (IsValidChar(key)) return true;
    Beep();
    return false;
}

bool TSpinEditLogic::KeyDown(bool up) {
    // Returning false lets the edit handle the arrows itself.
    if (!arrowKeys_) return false;
    up ? UpClick(Sender()) : DownClick(Sender());
    return true;
}

void TSpinEditLogic::Beep() { DefaultBeep(); }

void TSpinEditLogic::Change() {
    // Step's own text change is reported once, by Step.
    if (!changing_) ui::Fire(OnChange, Sender());
}

TUiSpinEdit::TUiSpinEdit(QWidget* parent) : QLineEdit(parent) {
    setText("0");
    // Every text change, typed or set, goes through Change, so Step's mute can apply.
    connect(this, &QLineEdit::textChanged, this, [this] { Change(); });
    // Font height plus 5 pixels leaves room for the frame.
    setMinimumHeight(fontMetrics().height() + 4 + 1);
    RecreateButton();
}

std::string TUiSpinEdit::EditText() const {
    // Text CP949 cannot hold is no number.
    return ui::TryFromQString(text()).value_or("?");
}

void TUiSpinEdit::SetEditText(const std::string& text) { setText(ui::ToQString(text)); }

void TUiSpinEdit::SetButtonKind(TSpinButtonKind kind) {
    if (buttonKind_ == kind) return;
    buttonKind_ = kind;
    RecreateButton();
}

void TUiSpinEdit::SetAlignment(ui::TAlignment alignment) {
    alignment_ = alignment;
    setAlignment(QtHorizontalAlignment(alignment));
}

void TUiSpinEdit::RecreateButton() {
    // Both buttons are deleted, so switching kind never leaves the old one behind.
    delete button_;
    delete upDown_;
    button_ = nullptr;
    upDown_ = nullptr;
    if (buttonKind_ == TSpinButtonKind::bkDiagonal) {
        button_ = new TUiSpinButton(this);
        button_->setCursor(Qt::ArrowCursor);
        button_->SetFocusControl(this);
        button_->OnTopClick = [this](QObject* s) { UpClick(s); };
        button_->OnBottomClick = [this](QObject* s) { DownClick(s); };
        button_->show();
    } else {
        upDown_ = new TUiUpDown(this);
        upDown_->setCursor(Qt::ArrowCursor);
        // The up-down cannot take focus, so the edit focuses itself before stepping.
        upDown_->OnClick = [this](bool next) {
            if (focusPolicy() & Qt::TabFocus) setFocus(Qt::MouseFocusReason);
            next ? UpClick(upDown_) : DownClick(upDown_);
        };
        upDown_->show();
    }
    ResizeButton();
}

void TUiSpinEdit::ResizeButton() {
    int w = width(), h = height();
    bool rtl = layoutDirection() == Qt::RightToLeft;
    int buttonWidth;
    if (button_) {
        // Inside the edit's 2-pixel frame when there is one.
        QRect r = hasFrame() ? QRect(rtl ? 1 : w - h + 1, 1, h - 3, h - 3) : QRect(rtl ? 0 : w - h, 0, h, h);
        if (rtl && hasFrame()) r.setWidth(h - 4);
        button_->setGeometry(r);
        buttonWidth = r.width();
    } else {
        int uw = upDown_->width(), inset = hasFrame() ? 1 : 0;
        // The up-down keeps its own width and is inset 1 pixel inside a frame.
        upDown_->setGeometry(rtl ? inset : w - uw - inset, inset, uw, h - 2 * inset);
        buttonWidth = uw;
    }
    // Text margins keep typed text from running under the button, on whichever side it sits.
    if (rtl) setTextMargins(buttonWidth + 1, 0, 1, 0);
    else setTextMargins(0, 0, buttonWidth + 2, 0);
}

void TUiSpinEdit::keyPressEvent(QKeyEvent* e) {
    int key = e->key();
    // Arrow keys step only when KeyDown accepts them; otherwise the edit moves the cursor.
    if ((key == Qt::Key_Up || key == Qt::Key_Down) && KeyDown(key == Qt::Key_Up)) return e->accept();
    if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape) return e->ignore();  // the form's
    bool editing = EditorEnabled() && !isReadOnly();
    // Paste and cut are swallowed when the text may not be edited.
    if ((e->matches(QKeySequence::Paste) || e->matches(QKeySequence::Cut)) && !editing) return e->accept();
    if (key == Qt::Key_Delete && !EditorEnabled()) return e->accept();
    if (!e->text().isEmpty() && !(e->modifiers() & Qt::ControlModifier)) {
        std::optional<std::string> typed = ui::TryFromQString(e->text());
        // Only the first typed character is checked. A character CP949 cannot hold becomes '\x80',
        // which IsValidChar rejects.
        char first = typed && !typed->empty() ? (*typed)[0] : '\x80';
        if (!KeyPress(first)) return e->accept();
    }
    QLineEdit::keyPressEvent(e);
}

void TUiSpinEdit::focusOutEvent(QFocusEvent* e) {
    QLineEdit::focusOutEvent(e);
    // The base handler runs first, then Exit clamps the value the user typed.
    Exit();
}

void TUiSpinEdit::resizeEvent(QResizeEvent* e) {
    QLineEdit::resizeEvent(e);
    ResizeButton();
}

void TUiSpinEdit::changeEvent(QEvent* e) {
    QLineEdit::changeEvent(e);
    // Minimum height follows the font, and the button is repositioned after a font or direction
    // change.
    if (e->type() == QEvent::FontChange) setMinimumHeight(fontMetrics().height() + 4 + 1);
    if (e->type() == QEvent::FontChange || e->type() == QEvent::LayoutDirectionChange) ResizeButton();
}

}  // namespace orrisel::controls
