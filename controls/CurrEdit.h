#pragma once
// The numeric and currency edits: a combo edit that holds one number. While
// focused it shows the plain digits (grouped in thousands as the user types
// when asked); unfocused it paints the value in its display format. Keys
// that would not leave a valid number are refused. The text rules are plain
// functions tested without a display.
#include <optional>
#include <string>

#include "controls/ToolEdit.h"
#include "platform/os/Exception.h"
#include "platform/os/FormatSettings.h"

namespace orrisel::controls {

// A value outside the allowed range.
class ERangeError : public Exception {
public:
    using Exception::Exception;
};

// Digits, the decimal separator, signs and exponent letters only, at most
// 63 characters, converting as a whole.
bool IsValidFloatText(const std::string& text, double& value);
// Groups the digits before the decimal separator (or 'E') in threes with
// the thousand separator; a leading sign stays in front.
std::string GroupThousands(const std::string& text, bool thousands);
// Blanks trimmed, thousand separators dropped, '.' and ',' read as the
// decimal separator; empty gives "0", a lone "-" gives "-0".
std::string NormalizeNumberText(const std::string& text);
// The value in a display format; the plain text without one.
std::string FormatNumber(double value, const std::string& displayFormat);
// The text of a value while it is edited: "0" with `decimals` optional places.
std::string NumEditText(double value, int decimals, bool zeroEmpty);
// The range rule: equal bounds, or a zero bound under the other, limit only
// one side or nothing. With `raise`, a value that had to move raises
// ERangeError.
double ClampValue(double value, double minValue, double maxValue, int decimals, bool raise);
// Whether an edit text (after the typed key) is a number the edit may hold.
bool NumberTextAcceptable(const std::string& text, int decimals, double minValue, double maxValue);
// ",0." with the currency decimals, the currency string placed by the
// currency format; positive and negative sections.
std::string CurrencyDisplayFormat(const os::TFormatSettings& fs);

class TCustomNumEdit : public TCustomComboEdit {
public:
    explicit TCustomNumEdit(QWidget* parent = nullptr);

    double Value();
    void SetValue(double value);
    // Normalised, parsed, clamped and written back; throws EConvertError
    // for a text that is no number.
    void SetText(const std::string& text);
    double MinValue() const { return minValue_; }
    void SetMinValue(double value);
    double MaxValue() const { return maxValue_; }
    void SetMaxValue(double value);
    int DecimalPlaces() const { return decimals_; }
    void SetDecimalPlaces(int value);
    std::string DisplayFormat() const { return displayFormat_.value_or(DefaultFormat()); }
    void SetDisplayFormat(const std::string& format);
    bool DisplayFormatStored() const { return displayFormat_ && *displayFormat_ != DefaultFormat(); }
    bool ZeroEmpty() const { return zeroEmpty_; }
    void SetZeroEmpty(bool value);
    bool BeepOnError() const { return beepOnError_; }
    void SetBeepOnError(bool value);
    bool CheckOnExit() const { return checkOnExit_; }
    void SetCheckOnExit(bool value) { checkOnExit_ = value; }
    bool FormatOnEditing() const { return formatOnEditing_; }
    void SetFormatOnEditing(bool value);
    ui::TAlignment Alignment() const { return alignment_; }
    void SetAlignment(ui::TAlignment value);
    // Attaches a pop-up calculator to the edit's button.
    void AttachPopupCalculator();

    virtual std::string DefaultFormat() const { return ",0.##"; }
    virtual std::string DisplayText();
    virtual bool AcceptsKey(char key) const;
    void Clear();
    void Reset();

protected:
    virtual void UpdateEditText();
    virtual void ConfigurePopup();
    virtual void ReformatWhileEditing();
    QImage DefaultGlyphBitmap() const override;
    int DefaultImageCount() const override { return 2; }
    void Change() override;
    void Beep() override;

    void keyPressEvent(QKeyEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void changeEvent(QEvent* e) override;
    void Paste() override;

private:
    // The value of the edit text, clamped without an error.
    void ReadValueFromText();
    void Exit();

    ui::TAlignment alignment_ = ui::TAlignment::taRightJustify;
    bool focused_ = false;
    double value_ = 0, minValue_ = 0, maxValue_ = 0;
    int decimals_ = 2;
    bool beepOnError_ = true, checkOnExit_ = false, zeroEmpty_ = true, formatOnEditing_ = false, formatting_ = false;
    std::optional<std::string> displayFormat_;
};

class TCurrencyEdit : public TCustomNumEdit {
public:
    explicit TCurrencyEdit(QWidget* parent = nullptr);
    std::string DefaultFormat() const override { return CurrencyDisplayFormat(os::FormatSettings()); }
};

}  // namespace orrisel::controls
