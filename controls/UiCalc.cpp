/*
 * A desk calculator: TCalculatorLogic keeps the display text, a pending operator with its left
 * operand, a memory value and a status (csFirst until typing starts a new number, csValid while
 * one is being typed, csError after a failure). Keys arrive through CalcKey, Operate and the
 * memory and OK/cancel methods. Each change ends in SetText, ShowValue or a Fire of an event.
 * TCalculatorPanel builds speed buttons from position tables and turns clicks and key presses into
 * those calls. TPopupCalculator hosts the small layout in a popup window and moves the value to
 * and from its editor as text.
 */
#include "controls/UiCalc.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <cmath>

#include "controls/StrUtils.h"
#include "controls/UiUtils.h"
#include "platform/os/NumberText.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/QtText.h"

namespace orrisel::controls {

// A key's position in this string is its tag, and button kind k from 11 to 22 sends KeyString[k -
// 1]. Example: kind 13 is '/', kind 20 is '=', kind 22 is 'C'.
const std::string TCalculatorLogic::KeyString = std::string("0123456789_./*-+Q%R=") + ckBackspace + "C";

namespace {

// ASCII only; other bytes pass unchanged.
char UpperKey(char key) { return key >= 'a' && key <= 'z' ? static_cast<char>(key - 'a' + 'A') : key; }

// The locale separator, '.' and ',' all count as the decimal key, whatever the locale is.
bool IsDecimalKey(char key) { return key == os::FormatSettings().DecimalSeparator || key == '.' || key == ','; }

}  // namespace

int TCalculatorLogic::KeyTag(char key) {
    key = UpperKey(key);
    // Keys with more than one spelling are mapped onto the one stored in KeyString first. Example:
    // ',' becomes '.' at position 11, and Enter becomes '=' at position 19.
    if (IsDecimalKey(key)) key = '.';
    else if (key == ckEnter) key = '=';
    else if (key == ckEscape) key = 'C';
    if (key == 0) return -1;
    const size_t at = KeyString.find(key);
    return at == std::string::npos ? -1 : static_cast<int>(at);
}

void TCalculatorLogic::Beep() { DefaultBeep(); }

void TCalculatorLogic::ErrorBeep() {
    if (beepOnError_) Beep();
}

void TCalculatorLogic::SetText(const std::string& text) {
    // Unchanged text fires no TextChanged.
    if (text == text_) return;
    text_ = text;
    TextChanged();
}

void TCalculatorLogic::First() {
    // Runs only on the first key after a result, a start value or a memory action. It resets the
    // display to "0" and marks a number as being typed; later calls do nothing.
    if (status_ != csFirst) return;
    status_ = csValid;
    SetText("0");
}

void TCalculatorLogic::Error() {
    // While in csError, CalcKey swallows every key except 'C', so Clear is the way out.
    status_ = csError;
    SetText("Error");
    ErrorBeep();
    ui::Fire(OnCalcError, Sender());
}

void TCalculatorLogic::ShowValue(double value) {
    // A result beyond the double range is no number to show.
    if (!std::isfinite(value)) return Error();
    // The comparison is also true for -0.0, and assigning 0 replaces it with +0.
    if (value == 0) value = 0;  // no "-0"
    // At most 18 significant digits, fewer when DigitLimit is lower. OnValueShown fires only when
    // the text really changes.
    const std::string text = os::FloatToStrF(value, os::TFloatFormat::ffGeneral, std::min(18, DigitLimit()), 0);
    if (text == text_) return;
    SetText(text);
    ui::Fire(OnValueShown, Sender());
}

double TCalculatorLogic::ShownValue() const {
    // The error text and any unparsable display read as 0.
    if (status_ == csError) return 0;
    double value = 0;
    std::string text = TrimOuterSpaces(text_);
    // A number typed up to its decimal separator reads as the whole part.
    if (!text.empty() && text.back() == os::FormatSettings().DecimalSeparator) text.pop_back();
    return os::TryStrToFloat(text, value) ? value : 0;
}

void TCalculatorLogic::ShowStartValue(double value) {
    // csFirst makes the next digit start a new number; operator '=' keeps the next operator from
    // combining this value with an old operand.
    status_ = csFirst;
    ShowValue(value);
    operator_ = '=';
}

void TCalculatorLogic::Clear() { ShowStartValue(0); }

void TCalculatorLogic::CalcKey(char key) {
    key = UpperKey(key);
    // Zeroing the key keeps it out of every branch below, while OnKey still sees the call.
    if (status_ == csError && key != 'C') key = 0;
    if (OnKey) OnKey(Sender(), key);
    const char dec = os::FormatSettings().DecimalSeparator;
    if (key != 0 && IsDecimalKey(key)) {
        First();
        // A second decimal separator is ignored.
        if (text_.find(dec) == std::string::npos) SetText(text_ + dec);
        return;
    }
    if (key >= '0' && key <= '9') {
        First();
        // A lone "0" is replaced rather than extended. The limit counts one more character when
        // there is a minus sign, so "-123" with a limit of 3 is full at 4 characters and beeps.
        const std::string text = text_ == "0" ? std::string() : text_;
        const int limit = DigitLimit() + (text.find('-') != std::string::npos ? 1 : 0);
        if (text.find('E') == std::string::npos && static_cast<int>(text.size()) < limit) SetText(text + key);
        else ErrorBeep();
        return;
    }
    switch (key) {
        case 'Q':
        case 'R': {
            // Sets csFirst before computing so the next digit starts a fresh number. A negative
            // root or a zero reciprocal ends in Error.
            if (status_ == csError) return;
            status_ = csFirst;
            const double value = ShownValue();
            if (key == 'Q') return value < 0 ? Error() : ShowValue(std::sqrt(value));
            return value == 0 ? Error() : ShowValue(1 / value);
        }
        case '_': return ShowValue(-ShownValue());
        case ckBackspace:
            First();
            // Deleting the last digit, or the digit after a lone minus, leaves "0" instead of an
            // empty or "-" display.
            if (text_.size() == 1 || (text_.size() == 2 && text_[0] == '-')) return SetText("0");
            return SetText(text_.substr(0, text_.size() - 1));
        case 'C':
        case ckEscape: return Clear();
        case ckCopy: return CopyToClipboard();
        case ckPaste: return PasteFromClipboard();
        case '+': case '-': case '*': case '/': case '=': case '%': case ckEnter: return Operate(key);
        default: return;
    }
}

void TCalculatorLogic::Operate(char key) {
    // The pending operator is applied only when a number was typed since the last operator, so two
    // operators in a row just replace it.
    if (status_ == csValid) {
        status_ = csFirst;
        double r = ShownValue();
        if (key == '%') {
            // Percent takes r as a share of the operand for + and -, and as a fraction for * and
            // /. Example: 200 + 10 % gives r = 200 * 10 / 100 = 20, so 220 is shown; 200 * 10 %
            // gives 200 * 0.1 = 20.
            if (operator_ == '+' || operator_ == '-') r = operand_ * r / 100;
            else if (operator_ == '*' || operator_ == '/') r = r / 100;
        }
        switch (operator_) {
            case '+': ShowValue(operand_ + r); break;
            case '-': ShowValue(operand_ - r); break;
            case '*': ShowValue(operand_ * r); break;
            case '/':
                // Division by zero returns before operator_ or operand_ change.
                if (r == 0) return Error();
                ShowValue(operand_ / r);
                break;
            default: break;
        }
        if (status_ == csError) return;
    }
    // The shown result becomes the left operand of the next operator. OnResult fires only for the
    // keys that end a calculation.
    operator_ = key == ckEnter ? '=' : key;
    operand_ = ShownValue();
    if (key == ckEnter || key == '%' || key == '=') ui::Fire(OnResult, Sender());
}

void TCalculatorLogic::MemoryAdd() {
    if (status_ == csError) return;
    // csFirst makes the next digit start a new number instead of extending the stored one.
    status_ = csFirst;
    memory_ += ShownValue();
    MemoryChanged();
}

void TCalculatorLogic::MemoryStore() {
    if (status_ == csError) return;
    status_ = csFirst;
    memory_ = ShownValue();
    MemoryChanged();
}

void TCalculatorLogic::MemoryRecall() {
    if (status_ == csError) return;
    // First turns csFirst into csValid, so the recalled value counts as typed and the next
    // operator combines it with the pending operand.
    status_ = csFirst;
    First();
    ShowValue(memory_);
}

void TCalculatorLogic::MemoryClear() {
    memory_ = 0;
    MemoryChanged();
}

void TCalculatorLogic::OkKey() {
    if (status_ == csError) return ErrorBeep();
    // Re-showing normalises the display, for example "12." to "12", before OnOkKey fires; in error
    // only the beep happens.
    ShowValue(ShownValue());
    ui::Fire(OnOkKey, Sender());
}

void TCalculatorLogic::CancelKey() { ui::Fire(OnCancelKey, Sender()); }

bool TCalculatorLogic::ReadNumber(const std::string& text, double& value) {
    // Thousand separators and outer spaces are removed first. Example: with ',' as thousand
    // separator, " 1,234.5 " reads as 1234.5.
    return os::TryStrToFloat(TrimOuterSpaces(DeleteChars(text, os::FormatSettings().ThousandSeparator)), value);
}

void TCalculatorLogic::PasteText(const std::string& text) {
    double value = 0;
    if (ReadNumber(text, value)) ShowValue(value);
    else SetText("0");
}

ui::TColor TCalcButton::KeyColor(int kind) {
    // Kinds 17-19 (sqrt, %, 1/x) and the memory keys 23-26 are navy, the operators 13-16 and '='
    // purple, backspace and clear maroon, and digits and the rest use button text.
    if ((kind >= 17 && kind <= 19) || (kind >= 23 && kind <= 26)) return ui::clNavy;
    if ((kind >= 13 && kind <= 16) || kind == 20) return ui::clPurple;
    if (kind == 21 || kind == 22) return ui::clMaroon;
    return ui::clBtnText;
}

namespace {

// The bold key font, taken from the application's font.
ui::TFont KeyFont(const QWidget* widget, ui::TColor color) {
    ui::TFont font = ControlFont(widget, color);
    font.SetStyle(ui::fsBold);
    return font;
}

std::string KeyCaption(int kind) {
    static const char* const captions[] = {"\xA1\xBE", "", "/", "*", "-", "+", "sqrt", "%", "1/x", "=", "<-", "C",
                                           "MP", "MS", "MR", "MC"};
    // Kinds 1..10 are the digits '0'..'9'. Kind 12 takes the locale decimal separator instead of
    // the table's empty entry. Kinds outside 1..26, the OK and cancel keys, get no caption.
    if (kind >= 1 && kind <= 10) return std::string(1, static_cast<char>('0' + kind - 1));
    if (kind == 12) return std::string(1, os::FormatSettings().DecimalSeparator);
    if (kind >= 11 && kind <= 26) return captions[kind - 11];
    return {};
}

// The CALCBTNS cell of keys drawn as pictures in the dialog layout.
int PictureCell(int kind) {
    switch (kind) {
        case 28: return 0;
        case 27: return 1;
        case 11: return 2;
        case 14: return 3;
        case 15: return 4;
        case 16: return 5;
        default: return -1;
    }
}

struct KeyPlace {
    int kind, x, y;
};

// Digits 0..9 are kinds 1..10.
constexpr KeyPlace DialogKeys[] = {
    {1, 47, 104}, {2, 47, 80},  {3, 85, 80},   {4, 123, 80}, {5, 47, 56},   {6, 85, 56},   {7, 123, 56},
    {8, 47, 32},  {9, 85, 32},  {10, 123, 32}, {11, 85, 104}, {12, 123, 104}, {13, 161, 32}, {14, 161, 56},
    {15, 161, 80}, {16, 161, 104}, {17, 199, 32}, {18, 199, 56}, {19, 199, 80}, {20, 199, 104}, {21, 145, 6},
    {22, 191, 6}, {23, 5, 104}, {24, 5, 80}, {25, 5, 56}, {26, 5, 32}, {27, 47, 6}, {28, 85, 6},
};
// The popup layout has no sqrt, %, 1/x, memory, OK or cancel keys: only digits, sign, decimal, the
// four operators, '=', backspace and clear.
constexpr KeyPlace PopupKeys[] = {
    {1, 6, 75},  {2, 6, 52},  {3, 29, 52}, {4, 52, 52}, {5, 6, 29},  {6, 29, 29}, {7, 52, 29},
    {8, 6, 6},   {9, 29, 6},  {10, 52, 6}, {11, 52, 75}, {12, 29, 75}, {13, 75, 6}, {14, 75, 29},
    {15, 75, 52}, {16, 75, 75}, {20, 52, 98}, {21, 29, 98}, {22, 6, 98},
};

}  // namespace

TCalcButton::TCalcButton(QWidget* parent, int kind) : TUiSpeedButton(parent), kind_(kind) {
    SetStyle(TButtonStyle::bsNew);
    // The font depends on the parent's, so it is applied again when the parent's font changes (see
    // changeEvent).
    ApplyParentFont();
}

void TCalcButton::ApplyParentFont() { SetFont(KeyFont(parentWidget(), KeyColor(kind_))); }

TCalculatorPanel::TCalculatorPanel(QWidget* parent, TCalcPanelLayout layout) : QWidget(parent), layout_(layout) {
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, ui::ToQColor(ui::clBtnFace));
    setPalette(pal);
    if (layout == TCalcPanelLayout::clDialog) resize(240, 129);
    else resize(98, 124);
    // Only the dialog layout takes keyboard focus; the popup layout never does.
    setFocusPolicy(layout == TCalcPanelLayout::clDialog ? Qt::StrongFocus : Qt::NoFocus);
    CreateButtons();
}

