/*
 * Tests the Qt window that wraps an engine password dialog on the shared engine session. The first
 * test covers the window's fixed layout and how typing enables its buttons. It also checks that
 * Add and Remove change the session's passwords and that Cancel rejects. The second test installs
 * the window as the session's password prompt. It then works that modal window through a queued
 * call, so that GetPassword returns with the typed password added. TearDown undoes both the prompt
 * and the session activity, because Session() is shared by every test.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "app/PasswordDialog.h"
#include "engine/dataset/DbPasswordDialog.h"
#include "engine/base/DbSession.h"
#include "engine/dataset/DbSessionComponent.h"
#include "engine/dataset/DbSessionList.h"

namespace orrisel::app {
namespace {

class PasswordDialogTest : public ::testing::Test {
protected:
    void TearDown() override {
        // Removes the prompt installed by the second test so that later tests do not open a
        // window.
        engine::SetPasswordPrompt({});
        engine::Session().SetActive(false);
    }
    // Asks the engine session itself, not the window, whether it holds the password.
    bool Has(const char* password) { return engine::Session().EngineSession()->HasPassword(password); }
};

TEST_F(PasswordDialogTest, TheWindowDrivesTheSessionsPasswords) {
    engine::TDbPasswordDialog dialog(engine::Session());
    TPasswordDialogView view(dialog);
    EXPECT_EQ(view.windowTitle(), "Enter password");
    EXPECT_EQ(view.size(), QSize(273, 132));
    EXPECT_EQ(view.PasswordGroup->title(), "Password");
    EXPECT_EQ(view.Edit->echoMode(), QLineEdit::Password);
    EXPECT_TRUE(view.OKButton->isDefault());
    // With the edit still empty, Add, Remove and OK all start disabled.
    EXPECT_FALSE(view.AddButton->isEnabled());
    EXPECT_FALSE(view.RemoveButton->isEnabled());
    EXPECT_FALSE(view.OKButton->isEnabled());
    view.show();
    QTest::keyClicks(view.Edit, "Amen");
    EXPECT_TRUE(view.AddButton->isEnabled());
    EXPECT_TRUE(view.OKButton->isEnabled());
    view.AddButton->click();
    EXPECT_TRUE(Has("Amen"));
    // Adding clears the edit, which disables Add again. OK stays enabled because the session now
    // holds a password.
    EXPECT_EQ(view.Edit->text(), "");
    EXPECT_FALSE(view.AddButton->isEnabled());
    EXPECT_TRUE(view.OKButton->isEnabled()) << "a password was added";
    // Typing the same text again lets Remove drop that password from the session.
    QTest::keyClicks(view.Edit, "Amen");
    view.RemoveButton->click();
    EXPECT_FALSE(Has("Amen"));
    view.CancelButton->click();
    EXPECT_EQ(view.result(), QDialog::Rejected);
}

TEST_F(PasswordDialogTest, TheInstalledWindowAnswersOKWithTheTypedPassword) {
    // The queued lambda only runs once GetPassword's modal loop processes events, and by then the
    // window is the active modal widget.
    InstallPasswordDialog();
    // The modal window is worked once it shows.
    QMetaObject::invokeMethod(
        qApp,
        [] {
            // A failing ASSERT returns only from the lambda, and the modal window would then stay
            // open.
            auto* view = dynamic_cast<TPasswordDialogView*>(QApplication::activeModalWidget());
            ASSERT_NE(view, nullptr);
            QTest::keyClicks(view->Edit, "Hallelujah");
            view->OKButton->click();
        },
        Qt::QueuedConnection);
    // GetPassword returns true after OK, and the typed text is now one of the session's passwords.
    EXPECT_TRUE(engine::Session().GetPassword());
    EXPECT_TRUE(Has("Hallelujah"));
}

}  // namespace
}  // namespace orrisel::app
