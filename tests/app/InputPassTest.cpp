/*
 * Tests the password prompt in three layers. TInputPassLogic's key, button and text rules run with
 * CloseForm and RestoreEdit counted instead of acted on. TInputPassForm is driven by real Qt key
 * events and clicks. InputPassword shows the form modally and returns the confirmation and the
 * text. Text crosses between QString and CP949 byte strings through Utf8ToCp949 and ToQString, and
 * AnsweringServices records the messages asked instead of showing them. Modal tests queue their
 * actions with WhenShown before calling InputPassword, whose modal loop then runs them.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <cstdlib>
#include <functional>

#include "app/InputPass.h"
#include "controls/Shots.h"
#include "platform/os/Cp949.h"
#include "platform/ui/Answering.h"
#include "platform/ui/Label.h"
#include "platform/ui/QtText.h"

namespace orrisel::app {
namespace {

using os::Utf8ToCp949;

// The prompt as the main window asks it at start.
const std::string Caption = Utf8ToCp949("암호는?");
// Caption and Prompt are the byte strings InputPassword takes; the form is checked against their
// UTF-8 originals.
const std::string Prompt = Utf8ToCp949("정확하게 입력해 주세요");

// Counts the two overrides instead of closing a window or touching an edit, so the logic runs
// without a display.
class CountingPass : public TInputPassLogic {
public:
    int closes = 0, restores = 0;

protected:
    void CloseForm() override { ++closes; }
    void RestoreEdit() override { ++restores; }
};

// before, confirmed and used are the flag going in, the flag coming out, and whether the key was
// handled. Unhandled keys leave the flag as it was: A stays true and Tab stays false.
TEST(InputPassLogic, EnterConfirmsEscCancelsAndOtherKeysPassOn) {
    struct Case {
        int key;
        bool before, confirmed, used;
    } cases[] = {
        {Qt::Key_Return, false, true, true},
        {Qt::Key_Enter, false, true, true},  // the keypad's
        {Qt::Key_Escape, true, false, true},
        {Qt::Key_A, true, true, false},
        {Qt::Key_Tab, false, false, false},
    };
    for (const Case& c : cases) {
        CountingPass pass;
        pass.SetConfirmed(c.before);
        EXPECT_EQ(pass.EditKeyPress(c.key), c.used) << c.key;
        EXPECT_EQ(pass.Confirmed(), c.confirmed) << c.key;
        // A handled key closes the form exactly once; a key passed on never closes it.
        EXPECT_EQ(pass.closes, c.used ? 1 : 0) << c.key;
    }
}

// Both buttons on one object: OK sets the flag, Cancel clears it, and each closes once, giving two
// closes.
TEST(InputPassLogic, ButtonsSetTheFlagAndClose) {
    CountingPass pass;
    pass.BtnOKClick();
    EXPECT_TRUE(pass.Confirmed());
    pass.BtnCancelClick();
    EXPECT_FALSE(pass.Confirmed());
    EXPECT_EQ(pass.closes, 2);
}

// An empty optional is refused: the earlier text stays, RestoreEdit runs once, and one message
// with the shown caption is asked.
TEST(InputPassLogic, TextTheCodePageLacksIsRefusedWithAMessage) {
    ui::testing::AnsweringServices services;
    CountingPass pass;
    EXPECT_TRUE(pass.EditChange(Utf8ToCp949("주님")));
    EXPECT_EQ(pass.Text(), Utf8ToCp949("주님"));
    EXPECT_TRUE(services.Messages().asked.empty());

    EXPECT_FALSE(pass.EditChange(std::nullopt));
    EXPECT_EQ(pass.Text(), Utf8ToCp949("주님"));
    EXPECT_EQ(pass.restores, 1);
    ASSERT_EQ(services.Messages().asked.size(), 1u);
    EXPECT_EQ(services.Messages().asked[0].caption, Utf8ToCp949("알림"));
    EXPECT_NE(services.Messages().asked[0].text.find(Utf8ToCp949("쓸 수 없는 글자")), std::string::npos);
}

// Counts the key presses that reach the form itself.
class KeyCounter : public QObject {
public:
    int presses = 0;
    // Returns false so the event is still delivered; the filter only counts the key presses that
    // reach the form.
    bool eventFilter(QObject*, QEvent* event) override {
        presses += event->type() == QEvent::KeyPress;
        return false;
    }
};

// Each case starts with the flag opposite to its outcome. The spies check that the key went no
// further than the edit's own key handling: no returnPressed signal, and no key press reaching the
// form.
TEST(InputPassForm, KeysInTheEditActLikeTheButtonsAndGoNoFurther) {
    struct Case {
        const char* name;
        std::function<void(TInputPassForm&)> act;
        bool confirmed;
    } cases[] = {
        {"Enter", [](TInputPassForm& f) { QTest::keyClick(f.edResult, Qt::Key_Return); }, true},
        {"keypad Enter",
         [](TInputPassForm& f) { QTest::keyClick(f.edResult, Qt::Key_Enter, Qt::KeypadModifier); }, true},
        {"OK", [](TInputPassForm& f) { f.BtnOK->click(); }, true},
        {"Esc", [](TInputPassForm& f) { QTest::keyClick(f.edResult, Qt::Key_Escape); }, false},
        {"Cancel", [](TInputPassForm& f) { f.BtnCancel->click(); }, false},
    };
    for (const Case& c : cases) {
        TInputPassForm form;
        form.SetConfirmed(!c.confirmed);
        KeyCounter counter;
        form.installEventFilter(&counter);
        QSignalSpy returns(form.edResult, &QLineEdit::returnPressed);
        QSignalSpy finished(&form, &QDialog::finished);
        form.show();
        c.act(form);
        EXPECT_EQ(form.Confirmed(), c.confirmed) << c.name;
        // The dialog ends through accept or reject exactly once, with a result matching the flag.
        EXPECT_EQ(form.result(), c.confirmed ? QDialog::Accepted : QDialog::Rejected) << c.name;
        EXPECT_FALSE(form.isVisible()) << c.name;
        EXPECT_EQ(finished.count(), 1) << c.name;
        EXPECT_EQ(returns.count(), 0) << c.name << ": the edit saw the key";
        EXPECT_EQ(counter.presses, 0) << c.name << ": the key went on to the form";
    }
}

TEST(InputPassForm, TheEditIsMaskedAndKeepsOnlyWhatTheCodePageHolds) {
    ui::testing::AnsweringServices services;
    TInputPassForm form;
    EXPECT_EQ(form.edResult->echoMode(), QLineEdit::Password);
    EXPECT_EQ(form.edResult->displayText(), QString());
    EXPECT_EQ(form.Comment(), Utf8ToCp949("암호 입력"));
    EXPECT_EQ(form.BtnOK->text(), ui::ToQString(Utf8ToCp949("확인(&O)")));
    EXPECT_EQ(form.BtnCancel->text(), ui::ToQString(Utf8ToCp949("취소(&C)")));
    EXPECT_FALSE(form.ProgramIcon->pixmap().isNull());

    form.show();
    // insert skips key events, as text committed by an input method does.
    form.edResult->insert(QString::fromUtf8("주님1"));  // as an input method commits it
    EXPECT_EQ(form.Text(), Utf8ToCp949("주님1"));
    form.edResult->insert(QString::fromUtf8("\xF0\x9F\x98\x80"));  // an emoji CP949 lacks
    // The edit drops the emoji: its text and Text() stay at the last convertible value, and one
    // message is asked.
    EXPECT_EQ(form.edResult->text(), QString::fromUtf8("주님1"));
    EXPECT_EQ(form.Text(), Utf8ToCp949("주님1"));
    EXPECT_EQ(services.Messages().asked.size(), 1u);
    // keyClicks goes through the normal key path and appends to the kept text.
    QTest::keyClicks(form.edResult, "x");
    EXPECT_EQ(form.Text(), Utf8ToCp949("주님1x"));
}

// Works the prompt once it shows: `act` gets the modal form.
void WhenShown(std::function<void(TInputPassForm&)> act) {
    // Queued on qApp, so the lambda runs only once an event loop turns, which is inside
    // InputPassword's modal loop, when activeModalWidget is the prompt.
    QMetaObject::invokeMethod(
        qApp,
        [act] {
            auto* form = dynamic_cast<TInputPassForm*>(QApplication::activeModalWidget());
            ASSERT_NE(form, nullptr);
            act(*form);
            if (form->isVisible()) form->reject();  // never leave a test waiting
        },
        Qt::QueuedConnection);
}

// Each case types "7" after the given text, then presses Return or Escape; the text comes back as
// "주님7" either way.
TEST(InputPassword, CaptionPromptAndTextGoInAndTheTextComesBack) {
    struct Case {
        Qt::Key key;
        bool confirmed;
    } cases[] = {{Qt::Key_Return, true}, {Qt::Key_Escape, false}};
    for (const Case& c : cases) {
        std::string text = Utf8ToCp949("주님");
        bool shown = false;
        WhenShown([&](TInputPassForm& form) {
            shown = true;
            EXPECT_EQ(form.windowTitle(), QString::fromUtf8("암호는?"));
            EXPECT_EQ(form.Caption(), Caption);
            EXPECT_EQ(form.LbComment->text(), QString::fromUtf8("정확하게 입력해 주세요"));
            EXPECT_EQ(form.edResult->text(), QString::fromUtf8("주님"));
            EXPECT_FALSE(form.Confirmed());
            QTest::keyClicks(form.edResult, "7");
            QTest::keyClick(form.edResult, c.key);
        });
        // Blocks in the modal loop, during which the queued lambda checks the form and closes it.
        EXPECT_EQ(InputPassword(Caption, Prompt, text), c.confirmed);
        EXPECT_TRUE(shown);
        // The edit's text comes back also when the user cancels.
        EXPECT_EQ(text, Utf8ToCp949("주님7"));
    }
}

TEST(InputPassword, ShowsCentredOverTheShownMainWindow) {
    QWidget main;
    main.setGeometry(10, 10, 420, 300);  // well away from the screen's centre
    main.show();
    // The previous main form is restored afterwards, so later tests see the application as before.
    QWidget* previous = ui::Application().MainForm();
    ui::Application().SetMainForm(&main);
    QPoint centre;
    WhenShown([&](TInputPassForm& form) {
        centre = form.frameGeometry().center();
        form.BtnOK->click();
    });
    std::string text;
    EXPECT_TRUE(InputPassword(Caption, Prompt, text));
    ui::Application().SetMainForm(previous);
    // Centred before it showed: its window frame may shift it a little.
    const QPoint off = centre - main.frameGeometry().center();
    // A margin of four pixels either way allows for the frame shift the comment above describes.
    EXPECT_LE(std::abs(off.x()), 4) << centre.x();
    EXPECT_LE(std::abs(off.y()), 4) << centre.y();
}

// Passes when SaveShot reports that it saved the form's picture under "input-password".
TEST(InputPassword, LeavesAPicture) {
    TInputPassForm form;
    form.SetCaption(Caption);
    form.SetComment(Prompt);
    form.SetText("amen");
    form.show();
    EXPECT_TRUE(controls::testing::SaveShot(form, "input-password"));
}

}  // namespace
}  // namespace orrisel::app
