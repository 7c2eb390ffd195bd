/*
 * Drives TCalculatorLogic one key character at a time and checks the shown text, the value, beeps
 * and the events it raises. It then checks the TCalculatorPanel dialog and the TLocCalculator
 * popup for size, button placement, captions and key colours, and that keys and mouse clicks reach
 * the calculator. Calc counts each event and overrides Beep so a beep becomes a counter; the panel
 * tests run under AnsweringServices, whose message record counts the panel's beeps.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include "controls/UiCalc.h"
#include "platform/os/FormatSettings.h"
#include "platform/ui/Answering.h"

namespace orrisel::controls {
namespace {

struct Calc : TCalculatorLogic {
    int beeps = 0, results = 0, errors = 0, texts = 0;
    Calc() {
        OnResult = [this](QObject*) { ++results; };
        OnCalcError = [this](QObject*) { ++errors; };
        OnTextChanged = [this](QObject*) { ++texts; };
    }
    void Keys(const std::string& keys) {
        for (char k : keys) CalcKey(k);
    }
    void Beep() override { ++beeps; }
};

TEST(CalculatorLogic, KeySequencesGiveTheDisplayAndTheValue) {
    struct Case {
        const char* keys;
        const char* text;
        double value;
        int beeps;
    };
    // % works on the pending operand: 200 + 10% adds 10 percent of 200 (220), 50 * 10% is 50 * 0.1
    // (5) and 50 / 10% is 50 / 0.1 (500). Beeps come from a digit past 15 digits (the minus sign
    // is not one) or from an error.
    const Case cases[] = {
        {"2+3=", "5", 5, 0},
        {"200+10%", "220", 220, 0},
        {"200-10%", "180", 180, 0},
        {"50*10%", "5", 5, 0},
        {"50/10%", "500", 500, 0},
        {"2+3*4=", "20", 20, 0},          // left to right, no precedence
        {"3-5=", "-2", -2, 0},
        {"7=", "7", 7, 0},
        {"5+=", "5", 5, 0},               // an operator after an operator only replaces it
        {"1.5*2=", "3", 3, 0},
        {"1..5", "1.5", 1.5, 0},          // one decimal separator only
        {"1,5", "1.5", 1.5, 0},           // ',' is a decimal key too
        {".5", "0.5", 0.5, 0},
        {"1/3=", "0.333333333333333", 0.333333333333333, 0},
        {"9q", "3", 3, 0},                // keys are upper-cased
        {"4R", "0.25", 0.25, 0},
        {"5_", "-5", -5, 0},
        {"5_\b", "0", 0, 0},              // backspace on "-5"
        {"12\b", "1", 1, 0},
        {"0000", "0", 0, 0},
        {"1/0=", "Error", 0, 1},
        {"9_Q", "Error", 0, 1},
        {"0R", "Error", 0, 1},
        {"1/0=5+2=", "Error", 0, 1},       // only C leaves the error
        {"1/0=\x1b", "Error", 0, 1},
        {"1/0=C7", "7", 7, 1},
        {"1/0=c", "0", 0, 1},
        {"1234567890123456", "123456789012345", 123456789012345.0, 1},
        {"123456789012345_6", "-123456789012345", -123456789012345.0, 1},
        {"2+3\r", "5", 5, 0},
        {"2+3\x1b", "0", 0, 0},
    };
    for (const Case& c : cases) {
        // A fresh Calc per case keeps counters and calculator state from carrying over.
        Calc calc;
        calc.Keys(c.keys);
        EXPECT_EQ(calc.Text(), c.text) << c.keys;
        EXPECT_DOUBLE_EQ(calc.ShownValue(), c.value) << c.keys;
        EXPECT_EQ(calc.beeps, c.beeps) << c.keys;
        // One OnCalcError is expected if the keys divided by zero, even when C left the error
        // later, or if the case ends in Error.
        const bool error = std::string(c.text) == "Error" || std::string(c.keys).find("1/0") != std::string::npos;
        EXPECT_EQ(calc.errors, error ? 1 : 0) << c.keys;
    }
}

TEST(CalculatorLogic, ResultKeysFireOnResultAndTheNextDigitStartsANewNumber) {
    Calc calc;
    calc.Keys("2+3");
    EXPECT_EQ(calc.results, 0);
    calc.Keys("=");
    EXPECT_EQ(calc.results, 1);
    calc.Keys("%\r");
    // '=', '%' and Enter each raise OnResult, so these two keys bring the count from 1 to 3.
    EXPECT_EQ(calc.results, 3);
    calc.Keys("8");
    // After a result a digit starts a new number instead of appending to 5.
    EXPECT_EQ(calc.Text(), "8");
    EXPECT_EQ(calc.Status(), csValid);
}

TEST(CalculatorLogic, PrecisionLimitsTheDigitsAndTheShownValue) {
    Calc calc;
    calc.SetPrecision(4);
    calc.Keys("12345");
    // With precision 4 the fifth digit is refused and beeps.
    EXPECT_EQ(calc.Text(), "1234");
    EXPECT_EQ(calc.beeps, 1);
    calc.Keys("/7=");
    // 1234 / 7 = 176.2857... is shown to four significant digits.
    EXPECT_EQ(calc.Text(), "176.3");
    calc.SetPrecision(0);  // at least two digits are used
    calc.Keys("C123");
    EXPECT_EQ(calc.Text(), "12");
    calc.SetBeepOnError(false);
    calc.Keys("4/0=");
    EXPECT_EQ(calc.Text(), "Error");
    // With beeping off, neither the refused '4' after "12" nor the division by zero beeps, so the
    // count keeps only the two refused digits.
    EXPECT_EQ(calc.beeps, 2);
}

TEST(CalculatorLogic, AnOverflowIsAnError) {
    Calc calc;
    calc.ShowStartValue(1e300);
    calc.MemoryStore();
    calc.Keys("*");
    calc.MemoryRecall();  // a number being typed: the operator applies
    calc.Keys("=");
    // 1e300 * 1e300 lies beyond the double range, which is handled as an error like division by
    // zero.
    EXPECT_EQ(calc.Text(), "Error");
    EXPECT_EQ(calc.errors, 1);
}

TEST(CalculatorLogic, MemoryKeys) {
    Calc calc;
    calc.Keys("12");
    calc.MemoryStore();
    EXPECT_EQ(calc.Memory(), 12);
    calc.Keys("3");  // a new number after MS
    EXPECT_EQ(calc.Text(), "3");
    // M+ adds the shown 3 to the stored 12.
    calc.MemoryAdd();
    EXPECT_EQ(calc.Memory(), 15);
    calc.Keys("C");
    calc.MemoryRecall();
    EXPECT_EQ(calc.Text(), "15");
    calc.Keys("0");  // MR leaves a number being typed
    EXPECT_EQ(calc.Text(), "150");
    calc.MemoryClear();
    EXPECT_EQ(calc.Memory(), 0);
    calc.Keys("1/0=");
    calc.MemoryRecall();
    calc.MemoryStore();
    // In the Error state MR and MS leave the text alone, and memory stays 0.
    EXPECT_EQ(calc.Text(), "Error");
    EXPECT_EQ(calc.Memory(), 0);
}

TEST(CalculatorLogic, OkCancelPasteAndTheKeyEvent) {
    Calc calc;
    int oks = 0, cancels = 0;
    calc.OnOkKey = [&](QObject*) { ++oks; };
    calc.OnCancelKey = [&](QObject*) { ++cancels; };
    calc.Keys("2.50");
    calc.OkKey();
    EXPECT_EQ(calc.Text(), "2.5");  // normalised
    EXPECT_EQ(oks, 1);
    calc.Keys("1/0=");
    calc.OkKey();
    EXPECT_EQ(oks, 1);
    // One beep is the division by zero, the other OK pressed while in Error, which does not raise
    // OnOkKey.
    EXPECT_EQ(calc.beeps, 2);
    calc.CancelKey();
    EXPECT_EQ(cancels, 1);

    Calc paste;
    paste.PasteText(" 1,234.5 ");
    // Spaces and the comma are dropped here rather than the comma being taken as a decimal key;
    // text that does not parse shows 0.
    EXPECT_EQ(paste.Text(), "1234.5");
    paste.PasteText("abc");
    EXPECT_EQ(paste.Text(), "0");

    Calc keyed;
    keyed.OnKey = [](QObject*, char& key) { key = key == 'X' ? '*' : key; };  // after upper-casing
    // 'x' reaches OnKey as 'X' and is turned into '*', so the keys compute 6 * 7.
    keyed.Keys("6x7=");
    EXPECT_EQ(keyed.Text(), "42");
}

TEST(CalculatorLogic, KeyTagsFollowTheKeyString) {
    // Digits take tags 0 to 9, '_' 10 and ',' 11; lower-case letters match like upper-case, the
    // control keys take 19 to 21, and a key not known, or 0, gives -1.
    EXPECT_EQ(TCalculatorLogic::KeyTag('0'), 0);
    EXPECT_EQ(TCalculatorLogic::KeyTag('9'), 9);
    EXPECT_EQ(TCalculatorLogic::KeyTag('_'), 10);
    EXPECT_EQ(TCalculatorLogic::KeyTag(','), 11);
    EXPECT_EQ(TCalculatorLogic::KeyTag('q'), 16);
    EXPECT_EQ(TCalculatorLogic::KeyTag(ckEnter), 19);
    EXPECT_EQ(TCalculatorLogic::KeyTag(ckBackspace), 20);
    EXPECT_EQ(TCalculatorLogic::KeyTag(ckEscape), 21);
    EXPECT_EQ(TCalculatorLogic::KeyTag('x'), -1);
    EXPECT_EQ(TCalculatorLogic::KeyTag(0), -1);
}

TEST(CalculatorPanel, LayoutsKeysAndColours) {
    ui::testing::AnsweringServices services;
    TCalculatorPanel dialog(nullptr, TCalcPanelLayout::clDialog);
    EXPECT_EQ(dialog.size(), QSize(240, 129));
    EXPECT_EQ(dialog.Buttons().size(), 28u);
    EXPECT_EQ(dialog.ButtonOfKind(1)->geometry(), QRect(47, 104, 36, 22));
    EXPECT_EQ(dialog.ButtonOfKind(22)->geometry(), QRect(191, 6, 44, 22));
    EXPECT_FALSE(dialog.ButtonOfKind(16)->Glyph().isNull());  // + is a picture
    EXPECT_TRUE(dialog.ButtonOfKind(16)->Caption().empty());
    EXPECT_EQ(dialog.ButtonOfKind(17)->Caption(), "sqrt");
    EXPECT_EQ(dialog.ButtonOfKind(12)->Caption(), std::string(1, os::FormatSettings().DecimalSeparator));

    TLocCalculator popup(nullptr);
    EXPECT_EQ(popup.size(), QSize(98, 124));
    EXPECT_EQ(popup.Buttons().size(), 19u);
    EXPECT_EQ(popup.ButtonOfKind(17), nullptr);
    EXPECT_EQ(popup.ButtonOfKind(20)->geometry(), QRect(52, 98, 44, 21));
    EXPECT_EQ(popup.ButtonOfKind(11)->Caption(), "\xA1\xBE");  // plus-minus, as CP949 holds it
    EXPECT_EQ(popup.focusPolicy(), Qt::NoFocus);

    EXPECT_EQ(TCalcButton::KeyColor(18), ui::clNavy);
    EXPECT_EQ(TCalcButton::KeyColor(20), ui::clPurple);
    EXPECT_EQ(TCalcButton::KeyColor(22), ui::clMaroon);
    EXPECT_EQ(TCalcButton::KeyColor(5), ui::clBtnText);
    // Buttons of kinds 1 to 22 carry tag kind - 1, matching KeyTag (kind 17, "sqrt", is tag 16
    // like 'q'; kind 12, the decimal separator, is 11 like ','); higher kinds carry -1.
    for (TCalcButton* b : dialog.Buttons()) EXPECT_EQ(b->Tag(), b->Kind() <= 22 ? b->Kind() - 1 : -1);
    QFont font = dialog.font();
    font.setPointSize(15);
    dialog.setFont(font);
    // A new panel font reaches the buttons in size, while kind 20 keeps its key colour and bold
    // style.
    EXPECT_EQ(dialog.ButtonOfKind(20)->Font().Size(), 15);
    EXPECT_EQ(dialog.ButtonOfKind(20)->Font().Color(), ui::clPurple);
    EXPECT_TRUE(dialog.ButtonOfKind(20)->Font().Style() & ui::fsBold);
}

TEST(CalculatorPanel, KeysPressButtonsAndButtonsWork) {
    ui::testing::AnsweringServices services;
    TCalculatorPanel panel(nullptr, TCalcPanelLayout::clDialog);
    std::string shown;
    panel.SetDisplayControl([&](const std::string& text) { shown = text; });
    int oks = 0;
    panel.OnOkKey = [&](QObject*) { ++oks; };
    for (char k : std::string("12*3")) panel.PressKeyFor(k);
    panel.PressKeyFor(ckEnter);
    // Enter evaluates 12 * 3, and the display callback receives the same text as the panel.
    EXPECT_EQ(panel.Text(), "36");
    EXPECT_EQ(shown, "36");
    QTest::mouseClick(panel.ButtonOfKind(24), Qt::LeftButton);  // MS
    EXPECT_EQ(panel.MemoryLabelText(), "M");
    QTest::mouseClick(panel.ButtonOfKind(17), Qt::LeftButton);  // sqrt
    EXPECT_EQ(panel.Text(), "6");
    // Kind 27 is the button that raises OnOkKey.
    QTest::mouseClick(panel.ButtonOfKind(27), Qt::LeftButton);
    EXPECT_EQ(oks, 1);
    QTest::mouseClick(panel.ButtonOfKind(26), Qt::LeftButton);  // MC
    EXPECT_EQ(panel.MemoryLabelText(), "");
    panel.PressKeyFor('/');
    panel.PressKeyFor('0');
    panel.PressKeyFor('=');
    EXPECT_EQ(panel.Text(), "Error");
    // The panel's beep goes through the platform services, so it is counted in the answering
    // services' message record.
    EXPECT_EQ(services.Messages().beeps, 1);
    panel.PressKeyFor(ckEscape);  // Esc presses C, which leaves the error
    EXPECT_EQ(panel.Text(), "0");
}

}  // namespace
}  // namespace orrisel::controls
