#pragma once
// A four-function calculator with memory. TCalculatorLogic holds the
// displayed number as text and works key by key like a pocket calculator;
// TCalculatorPanel lays its keys out as speed buttons; TPopupCalculator is
// the drop-down of a combo edit that holds the pop-up layout.
#include <QWidget>
#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "controls/ToolEdit.h"
#include "controls/UiSpeedButton.h"
#include "platform/ui/Events.h"

class QLabel;

namespace orrisel::controls {

enum TCalcStatus : std::uint8_t { csFirst = 0, csValid = 1, csError = 2 };

// Keys that are no characters: backspace, Enter, Esc, ^C, ^V.
constexpr char ckBackspace = '\b', ckEnter = '\r', ckEscape = 27, ckCopy = 3, ckPaste = 22;

class TCalculatorLogic {
public:
    // The keys in the order of the buttons' tags, backspace and "C" last.
    static const std::string KeyString;
    // The tag of the key that answers a typed key (decimal separators count
    // as '.', Enter as '=', Esc as 'C'); -1 for none.
    static int KeyTag(char key);

    virtual ~TCalculatorLogic() = default;

    const std::string& Text() const { return text_; }
    TCalcStatus Status() const { return status_; }
    char Operator() const { return operator_; }
    double Memory() const { return memory_; }
    int Precision() const { return precision_; }
    void SetPrecision(int value) { precision_ = static_cast<std::uint8_t>(std::clamp(value, 0, 255)); }
    bool BeepOnError() const { return beepOnError_; }
    void SetBeepOnError(bool value) { beepOnError_ = value; }

    void CalcKey(char key);
    void ShowValue(double value);
    // 0 in error, else the number shown.
    double ShownValue() const;
    void Clear();
    // Shows a value as a new start: the next digit begins a new number.
    void ShowStartValue(double value);
    void MemoryAdd();
    void MemoryStore();
    void MemoryRecall();
    void MemoryClear();
    void OkKey();
    void CancelKey();
    // A number as a clipboard or an edit hands it over: thousand separators
    // and outer blanks are dropped.
    static bool ReadNumber(const std::string& text, double& value);
    // Shows the value of a clipboard text; "0" when it holds no number.
    void PasteText(const std::string& text);

    ui::TNotifyEvent OnCalcError, OnOkKey, OnCancelKey, OnResult, OnTextChanged, OnValueShown;
    std::function<void(QObject* sender, char& key)> OnKey;

protected:
    virtual QObject* Sender() { return nullptr; }
    virtual void Beep();
    virtual void TextChanged() { ui::Fire(OnTextChanged, Sender()); }
    virtual void MemoryChanged() {}
    virtual void CopyToClipboard() {}
    virtual void PasteFromClipboard() {}

private:
    void SetText(const std::string& text);
    void First();
    void Error();
    void ErrorBeep();
    void Operate(char key);
    int DigitLimit() const { return std::max(2, static_cast<int>(precision_)); }

    std::string text_ = "0";
    TCalcStatus status_ = csFirst;
    char operator_ = '=';
    double operand_ = 0, memory_ = 0;
    std::uint8_t precision_ = 15;
    bool beepOnError_ = true;
};

// Key kinds: 1..10 digits, 11 sign, 12 decimal, 13 / 14 * 15 - 16 +,
// 17 sqrt, 18 %, 19 1/x, 20 =, 21 backspace, 22 C, 23..26 MP MS MR MC,
// 27 OK, 28 Cancel.
class TCalcButton : public TUiSpeedButton {
public:
    TCalcButton(QWidget* parent, int kind);
    int Kind() const { return kind_; }
    int Tag() const { return kind_ <= 22 ? kind_ - 1 : -1; }
    void ApplyParentFont();
    static ui::TColor KeyColor(int kind);

private:
    int kind_;
};

enum class TCalcPanelLayout { clDialog, clPopup };

class TCalculatorPanel : public QWidget, public TCalculatorLogic {
public:
    TCalculatorPanel(QWidget* parent, TCalcPanelLayout layout);

    TCalcPanelLayout Layout() const { return layout_; }
    // The key that answers a typed key is pressed visibly; otherwise the key
    // goes to CalcKey.
    void PressKeyFor(char key);
    TCalcButton* ButtonOfKind(int kind) const;
    const std::vector<TCalcButton*>& Buttons() const { return buttons_; }
    // The control that shows the text, when one is set.
    void SetDisplayControl(std::function<void(const std::string&)> display) { display_ = std::move(display); }
    std::string MemoryLabelText() const;

protected:
    QObject* Sender() override { return this; }
    void TextChanged() override;
    void MemoryChanged() override;
    void CopyToClipboard() override;
    void PasteFromClipboard() override;
    void keyPressEvent(QKeyEvent* e) override;
    // The keys follow the panel's font, each in its own colour.
    void changeEvent(QEvent* e) override;

private:
    void CreateButtons();
    void KeyClicked(int kind);

    TCalcPanelLayout layout_;
    std::vector<TCalcButton*> buttons_;
    QWidget* memoryPanel_ = nullptr;
    QLabel* memoryLabel_ = nullptr;
    std::function<void(const std::string&)> display_;
};

// The pop-up layout: it never takes the focus but answers clicks.
class TLocCalculator : public TCalculatorPanel {
public:
    explicit TLocCalculator(QWidget* parent);
};

class TPopupCalculator : public TPopupWindow {
public:
    explicit TPopupCalculator(TCustomComboEdit* editor);

    TLocCalculator& Calculator() { return *calc_; }
    // A key typed into the editor while the pop-up is open.
    void KeyPress(char key) { calc_->PressKeyFor(key); }
    std::optional<std::string> ReadValue() override;
    void WriteValue(const std::optional<std::string>& value) override;
    std::string DisplayText() const override { return calc_->Text(); }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    TLocCalculator* calc_;
};

// Hands precision and the beep flag to a pop-up calculator; other pop-ups
// are left alone.
void SetupPopupCalculator(TPopupWindow* popup, int precision, bool beepOnError);

}  // namespace orrisel::controls
