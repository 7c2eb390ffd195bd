/*
 * Tests the spin edit and spin button logic through headless subclasses, then the TUiSpinEdit
 * widget. Spin keeps the edit text in a plain string and counts the OnChange, top-click,
 * bottom-click and beep callbacks. Button records repeat-timer starts and stops. The widget tests
 * use AnsweringServices, whose message record supplies the beep count.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include "Shots.h"
#include "controls/UiSpin.h"
#include "platform/os/FormatSettings.h"
#include "platform/ui/Answering.h"

namespace orrisel::controls {
namespace {

struct Spin : TSpinEditLogic {
    // Starts as "0", as an empty edit would after its value was set to zero.
    std::string text = "0";
    bool readOnly = false;
    int beeps = 0, changes = 0, tops = 0, bottoms = 0;
    Spin() {
        OnChange = [this](QObject*) { ++changes; };
        OnTopClick = [this](QObject*) { ++tops; };
        OnBottomClick = [this](QObject*) { ++bottoms; };
    }
    std::string EditText() const override { return text; }
    // Change runs only when the text really differs, so changes counts real text changes. One test
    // relies on this when a clamped DownClick rewrites the same text.
    void SetEditText(const std::string& t) override {
        if (t == text) return;
        text = t;
        Change();
    }
    bool ReadOnly() const override { return readOnly; }
    void Beep() override { ++beeps; }
};

TEST(SpinEditLogic, ValuesReadAndWrittenByType) {
    struct Case {
        TValueType type;
        const char* text;
        double value;
        const char* written;
    };
    const Case cases[] = {
        {TValueType::vtInteger, "42", 42, "42"},       {TValueType::vtInteger, "x", 0, "0"},
        {TValueType::vtInteger, "2.5", 0, "0"},        {TValueType::vtHex, "ff", 255, "FF"},
        {TValueType::vtHex, "zz", 0, "0"},             {TValueType::vtFloat, "1.25", 1.25, "1.25"},
        {TValueType::vtFloat, "1e2", 100, "100.00"},   {TValueType::vtFloat, "", 0, "0.00"},
    };
    for (const Case& c : cases) {
        Spin s;
        s.SetValueType(c.type);
        s.text = c.text;
        EXPECT_DOUBLE_EQ(s.Value(), c.value) << c.text;
        s.SetValue(s.Value());
        EXPECT_EQ(s.text, c.written) << c.text;
    }
    Spin s;
    s.SetValue(2.5);  // halves round to even
    EXPECT_EQ(s.text, "2");
    // -3.5 rounds to the even neighbour -4.
    s.SetValue(-3.5);
    EXPECT_EQ(s.text, "-4");
    EXPECT_EQ(s.AsInteger(), -4);
    s.SetValueType(TValueType::vtFloat);
    s.text = "-2.75";
    // AsInteger truncates, so -2.75 gives -2, not -3.
    EXPECT_EQ(s.AsInteger(), -2);  // toward zero
}

TEST(SpinEditLogic, UnparsableTextReadsAsTheMinimum) {
    Spin s;
    s.SetMinValue(1.7);
    s.SetMaxValue(9);
    s.text = "";
    // Empty text reads as the minimum, which is truncated from 1.7 to 1 while the type is integer.
    EXPECT_EQ(s.Value(), 1);  // truncated for whole numbers
    s.SetValueType(TValueType::vtFloat);
    EXPECT_EQ(s.Value(), 1.7);
}

TEST(SpinEditLogic, ClampingAndTheEmptyRange) {
    Spin s;
    s.SetMinValue(1);
    s.SetMaxValue(99999);
    s.SetValue(1);
    // At the minimum, DownClick leaves "1" unchanged but still fires OnBottomClick.
    s.DownClick(nullptr);
    EXPECT_EQ(s.text, "1");
    EXPECT_EQ(s.changes, 1);  // only the first SetValue changed the text
    EXPECT_EQ(s.bottoms, 1);
    s.text = "0";
    // Leaving the edit clamps "0" up to the minimum. SetValue clamps 123456 down to 99999.
    s.Exit();
    EXPECT_EQ(s.text, "1");
    s.SetValue(123456);
    EXPECT_EQ(s.text, "99999");

    // With both bounds 0 nothing is clamped, on set or on exit.
    Spin open;  // both bounds 0
    open.SetValue(-1e9);
    EXPECT_EQ(open.text, "-1000000000");
    open.text = "123456789";
    open.Exit();
    EXPECT_EQ(open.text, "123456789");
}

TEST(SpinEditLogic, StepsMarkModifiedAndFireOnce) {
    Spin s;
    s.SetValueType(TValueType::vtFloat);
    s.SetDecimal(2);
    s.SetIncrement(0.25);
    s.text = "1";
    s.changes = 0;
    // 1 + 0.25 with 2 decimals is written with the locale's decimal separator. The step sets
    // Modified, changes the text once and fires OnTopClick once.
    s.UpClick(nullptr);
    EXPECT_EQ(s.text, std::string("1") + os::FormatSettings().DecimalSeparator + "25");
    EXPECT_TRUE(s.Modified);
    EXPECT_EQ(s.changes, 1);
    EXPECT_EQ(s.tops, 1);

    s.readOnly = true;
    // Read-only, the step only beeps. No top click fires and the text stays.
    s.UpClick(nullptr);
    EXPECT_EQ(s.beeps, 1);
    EXPECT_EQ(s.tops, 1);
    EXPECT_EQ(s.text, "1.25");
}

TEST(SpinEditLogic, TypeChangesKeepTheValueAndMendTheIncrement) {
    Spin s;
    s.SetValue(255);
    s.SetIncrement(0.4);
    // The value 255 survives the type change as "FF". An increment of 0.4 rounds to 0 for whole
    // numbers and is then raised to 1.
    s.SetValueType(TValueType::vtHex);
    EXPECT_EQ(s.text, "FF");
    EXPECT_EQ(s.Increment(), 1);  // 0.4 rounds to 0, which becomes 1
    s.SetValueType(TValueType::vtFloat);
    s.SetDecimal(1);
    EXPECT_EQ(s.text, "255.0");
}

TEST(SpinEditLogic, ValidCharacters) {
    struct Case {
        TValueType type;
        const char* text;
        const char* allowed;
        const char* refused;
    };
    const Case cases[] = {
        {TValueType::vtInteger, "1", "+-09\x08\x03", "a.eE "},
        {TValueType::vtFloat, "1", ".eE5", "a,"},
        {TValueType::vtFloat, "1.5e3", "5", ".eE"},
        {TValueType::vtHex, "F", "aAfF9", "gG."},
    };
    for (const Case& c : cases) {
        Spin s;
        s.SetValueType(c.type);
        s.text = c.text;
        for (const char* a = c.allowed; *a; ++a) EXPECT_TRUE(s.IsValidChar(*a)) << c.text << " " << int(*a);
        for (const char* r = c.refused; *r; ++r) EXPECT_FALSE(s.IsValidChar(*r)) << c.text << " " << *r;
    }
    Spin buttonsOnly;
    // With the editor disabled, only Enter is accepted. KeyPress of '5' returns false and beeps
    // once.
    buttonsOnly.SetEditorEnabled(false);
    EXPECT_FALSE(buttonsOnly.IsValidChar('5'));
    EXPECT_FALSE(buttonsOnly.IsValidChar('\b'));
    EXPECT_TRUE(buttonsOnly.IsValidChar('\r'));
    EXPECT_FALSE(buttonsOnly.KeyPress('5'));
    EXPECT_EQ(buttonsOnly.beeps, 1);
}

struct Button : TSpinButtonLogic {
    int tops = 0, bottoms = 0, starts = 0, stops = 0, lastInterval = 0;
    Button() {
        OnTopClick = [this](QObject*) { ++tops; };
        OnBottomClick = [this](QObject*) { ++bottoms; };
    }
    // Records the interval of each repeat start, so a test can see the 400 then 100 schedule.
    void StartRepeat(int interval) override {
        ++starts;
        lastInterval = interval;
    }
    void StopRepeat() override { ++stops; }
};

TEST(SpinButtonLogic, TheDiagonalSplitsTheHalves) {
    // For a 20x20 button the listed points split along the anti-diagonal. Coordinate sums up to
    // 20, such as (19, 0) and (10, 10), are the top half, and 21 or more, such as (11, 10), are
    // the bottom half.
    const std::tuple<int, int, TSpinButtonState> cases[] = {
        {0, 0, TSpinButtonState::sbTopDown},      {0, 20, TSpinButtonState::sbTopDown},
        {10, 10, TSpinButtonState::sbTopDown},    {11, 10, TSpinButtonState::sbBottomDown},
        {19, 19, TSpinButtonState::sbBottomDown}, {19, 0, TSpinButtonState::sbTopDown},
    };
    for (const auto& [x, y, half] : cases) EXPECT_EQ(TSpinButtonLogic::HalfAt(x, y, 20, 20), half) << x << "," << y;
}

TEST(SpinButtonLogic, HoldingRepeatsAfter400ThenEvery100) {
    Button b;
    // A press clicks its half at once and starts the repeat at 400. The first tick restarts it at
    // 100, and two ticks bring the bottom count to 3.
    b.MouseDown(15, 15, 20, 20);
    EXPECT_EQ(b.bottoms, 1);
    EXPECT_EQ(b.DownState(), TSpinButtonState::sbBottomDown);
    EXPECT_EQ(b.lastInterval, 400);
    b.RepeatTick();
    EXPECT_EQ(b.lastInterval, 100);
    b.RepeatTick();
    EXPECT_EQ(b.bottoms, 3);
    // Over the other half, nothing shows as down and ticks click nothing. Moving back shows the
    // bottom half pressed again.
    b.MouseMove(2, 2, 20, 20);  // over the other half: shows up, clicks nothing
    EXPECT_EQ(b.DownState(), TSpinButtonState::sbNotDown);
    b.RepeatTick();
    EXPECT_EQ(b.bottoms, 3);
    b.MouseMove(18, 18, 20, 20);
    EXPECT_EQ(b.DownState(), TSpinButtonState::sbBottomDown);
    b.MouseUp(18, 18, 20, 20);
    EXPECT_EQ(b.DownState(), TSpinButtonState::sbNotDown);
    b.RepeatTick();  // still running, but nothing is down
    EXPECT_EQ(b.bottoms, 3);
    EXPECT_EQ(b.tops, 0);
}

TEST(SpinButtonLogic, AnErrorInARepeatStopsTheTimer) {
    Button b;
    b.MouseDown(1, 1, 20, 20);
    b.OnTopClick = [](QObject*) { throw std::runtime_error("no"); };
    // The click's exception passes out of the tick after StopRepeat has run once.
    EXPECT_THROW(b.RepeatTick(), std::runtime_error);
    EXPECT_EQ(b.stops, 1);
}

class SpinWidget : public ::testing::Test {
protected:
    // Records beeps from the widgets, read through Messages().
    ui::testing::AnsweringServices services;
};

TEST_F(SpinWidget, KeysButtonsAndLeaving) {
    QWidget form;
    TUiSpinEdit spin(&form);
    QLineEdit other(&form);
    other.move(0, 40);
    spin.resize(80, 22);
    spin.SetMinValue(1);
    spin.SetMaxValue(99999);
    form.show();
    QApplication::setActiveWindow(&form);
    spin.setFocus();
    int changes = 0;
    spin.OnChange = [&](QObject* sender) {
        EXPECT_EQ(sender, &spin);
        ++changes;
    };
    spin.selectAll();
    // With the text selected, "1" replaces it, "x" is refused with a beep, and "2" is appended,
    // giving "12".
    QTest::keyClicks(&spin, "1x2");
    EXPECT_EQ(spin.text(), "12");
    EXPECT_EQ(services.Messages().beeps, 1);
    QTest::keyClick(&spin, Qt::Key_Up);
    EXPECT_EQ(spin.text(), "13");
    QTest::keyClick(&spin, Qt::Key_Down);
    QTest::keyClick(&spin, Qt::Key_Down);
    EXPECT_EQ(spin.text(), "11");

    TUiSpinButton* button = spin.SpinButton();
    ASSERT_NE(button, nullptr);
    // In an 80x22 edit the button sits at the right, 19 pixels square, inset by 1.
    EXPECT_EQ(button->geometry(), QRect(59, 1, 19, 19));
    // (3, 3) falls in the top half and (16, 16) in the bottom half, so the text goes 11, 12, 11,
    // 10.
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(3, 3));
    EXPECT_EQ(spin.text(), "12");
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(16, 16));
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(16, 16));
    EXPECT_EQ(spin.text(), "10");
    // 8 changes: two typed characters, three arrow keys and three button clicks.
    EXPECT_EQ(changes, 8);

    spin.setText("0");
    // Moving focus away clamps "0" up to the minimum 1.
    other.setFocus();
    EXPECT_EQ(spin.text(), "1");

    spin.setReadOnly(true);
    // Read-only, a button click beeps instead of stepping.
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(3, 3));
    EXPECT_EQ(spin.text(), "1");
    EXPECT_EQ(services.Messages().beeps, 2);
}

TEST_F(SpinWidget, HexRefusesOtherLettersAndStandardButtons) {
    TUiSpinEdit spin;
    spin.SetValueType(TValueType::vtHex);
    spin.SetValue(255);
    EXPECT_EQ(spin.text(), "FF");
    // 'g' is no hex digit, so it is refused with a beep.
    QTest::keyClick(&spin, 'g');
    EXPECT_EQ(spin.text(), "FF");
    EXPECT_EQ(services.Messages().beeps, 1);

    // The standard kind replaces the spin button with an up-down control.
    spin.SetButtonKind(TSpinButtonKind::bkStandard);
    ASSERT_EQ(spin.SpinButton(), nullptr);
    ASSERT_NE(spin.UpDown(), nullptr);
    // Scrolling up one step writes 256 as "100". Scrolling down returns to "FF" and resets the
    // position to 0.
    spin.UpDown()->ScrollTo(1);
    EXPECT_EQ(spin.text(), "100");
    spin.UpDown()->ScrollTo(-1);
    EXPECT_EQ(spin.UpDown()->Position(), 0);
    EXPECT_EQ(spin.text(), "FF");
}

TEST_F(SpinWidget, ButtonColoursAndPicture) {
    QWidget form;
    form.resize(200, 90);
    TUiSpinEdit count(&form), number(&form);
    count.setGeometry(10, 10, 90, 22);
    count.SetMinValue(1);
    count.SetMaxValue(99999);
    count.SetValue(3);
    number.setGeometry(10, 50, 120, 26);
    number.SetValueType(TValueType::vtFloat);
    number.SetValue(1234.5);
    number.SetAlignment(ui::TAlignment::taRightJustify);
    ui::TBitmap up;
    // Draws the button with its top half pressed into a bitmap, so single pixels of the frame and
    // the arrow can be checked.
    count.SpinButton()->DrawState(up, TSpinButtonState::sbTopDown);
    QImage image = up.Image();
    EXPECT_EQ(image.pixelColor(1, 5), ui::ToQColor(ui::clBtnShadow));     // the pressed top's left edge
    EXPECT_EQ(image.pixelColor(0, 0), ui::ToQColor(ui::clWindowFrame));
    EXPECT_GE(testing::CountNear(image, {3, 3, 11, 11}, ui::clBlack), 10);  // the up arrow
    // Also saves a picture of both edits, one right-aligned with a float value.
    EXPECT_TRUE(testing::SaveShot(form, "spin-edits"));
}

}  // namespace
}  // namespace orrisel::controls
