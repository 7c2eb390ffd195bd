/*
 * Holds the numeric edit's text rules as free functions and builds the edit on them. value_ keeps
 * the clamped number: Value re-reads it from the text, and UpdateEditText writes it back in the
 * plain editing form. Keys are checked by building the text they would leave. Leaving the edit
 * validates and re-reads the text, then repaints it in the display format. formatting_ marks text
 * changes the edit makes itself.
 */
#include "controls/CurrEdit.h"

#include <QKeyEvent>
#include <cmath>

#include "controls/StrUtils.h"
#include "controls/UiCalc.h"
#include "controls/UiUtils.h"
#include "platform/os/ConvertError.h"
#include "platform/os/NumberText.h"
#include "platform/ui/QtText.h"

namespace orrisel::controls {

namespace {

const os::TFormatSettings& Settings() { return os::FormatSettings(); }

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Where the integer digits end: the decimal separator, an exponent or the end.
size_t IntegerEnd(const std::string& text) {
    const size_t end = text.find_first_of(std::string(1, Settings().DecimalSeparator) + "Ee");
    return end == std::string::npos ? text.size() : end;
}

}  // namespace

bool IsValidFloatText(const std::string& text, double& value) {
    const char dec = Settings().DecimalSeparator;
    for (char c : text)
        if (c != dec && c != '+' && c != '-' && c != 'E' && c != 'e' && !IsDigit(c)) return false;
    // Every character must be allowed before converting, and longer texts are refused even when
    // they would convert.
    return text.size() <= 63 && os::TryStrToFloat(text, value);
}

std::string GroupThousands(const std::string& text, bool thousands) {
    if (!thousands) return text;
    const size_t start = !text.empty() && (text[0] == '-' || text[0] == '+') ? 1 : 0;
    const size_t end = std::max(start, IntegerEnd(text));
    const std::string digits = text.substr(start, end - start);
    std::string grouped;
    for (size_t i = 0; i < digits.size(); ++i) {
        // A separator goes before each digit that has a multiple of three digits after it:
        // "1234567" becomes "1,234,567" with ',' as separator.
        if (i > 0 && (digits.size() - i) % 3 == 0) grouped += Settings().ThousandSeparator;
        grouped += digits[i];
    }
    return text.substr(0, start) + grouped + text.substr(end);
}

std::string NormalizeNumberText(const std::string& text) {
    const char dec = Settings().DecimalSeparator, ths = Settings().ThousandSeparator;
    std::string result = TrimOuterSpaces(text);
    // When both separators are the same character it is kept, and so read as the decimal
    // separator.
    if (dec != ths) result = DeleteChars(result, ths);
    // Example with ',' decimal and '.' thousands: "1.234,5" loses the dot and stays "1234,5"; with
    // '.' decimal and ',' thousands a comma is deleted, not converted.
    for (char c : {'.', ','})
        if (c != dec && c != ths)
            for (char& ch : result)
                if (ch == c) ch = dec;
    if (result.empty()) return "0";
    if (result == "-") return "-0";
    return result;
}

std::string FormatNumber(double value, const std::string& displayFormat) {
    return displayFormat.empty() ? os::FloatToStr(value) : os::FormatFloat(displayFormat, value);
}

std::string NumEditText(double value, int decimals, bool zeroEmpty) {
    if (value == 0 && zeroEmpty) return {};
    // Two decimals give the format "0.##", so 1.5 shows as "1.5" and 2.0 as "2".
    const std::string format = decimals > 0 ? "0." + std::string(static_cast<size_t>(decimals), '#') : "0";
    return os::FormatFloat(format, value);
}

double ClampValue(double value, double minValue, double maxValue, int decimals, bool raise) {
    double result = value;
    // Example: bounds 0 and 100 move 150 to 100; min 10 with max 0 raises only values under 10;
    // min 0 with max -5 caps at -5; equal bounds leave any value.
    if (maxValue > minValue) result = std::min(std::max(value, minValue), maxValue);
    else if (maxValue < minValue && maxValue == 0) result = std::max(value, minValue);
    else if (maxValue < minValue && minValue == 0) result = std::min(value, maxValue);
    if (raise && result != value) {
        auto text = [decimals](double v) { return os::FloatToStrF(v, os::TFloatFormat::ffFixed, 18, decimals); };
        throw ERangeError("Value must be between " + text(minValue) + " and " + text(maxValue));
    }
    return result;
}

bool NumberTextAcceptable(const std::string& text, int decimals, double minValue, double maxValue) {
    const std::string number = NormalizeNumberText(text);
    // Counts digits after the separator up to any exponent: "1.234" with 2 decimals is refused.
    const size_t dec = number.find(Settings().DecimalSeparator);
    if (dec != std::string::npos) {
        size_t end = number.find_first_of("Ee", dec);
        if (end == std::string::npos) end = number.size();
        if (static_cast<int>(end - dec - 1) > decimals) return false;
    }
    double value = 0;
    if (!IsValidFloatText(number, value)) return false;
    // A minus sign alone reads as -0, which is negative here too.
    return !(minValue >= 0 && maxValue > 0 && std::signbit(value));
}

std::string CurrencyDisplayFormat(const os::TFormatSettings& fs) {
    const std::string number = ",0." + std::string(fs.CurrencyDecimals, '0');
    std::string symbol;
    // Dots and commas in the currency string are quoted so the format reads them as literal text,
    // not as its own separators.
    for (char c : fs.CurrencyString) symbol += c == '.' || c == ',' ? std::string("'") + c + "'" : std::string(1, c);
    std::string f;
    switch (fs.CurrencyFormat) {
        case 0: f = symbol + number; break;
        case 1: f = number + symbol; break;
        case 2: f = symbol + " " + number; break;
        default: f = number + " " + symbol; break;
    }
    // The second section serves negative values, with the minus sign in front.
    return f + ";-" + f;
}

TCustomNumEdit::TCustomNumEdit(QWidget* parent) : TCustomComboEdit(parent) {
    SetGlyphKind(TGlyphKind::gkDefault);
    SetButtonWidth(20);
    UpdateEditText();
}

QImage TCustomNumEdit::DefaultGlyphBitmap() const { return SharedResourceImage("CEDITBMP"); }

void TCustomNumEdit::Beep() {
    if (beepOnError_) TCustomComboEdit::Beep();
}

double TCustomNumEdit::Value() {
    // The text is read on each call, so a value typed but not yet left is returned, clamped.
    ReadValueFromText();
    return value_;
}

void TCustomNumEdit::ReadValueFromText() {
    double value = 0;
    // Text that is no number reads as the minimum rather than raising.
    value_ = IsValidFloatText(NormalizeNumberText(Text()), value)
                 ? ClampValue(value, minValue_, maxValue_, decimals_, false)
                 : minValue_;
}

void TCustomNumEdit::SetValue(double value) {
    value_ = ClampValue(value, minValue_, maxValue_, decimals_, false);
    UpdateEditText();
    update();
}

void TCustomNumEdit::SetText(const std::string& text) { SetValue(os::StrToFloat(NormalizeNumberText(text))); }

void TCustomNumEdit::SetMinValue(double value) {
    if (value == minValue_) return;
    minValue_ = value;
    // Re-clamps the current value against the new bound and rewrites the text.
    SetValue(Value());
}

void TCustomNumEdit::SetMaxValue(double value) {
    if (value == maxValue_) return;
    maxValue_ = value;
    SetValue(Value());
}

void TCustomNumEdit::SetDecimalPlaces(int value) {
    if (value == decimals_ || value < 0) return;
    decimals_ = value;
    UpdateEditText();
    update();
}

void TCustomNumEdit::SetDisplayFormat(const std::string& format) {
    if (format == DisplayFormat()) return;
    displayFormat_ = format;
    update();
    UpdateEditText();
}

void TCustomNumEdit::SetZeroEmpty(bool value) {
    if (value == zeroEmpty_) return;
    zeroEmpty_ = value;
    UpdateEditText();
}

void TCustomNumEdit::SetBeepOnError(bool value) {
    if (value == beepOnError_) return;
    beepOnError_ = value;
    ConfigurePopup();
}

void TCustomNumEdit::SetAlignment(ui::TAlignment value) {
    if (value == alignment_) return;
    alignment_ = value;
    // The edit text takes the alignment only while formatting on editing; otherwise it stays
    // left-justified and only the painted display text follows it.
    if (formatOnEditing_) SetTextAlignment(value);
    update();
}

void TCustomNumEdit::SetFormatOnEditing(bool value) {
    if (value == formatOnEditing_) return;
    formatOnEditing_ = value;
    SetTextAlignment(value ? alignment_ : ui::TAlignment::taLeftJustify);
    // Unfocused, nothing more is needed; focused, the text is regrouped now, or rewritten
    // ungrouped from the value.
    if (!focused_) return;
    if (value) return ReformatWhileEditing();
    ReadValueFromText();
    UpdateEditText();
}

void TCustomNumEdit::AttachPopupCalculator() {
    if (dynamic_cast<TPopupCalculator*>(Popup())) return;
    SetPopup(new TPopupCalculator(this));
    ConfigurePopup();
    if (ButtonWidth() < 2) SetButtonWidth(20);
}

void TCustomNumEdit::ConfigurePopup() { SetupPopupCalculator(Popup(), 15, beepOnError_); }

std::string TCustomNumEdit::DisplayText() { return FormatNumber(Value(), DisplayFormat()); }

void TCustomNumEdit::UpdateEditText() { WriteEditText(NumEditText(value_, decimals_, zeroEmpty_)); }

void TCustomNumEdit::Clear() { WriteEditText(""); }

void TCustomNumEdit::Reset() {
    UpdateEditText();
    if (DirectInput()) selectAll();
}

bool TCustomNumEdit::AcceptsKey(char key) const {
    QString text = this->text();
    // The key replaces the selection, or is inserted at the cursor when nothing is selected.
    const int start = hasSelectedText() ? selectionStart() : cursorPosition();
    text.replace(start, static_cast<int>(selectedText().length()), ui::ToQString(std::string(1, key)));
    const std::optional<std::string> typed = ui::TryFromQString(text);
    return typed && NumberTextAcceptable(*typed, decimals_, minValue_, maxValue_);
}

void TCustomNumEdit::ReformatWhileEditing() {
    const std::string text = Text();
    if (text.empty() || text == "-") return;
    // Thousands are grouped only when the display format contains ','.
    const std::string grouped =
        GroupThousands(NormalizeNumberText(text), DisplayFormat().find(',') != std::string::npos);
    // Keeps the cursor's distance from the end, which inserted separators before it do not change,
    // and restores it after the rewrite.
    const int fromEnd = static_cast<int>(this->text().length()) - cursorPosition();
    // Makes the Change this rewrite triggers return at once instead of reformatting again.
    formatting_ = true;
    WriteEditText(grouped);
    formatting_ = false;
    if (hasFocus()) setCursorPosition(std::max(0, static_cast<int>(this->text().length()) - fromEnd));
}

void TCustomNumEdit::Change() {
    if (formatting_) return;
    if (formatOnEditing_ && focused_) ReformatWhileEditing();
    TCustomComboEdit::Change();
}

namespace {

// The keys a pop-up calculator takes while it is open.
bool IsCalculatorKey(char key) {
    // Upper-casing lets 'c', 'q' and 'r' reach the calculator like 'C', 'Q' and 'R'.
    const char upper = key >= 'a' && key <= 'z' ? static_cast<char>(key - 'a' + 'A') : key;
    // The thousand separator is never sent to the calculator, even when it is '.' or ','.
    if (upper == 0 || upper == Settings().ThousandSeparator) return false;
    return IsDigit(upper) || upper == Settings().DecimalSeparator ||
           std::string(".,+-*/_=CQR%").find(upper) != std::string::npos || upper == ckBackspace || upper == ckEnter;
}

char KeyOf(const QKeyEvent* e) {
    switch (e->key()) {
        case Qt::Key_Return: case Qt::Key_Enter: return ckEnter;
        case Qt::Key_Backspace: return ckBackspace;
        case Qt::Key_Escape: return ckEscape;
        default: break;
    }
    // Shortcut chords yield 0, so they fall through to the base edit.
    if (e->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) return 0;
    const std::optional<std::string> typed = ui::TryFromQString(e->text());
    return typed && typed->size() == 1 ? (*typed)[0] : 0;
}

}  // namespace

void TCustomNumEdit::keyPressEvent(QKeyEvent* e) {
    if (ShortCutOfKey(e->key(), e->modifiers()) == ClickKey()) return TCustomComboEdit::keyPressEvent(e);
    char key = KeyOf(e);
    if (PopupVisible() && IsCalculatorKey(key)) {
        if (auto* calculator = dynamic_cast<TPopupCalculator*>(Popup())) {
            calculator->KeyPress(key);
            return e->accept();
        }
    }
    // A typed '.' or ',' becomes the decimal separator unless it is the thousand separator.
    if ((key == '.' || key == ',') && key != Settings().ThousandSeparator) key = Settings().DecimalSeparator;
    // Escape with no popup open restores the text from the stored value before the base class sees
    // the key.
    if (key == ckEscape && !PopupVisible()) Reset();
    if (key == ckEnter || key == ckEscape) return TCustomComboEdit::keyPressEvent(e);
    // Bytes below 32, including 0, are not treated as typed characters.
    const bool printable = static_cast<unsigned char>(key) >= 32;
    // Characters beyond one byte are never part of a number.
    const bool otherText = key == 0 && !e->text().isEmpty() && e->text()[0].isPrint() &&
                           !(e->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
    // Refused keys and characters wider than one byte beep and are consumed.
    if (otherText || (printable && !AcceptsKey(key))) {
        Beep();
        return e->accept();
    }
    if (printable) {
        if (!isReadOnly()) insert(ui::ToQString(std::string(1, key)));
        return e->accept();
    }
    TCustomComboEdit::keyPressEvent(e);
}

void TCustomNumEdit::Paste() {
    const std::string old = Text();
    TCustomComboEdit::Paste();
    double value = 0;
    // Pasted text stays only when it makes a valid number; otherwise the old text returns,
    // selected, with a beep.
    if (IsValidFloatText(NormalizeNumberText(Text()), value)) return ReadValueFromText();
    WriteEditText(old);
    selectAll();
    setFocus(Qt::OtherFocusReason);
    Beep();
}

void TCustomNumEdit::focusInEvent(QFocusEvent* e) {
    // Guards against repeated focus-in, since a focus loss to another window or a popup does not
    // clear focused_.
    if (!focused_) {
        focused_ = true;
        update();
        // The editing text replaces the display text without counting as a user change.
        formatting_ = true;
        UpdateEditText();
        formatting_ = false;
        if (formatOnEditing_) ReformatWhileEditing();
    }
    TCustomComboEdit::focusInEvent(e);
}

void TCustomNumEdit::focusOutEvent(QFocusEvent* e) {
    TCustomComboEdit::focusOutEvent(e);
    // Another window or a menu taking the activation is no exit.
    if (e->reason() == Qt::ActiveWindowFocusReason || e->reason() == Qt::PopupFocusReason) return;
    Exit();
}

void TCustomNumEdit::Exit() {
    try {
        // With CheckOnExit, an out-of-range text raises ERangeError and a non-number raises from
        // StrToFloat. Either error selects the text, keeps focus and is rethrown, so focused_
        // stays set.
        if (checkOnExit_) ClampValue(os::StrToFloat(NormalizeNumberText(Text())), minValue_, maxValue_, decimals_, true);
        ReadValueFromText();
    } catch (...) {
        selectAll();
        setFocus(Qt::OtherFocusReason);
        throw;
    }
    // Only an exit without an error leaves editing mode and rewrites the text from the value.
    focused_ = false;
    UpdateEditText();
    setCursorPosition(0);
    update();
}

void TCustomNumEdit::paintEvent(QPaintEvent* e) {
    // Focused with no popup, the line edit paints itself; otherwise the display text, or the open
    // popup's own text, is drawn.
    const bool standard = focused_ && !PopupVisible();
    if (standard) return TCustomComboEdit::paintEvent(e);
    const std::string text = PopupVisible() && Popup() ? Popup()->DisplayText() : DisplayText();
    ui::TCanvas canvas(this);
    PaintComboEditText(*this, text, alignment_, false, canvas);
}

void TCustomNumEdit::changeEvent(QEvent* e) {
    TCustomComboEdit::changeEvent(e);
    if (e->type() == QEvent::EnabledChange || e->type() == QEvent::FontChange) update();
}

TCurrencyEdit::TCurrencyEdit(QWidget* parent) : TCustomNumEdit(parent) {
    SetButtonWidth(0);
    UpdateEditText();
}

}  // namespace orrisel::controls