void TCalculatorPanel::CreateButtons() {
    const bool dialog = layout_ == TCalcPanelLayout::clDialog;
    auto add = [this, dialog](const KeyPlace& place) {
        auto* button = new TCalcButton(this, place.kind);
        // Dialog keys are 36x22 and the popup's 21x21. The dialog's backspace and clear keys, and
        // the popup's '=' key, are 44 wide.
        const bool wide = dialog ? (place.kind == 21 || place.kind == 22) : place.kind == 20;
        const int height = dialog ? 22 : 21;
        button->setGeometry(place.x, place.y, wide ? 44 : (dialog ? 36 : 21), height);
        // Only the dialog layout uses pictures, for OK, cancel, sign and the three operators / *
        // -; every other key gets a text caption.
        const int cell = dialog ? PictureCell(place.kind) : -1;
        if (cell >= 0) {
            ui::TBitmap picture;
            CopyBitmapCell(SharedResourceImage("CALCBTNS"), picture, 6, 1, cell);
            button->SetGlyph(picture.Image());
        } else {
            button->SetCaption(KeyCaption(place.kind));
        }
        button->OnClick = [this, kind = place.kind](QObject*) { KeyClicked(kind); };
        buttons_.push_back(button);
    };
    if (dialog) {
        for (const KeyPlace& place : DialogKeys) add(place);
        memoryPanel_ = new QWidget(this);
        memoryPanel_->setGeometry(6, 7, 34, 20);
        memoryLabel_ = new QLabel(memoryPanel_);
        memoryLabel_->setGeometry(3, 3, 26, 14);
        memoryLabel_->setAlignment(Qt::AlignCenter);
        memoryLabel_->setFrameShape(QFrame::NoFrame);
        // The inset border frames the "M" memory indicator; the label's own border is turned off
        // so it is not framed twice.
        memoryPanel_->setStyleSheet("QWidget { border: 1px inset gray; } QLabel { border: none; }");
    } else {
        for (const KeyPlace& place : PopupKeys) add(place);
    }
}

