/*
 * Tests the number-text helpers and the currency edit built on them. The helpers normalise, group,
 * validate, clamp and format number text. The edit checks each key with them while it has focus,
 * and shows a display format when it does not. Each widget test builds a NumForm, whose
 * AnsweringServices records beeps and message boxes instead of showing them, so the tests can
 * count both. Tests that change the process-wide format settings declare a SettingsGuard first, so
 * the settings are put back only after the form is gone.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QTest>
#include <QVBoxLayout>

#include "Shots.h"
#include "controls/CurrEdit.h"
#include "controls/UiCalc.h"
#include "platform/os/FormatSettings.h"
#include "platform/os/NumberText.h"
#include "platform/ui/Answering.h"
#include "platform/ui/QtText.h"

namespace orrisel::controls {
namespace {

// Puts the run-time format settings back after a test changes them.
struct SettingsGuard {
    // Copies the settings at construction. The destructor writes that copy back through the
    // process-wide reference, so the change is undone even when a failed ASSERT leaves the test
    // early.
    os::TFormatSettings saved = os::FormatSettings();
    ~SettingsGuard() { os::ProcessFormatSettings() = saved; }
};

TEST(NumberText, NormaliseGroupAndValidate) {
    // Spaces and commas are dropped, empty or blank text becomes 0, and a lone minus becomes -0.
    const std::pair<const char*, const char*> normalised[] = {
        {" 1,234.5 ", "1234.5"}, {"", "0"}, {"-", "-0"}, {"  ", "0"}, {"1,2,3", "123"},
    };
    for (auto [in, out] : normalised) EXPECT_EQ(NormalizeNumberText(in), out) << in;

    // Grouping covers only the digits before a point or exponent and leaves a leading sign in
    // front, so 1234E5 groups just the 1234.
    const std::pair<const char*, const char*> grouped[] = {
        {"1234567", "1,234,567"}, {"-1234567.891", "-1,234,567.891"}, {"123", "123"}, {"1234E5", "1,234E5"},
        {"+1000", "+1,000"},      {"", ""},                          {".5", ".5"},
    };
    for (auto [in, out] : grouped) EXPECT_EQ(GroupThousands(in, true), out) << in;
    // With the flag false the text comes back unchanged.
    EXPECT_EQ(GroupThousands("1234567", false), "1234567");

    double v = 0;
    EXPECT_TRUE(IsValidFloatText("-12.5e2", v));
    EXPECT_EQ(v, -1250);
    // A thousand separator is refused here, although normalisation removes it.
    EXPECT_FALSE(IsValidFloatText("1,2", v));
    EXPECT_FALSE(IsValidFloatText("12a", v));
    EXPECT_FALSE(IsValidFloatText("--1", v));
    // 63 digits pass and 64 are refused, so the length limit lies between them.
    EXPECT_FALSE(IsValidFloatText(std::string(64, '1'), v));
    EXPECT_TRUE(IsValidFloatText(std::string(63, '1'), v));
}

TEST(NumberText, KeysThatLeaveAValidNumber) {
    struct Case {
        const char* text;
        int decimals;
        double min, max;
        bool ok;
    };
    // A minus is refused when the range is 0 to 100. It is allowed when max is 0 or min is
    // negative. A third decimal fails when decimals is 2, and a trailing point passes.
    const Case cases[] = {
        {"1.23", 2, 0, 0, true},   {"1.234", 2, 0, 0, false}, {"1.2e5", 1, 0, 0, true}, {"1.", 0, 0, 0, true},
        {"-", 2, 0, 100, false},   {"-5", 2, 0, 100, false},  {"-", 2, 0, 0, true},     {"-5", 2, -10, 100, true},
        {"1,234", 2, 0, 0, true},  {"1x", 2, 0, 0, false},    {"1.2.3", 2, 0, 0, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(NumberTextAcceptable(c.text, c.decimals, c.min, c.max), c.ok) << c.text << " " << c.max;
}

TEST(NumberText, ClampingRules) {
    struct Case {
        double value, min, max, result;
    };
    // With max 0 there is no upper bound, but min still raises the value: -5 becomes 10. With min
    // 10 above max 3, 5 is kept, while 500 with max -10 drops to -10.
    const Case cases[] = {
        {5, 0, 100, 5},   {-1, 0, 100, 0},  {101, 0, 100, 100}, {5, 0, 0, 5},    {-5, 0, 0, -5},
        {-5, 10, 0, 10},  {50, 10, 0, 50},  {500, 0, -10, -10}, {-50, 0, -10, -50}, {5, 10, 3, 5},
    };
    // The fourth argument gives the decimals in the error text (2 gives 0.00). The fifth makes an
    // out-of-range value throw instead of being clamped.
    for (const Case& c : cases) EXPECT_EQ(ClampValue(c.value, c.min, c.max, 2, false), c.result) << c.value;
    EXPECT_NO_THROW(ClampValue(50, 0, 100, 2, true));
    try {
        ClampValue(150, 0, 100, 2, true);
        ADD_FAILURE() << "no range error";
    } catch (const ERangeError& e) {
        EXPECT_STREQ(e.what(), "Value must be between 0.00 and 100.00");
    }
}

TEST(NumberText, EditAndDisplayFormats) {
    // Zero gives empty text only when the flag is true. Edit text is never grouped and is cut to
    // the decimals, so 1234.4 with 0 decimals is 1234.
    EXPECT_EQ(NumEditText(0, 2, true), "");
    EXPECT_EQ(NumEditText(0, 2, false), "0");
    EXPECT_EQ(NumEditText(1.5, 2, true), "1.5");
    EXPECT_EQ(NumEditText(1234567.25, 2, true), "1234567.25");
    EXPECT_EQ(NumEditText(1234.4, 0, true), "1234");

    const std::string korean = CurrencyDisplayFormat(os::KoreanFormatSettings());
    // The part after ';' formats negatives, as -5 shows.
    EXPECT_EQ(korean, "\\,0.;-\\,0.");
    EXPECT_EQ(FormatNumber(1234567, korean), "\\1,234,567");
    EXPECT_EQ(FormatNumber(-5, korean), "-\\5");
    EXPECT_EQ(FormatNumber(0, korean), "\\0");
    EXPECT_EQ(CurrencyDisplayFormat(os::UsFormatSettings()), "$,0.00;-$,0.00");
    os::TFormatSettings odd = os::UsFormatSettings();
    odd.CurrencyString = "k.r";
    odd.CurrencyFormat = 3;
    // A currency string holding a point is quoted so the point stays literal, and format 3 puts it
    // after the number with a space.
    EXPECT_EQ(CurrencyDisplayFormat(odd), ",0.00 k'.'r;-,0.00 k'.'r");
    EXPECT_EQ(FormatNumber(1234567, "\\###,###,###,##0"), "\\1,234,567");
    // An empty format gives the plain text of the number.
    EXPECT_EQ(FormatNumber(2.5, ""), "2.5");
}

// A form with the edit and a second control to move the focus to.
struct NumForm {
    // Members are built in declaration order and destroyed in reverse, so the services exist
    // before the widgets and outlive them.
    ui::testing::AnsweringServices services;
    QWidget form;
    // Both controls are children of form and are deleted with it.
    TCurrencyEdit* edit = new TCurrencyEdit(&form);
    QLineEdit* other = new QLineEdit(&form);
    int changes = 0;
    NumForm() {
        auto* layout = new QVBoxLayout(&form);
        layout->addWidget(edit);
        layout->addWidget(other);
        // Counts OnChange calls, so the calculator test can see that an accepted result was
        // reported.
        edit->OnChange = [this](QObject*) { ++changes; };
        form.show();
        form.activateWindow();
        edit->setFocus();
        // Lets the show and focus requests take effect before the tests assert hasFocus.
        QApplication::processEvents();
    }
    void Type(const char* keys) { QTest::keyClicks(edit, keys); }
    int Beeps() { return services.Messages().beeps; }
};

TEST(CurrencyEdit, TypingIsCheckedKeyByKey) {
    NumForm f;
    ASSERT_TRUE(f.edit->hasFocus());
    EXPECT_EQ(f.edit->ButtonWidth(), 0);
    EXPECT_EQ(f.edit->Text(), "");  // zero shows empty while focused
    f.Type("12.345");
    // The third decimal is refused with one beep, and the keys before it are kept.
    EXPECT_EQ(f.edit->Text(), "12.34");
    EXPECT_EQ(f.Beeps(), 1);
    f.Type("x");
    EXPECT_EQ(f.Beeps(), 2);
    f.edit->clear();
    f.edit->SetMinValue(0);
    f.edit->SetMaxValue(100);
    f.Type("-");
    // With the range 0 to 100 a minus is refused and the text stays empty.
    EXPECT_EQ(f.edit->Text(), "");
    EXPECT_EQ(f.Beeps(), 3);
    f.edit->SetMaxValue(0);  // no range: any sign
    f.Type("-7");
    EXPECT_EQ(f.edit->Value(), -7);
    // The event has no key code, only text, so the edit has to judge the text itself.
    QKeyEvent korean(QEvent::KeyPress, 0, Qt::NoModifier, QString::fromUtf8("가"));
    QApplication::sendEvent(f.edit, &korean);  // a Korean letter is no digit
    EXPECT_EQ(f.edit->Text(), "-7");
    EXPECT_EQ(f.Beeps(), 4);
}

TEST(CurrencyEdit, CommaIsTheDecimalSeparatorWhereItIsNoThousandSeparator) {
    SettingsGuard guard;
    // With a space as the thousand separator, a typed comma is taken as the decimal separator and
    // stored as a point.
    os::ProcessFormatSettings().ThousandSeparator = ' ';
    NumForm f;
    f.Type("3,5");
    EXPECT_EQ(f.edit->Text(), "3.5");
    EXPECT_EQ(f.edit->Value(), 3.5);
}

TEST(CurrencyEdit, FormattingWhileEditingGroupsTheDigits) {
    NumForm f;
    f.edit->SetFormatOnEditing(true);
    f.Type("1234567");
    EXPECT_EQ(f.edit->Text(), "1,234,567");
    // The cursor stays after the last digit of the grouped text: 7 digits and 2 commas give 9.
    EXPECT_EQ(f.edit->cursorPosition(), 9);
    EXPECT_EQ(f.edit->Value(), 1234567);
    EXPECT_EQ(f.edit->alignment(), Qt::AlignRight);
    QTest::keyClick(f.edit, Qt::Key_Backspace);
    // Backspace removes the 7 and the rest is grouped again.
    EXPECT_EQ(f.edit->Text(), "123,456");
    f.edit->SetDisplayFormat("0.##");  // no ',' in the format: no grouping
    f.edit->clear();
    f.Type("98765");
    EXPECT_EQ(f.edit->Text(), "98765");
}

TEST(CurrencyEdit, ValueRangeAndDisplay) {
    NumForm f;
    f.edit->SetValue(1234567);
    // Text has no grouping, while DisplayText applies the currency display format.
    EXPECT_EQ(f.edit->Text(), "1234567");
    EXPECT_EQ(f.edit->DisplayText(), "\\1,234,567");
    f.edit->SetMinValue(10);
    f.edit->SetMaxValue(1000);  // clamps the value at once
    EXPECT_EQ(f.edit->Value(), 1000);
    f.edit->SetValue(-3);
    // -3 is raised to the minimum of 10.
    EXPECT_EQ(f.edit->Value(), 10);
    f.edit->SetMinValue(0);
    f.edit->SetMaxValue(0);
    // SetText accepts grouped text and throws on text that is no number.
    f.edit->SetText("-1,500");
    EXPECT_EQ(f.edit->Value(), -1500);
    EXPECT_THROW(f.edit->SetText("abc"), Exception);
    f.edit->SetValue(0);
    f.other->setFocus();
    QApplication::processEvents();
    EXPECT_EQ(f.edit->DisplayText(), "\\0");  // the unfocused edit paints the format of 0
    // Painting while unfocused must still give an image.
    QImage shot = f.edit->grab().toImage();
    EXPECT_FALSE(shot.isNull());
}

TEST(CurrencyEdit, CheckOnExitKeepsTheFocusAndReports) {
    NumForm f;
    f.edit->SetMaxValue(100);
    f.edit->SetCheckOnExit(true);
    f.Type("150");
    f.other->setFocus();
    QApplication::processEvents();
    // Leaving with 150 above the maximum asks exactly one message instead of clamping quietly.
    ASSERT_EQ(f.services.Messages().asked.size(), 1u);
    EXPECT_EQ(f.services.Messages().asked[0].text, "Value must be between 0.00 and 100.00");
    EXPECT_TRUE(f.edit->hasFocus());
    // The focus is held and the bad text is selected, so the next keys replace it.
    EXPECT_EQ(f.edit->selectedText(), "150");
    f.Type("50");
    f.other->setFocus();
    QApplication::processEvents();
    // A value in range leaves without a new message.
    EXPECT_EQ(f.services.Messages().asked.size(), 1u);
    EXPECT_EQ(f.edit->Value(), 50);
    // Without the check a value out of range is clamped quietly.
    f.edit->SetCheckOnExit(false);
    f.edit->setFocus();
    f.edit->selectAll();
    f.Type("999");
    f.other->setFocus();
    QApplication::processEvents();
    EXPECT_EQ(f.edit->Value(), 100);
    EXPECT_EQ(f.edit->Text(), "100");
}

TEST(CurrencyEdit, EscapeRestoresAndPasteIsChecked) {
    NumForm f;
    f.edit->SetValue(42);
    f.edit->selectAll();
    f.Type("7");
    // Escape drops the typed 7 and brings back the value the edit had.
    QTest::keyClick(f.edit, Qt::Key_Escape);
    EXPECT_EQ(f.edit->Text(), "42");
    QApplication::clipboard()->setText("abc");
    f.edit->selectAll();
    QTest::keyClick(f.edit, Qt::Key_V, Qt::ControlModifier);
    // Pasting text that is no number beeps and leaves the text as it was.
    EXPECT_EQ(f.edit->Text(), "42");
    EXPECT_EQ(f.Beeps(), 1);
    QApplication::clipboard()->setText("17.5");
    f.edit->selectAll();
    QTest::keyClick(f.edit, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(f.edit->Value(), 17.5);
}

// The form and the open pop-up in one picture, the pop-up under the edit.
QImage FormWithPopup(QWidget& form, QWidget& popup) {
    // The pop-up's pos() is compared with the form's global origin, which turns it into form
    // coordinates before both are drawn.
    const QPoint at = popup.pos() - form.mapToGlobal(QPoint(0, 0));
    // The picture grows to hold a pop-up that hangs below or beside the form. The white fill shows
    // where neither one covers.
    QImage picture(std::max(form.width(), at.x() + popup.width()), std::max(form.height(), at.y() + popup.height()),
                   QImage::Format_RGB32);
    picture.fill(Qt::white);
    QPainter painter(&picture);
    painter.drawPixmap(0, 0, form.grab());
    painter.drawPixmap(at, popup.grab());
    return picture;
}

TEST(CurrencyEdit, PopupCalculatorOpensAcceptsAndCancels) {
    NumForm f;
    f.form.resize(220, 80);
    f.edit->SetValue(1200);
    f.edit->AttachPopupCalculator();
    // Attaching the calculator gives the edit a 20-pixel button, where before it had none.
    ASSERT_EQ(f.edit->ButtonWidth(), 20);
    auto* popup = dynamic_cast<TPopupCalculator*>(f.edit->Popup());
    ASSERT_NE(popup, nullptr);
    QTest::mouseClick(f.edit->Button(), Qt::LeftButton);
    ASSERT_TRUE(f.edit->PopupVisible());
    EXPECT_TRUE(popup->isVisible());
    EXPECT_TRUE(f.edit->hasFocus());  // the pop-up never takes the focus
    EXPECT_EQ(popup->Calculator().Text(), "1200");
    f.Type("+34");
    EXPECT_EQ(popup->DisplayText(), "34");
    EXPECT_EQ(f.edit->Text(), "1200");  // the edit waits for the result
    // The shots directory is created first so that the save can succeed.
    QDir().mkpath(QStringLiteral(ORRISEL_SHOTS_DIR));
    EXPECT_TRUE(FormWithPopup(f.form, *popup).save(QStringLiteral(ORRISEL_SHOTS_DIR "/CurrencyEditCalculator.png")));
    QTest::keyClick(f.edit, Qt::Key_Return);  // '=' in the calculator, then accept
    EXPECT_FALSE(f.edit->PopupVisible());
    EXPECT_FALSE(popup->isVisible());
    EXPECT_EQ(f.edit->Value(), 1234);
    EXPECT_TRUE(f.edit->hasFocus());
    // The accepted result replaced the value, so at least one change was reported.
    EXPECT_GE(f.changes, 1);

    QTest::keyClick(f.edit, Qt::Key_Down, Qt::AltModifier);  // the click key opens it too
    ASSERT_TRUE(f.edit->PopupVisible());
    f.Type("9");
    QTest::keyClick(f.edit, Qt::Key_Escape);
    EXPECT_FALSE(f.edit->PopupVisible());
    // Escape closes the pop-up without taking the 9, so the value stays 1234.
    EXPECT_EQ(f.edit->Value(), 1234);

    QTest::mouseClick(f.edit->Button(), Qt::LeftButton);
    f.Type("1/0=");  // the error keeps the pop-up open
    EXPECT_TRUE(f.edit->PopupVisible());
    EXPECT_EQ(popup->DisplayText(), "Error");
    QTest::mouseClick(f.edit->Button(), Qt::LeftButton);  // a press on the button accepts
    EXPECT_FALSE(f.edit->PopupVisible());
    // Accepting while the display shows the error sets the value to 0.
    EXPECT_EQ(f.edit->Value(), 0);
}

}  // namespace
}  // namespace orrisel::controls