TCalcButton* TCalculatorPanel::ButtonOfKind(int kind) const {
    for (TCalcButton* button : buttons_)
        if (button->Kind() == kind) return button;
    return nullptr;
}

void TCalculatorPanel::KeyClicked(int kind) {
    // Kind 12 is tested before the 11..22 range so the decimal key sends the locale separator, not
    // KeyString's '.'.
    if (kind >= 1 && kind <= 10) return CalcKey(static_cast<char>('0' + kind - 1));
    if (kind == 12) return CalcKey(os::FormatSettings().DecimalSeparator);
    if (kind >= 11 && kind <= 22) return CalcKey(KeyString[kind - 1]);
    switch (kind) {
        case 23: return MemoryAdd();
        case 24: return MemoryStore();
        case 25: return MemoryRecall();
        case 26: return MemoryClear();
        case 27: return OkKey();
        case 28: return CancelKey();
        default: return;
    }
}

void TCalculatorPanel::PressKeyFor(char key) {
    const int tag = KeyTag(key);
    // A key with a matching button is sent through that button's click, which ends in KeyClicked;
    // keys without a button go straight to CalcKey.
    for (TCalcButton* button : buttons_)
        if (tag >= 0 && button->Tag() == tag) return button->ButtonClick();
    CalcKey(key);
}

std::string TCalculatorPanel::MemoryLabelText() const {
    // Empty in the popup layout, which has no label, and when the text cannot be converted.
    return memoryLabel_ ? ui::TryFromQString(memoryLabel_->text()).value_or("") : std::string();
}

void TCalculatorPanel::TextChanged() {
    if (display_) display_(Text());
    TCalculatorLogic::TextChanged();
}

void TCalculatorPanel::MemoryChanged() {
    // The indicator shows "M" exactly while memory is nonzero.
    if (memoryLabel_) memoryLabel_->setText(Memory() != 0 ? "M" : "");
}

void TCalculatorPanel::CopyToClipboard() { QApplication::clipboard()->setText(ui::ToQString(Text())); }

void TCalculatorPanel::PasteFromClipboard() {
    const QString text = QApplication::clipboard()->text();
    // An empty clipboard is ignored; text that cannot be converted becomes "" and so shows "0".
    if (text.isEmpty()) return;
    PasteText(ui::TryFromQString(text).value_or(""));
}

void TCalculatorPanel::keyPressEvent(QKeyEvent* e) {
    // Copy and paste shortcuts are checked before the typed text so they reach CalcKey as ckCopy
    // and ckPaste.
    if (e->matches(QKeySequence::Copy)) return CalcKey(ckCopy);
    if (e->matches(QKeySequence::Paste)) return CalcKey(ckPaste);
    switch (e->key()) {
        case Qt::Key_Return: case Qt::Key_Enter: return PressKeyFor(ckEnter);
        case Qt::Key_Escape: return PressKeyFor(ckEscape);
        case Qt::Key_Backspace: return PressKeyFor(ckBackspace);
        default: break;
    }
    const std::optional<std::string> typed = ui::TryFromQString(e->text());
    // A single typed character goes to PressKeyFor; anything else goes to QWidget.
    if (typed && typed->size() == 1) return PressKeyFor((*typed)[0]);
    QWidget::keyPressEvent(e);
}

void TCalculatorPanel::changeEvent(QEvent* e) {
    QWidget::changeEvent(e);
    // Keys derive their bold coloured font from this widget's font, so each one is rebuilt after a
    // change.
    if (e->type() == QEvent::FontChange)
        for (TCalcButton* button : buttons_) button->ApplyParentFont();
}

TLocCalculator::TLocCalculator(QWidget* parent) : TCalculatorPanel(parent, TCalcPanelLayout::clPopup) {
    setFocusPolicy(Qt::NoFocus);
}

TPopupCalculator::TPopupCalculator(TCustomComboEdit* editor) : TPopupWindow(editor) {
    resize(104, 127);
    calc_ = new TLocCalculator(this);
    // Inset by 2 pixels on each side for the frame that paintEvent draws.
    calc_->setGeometry(2, 2, width() - 4, height() - 4);
    calc_->SetPrecision(15);
    calc_->OnTextChanged = [this](QObject*) { InvalidateEditor(); };
    // '=', Enter and '%' fire OnResult, so each of them closes the popup with true.
    calc_->OnResult = [this](QObject*) { Editor()->ClosePopup(true); };
}

std::optional<std::string> TPopupCalculator::ReadValue() {
    // An error reads as "0", with a beep when enabled.
    if (calc_->Status() == csError) {
        if (calc_->BeepOnError()) DefaultBeep();
        return os::FloatToStr(0);
    }
    // Re-shows the value first so the display matches the text handed to the editor.
    calc_->ShowValue(calc_->ShownValue());
    return os::FloatToStr(calc_->ShownValue());
}

void TPopupCalculator::WriteValue(const std::optional<std::string>& value) {
    double number = 0;
    // A missing or unreadable value starts the calculator at 0. ShowStartValue makes the first
    // typed digit replace it.
    if (!value || !TCalculatorLogic::ReadNumber(*value, number)) number = 0;
    calc_->ShowStartValue(number);
}

void TPopupCalculator::paintEvent(QPaintEvent*) {
    ui::TCanvas canvas(this);
    canvas.Brush().Color = ui::clBtnFace;
    canvas.FillRect({0, 0, width(), height()});
    ui::TRect r{0, 0, width(), height()};
    // Two 1-pixel frames are drawn in turn with r: first highlight and window frame, then face and
    // shadow.
    ui::Frame3D(canvas, r, ui::clBtnHighlight, ui::clWindowFrame, 1);
    ui::Frame3D(canvas, r, ui::clBtnFace, ui::clBtnShadow, 1);
}

void SetupPopupCalculator(TPopupWindow* popup, int precision, bool beepOnError) {
    auto* calculator = dynamic_cast<TPopupCalculator*>(popup);
    // Popups of any other type are left alone. Precision below 2 is raised to 2.
    if (!calculator) return;
    calculator->Calculator().SetPrecision(std::max(2, precision));
    calculator->Calculator().SetBeepOnError(beepOnError);
}

}  // namespace orrisel::controls
