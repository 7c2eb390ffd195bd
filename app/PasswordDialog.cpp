/*
 * Puts a Qt window over the engine's password dialog. The window only lays out widgets and
 * forwards what the user does. TDbPasswordDialog holds the edit's text, the password list and
 * which buttons may be enabled. Each text change or button click goes to the engine first, and
 * then UpdateButtons reads the enable states back, so the widgets keep no state of their own.
 * InstallPasswordDialog registers a prompt that builds the window as a modal dialog each time the
 * engine asks for passwords.
 */
#include "app/PasswordDialog.h"

#include <QApplication>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>

#include "engine/dataset/DbPasswordDialog.h"
#include "platform/ui/QtText.h"

namespace orrisel::app {

namespace {
// Every button gets the same 75 by 25 pixel size at an absolute position, since the dialog uses no
// layout.
QPushButton* Button(QWidget* parent, const char* caption, int x, int y) {
    auto* button = new QPushButton(ui::ToQString(caption), parent);
    button->setGeometry(x, y, 75, 25);
    return button;
}
}  // namespace

TPasswordDialogView::TPasswordDialogView(engine::TDbPasswordDialog& dialog, QWidget* parent)
    : QDialog(parent), dialog_(dialog) {
    setWindowTitle(ui::ToQString(engine::TDbPasswordDialog::Caption));
    setFixedSize(engine::TDbPasswordDialog::ClientWidth, engine::TDbPasswordDialog::ClientHeight);
    PasswordGroup = new QGroupBox(ui::ToQString("Password"), this);
    PasswordGroup->setGeometry(8, 6, 257, 85);
    Edit = new QLineEdit(PasswordGroup);
    Edit->setGeometry(10, 22, 237, 21);
    Edit->setEchoMode(QLineEdit::Password);
    AddButton = Button(PasswordGroup, "&Add", 10, 52);
    RemoveButton = Button(PasswordGroup, "&Remove", 91, 52);
    RemoveAllButton = Button(PasswordGroup, "Re&move all", 172, 52);
    OKButton = Button(this, "&OK", 109, 99);
    CancelButton = Button(this, "Cancel", 190, 99);
    OKButton->setDefault(true);

    connect(Edit, &QLineEdit::textChanged, this, &TPasswordDialogView::EditChange);
    connect(AddButton, &QPushButton::clicked, this, [this] {
        dialog_.AddButtonClick();
        ClearAndFocus();
    });
    connect(RemoveButton, &QPushButton::clicked, this, [this] {
        dialog_.RemoveButtonClick();
        ClearAndFocus();
    });
    connect(RemoveAllButton, &QPushButton::clicked, this, [this] {
        dialog_.RemoveAllButtonClick();
        Edit->setFocus();
    });
    // The engine adds the edit's text when the dialog closed with OK.
    connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
    UpdateButtons();
    // The window is centred on the primary screen's free area; with no screen it stays where Qt
    // puts it.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

void TPasswordDialogView::EditChange(const QString& text) {
    // A text the code page cannot hold is refused: the edit keeps the last.
    const std::optional<std::string> bytes = ui::TryFromQString(text);
    if (!bytes) {
        // Signals are blocked while the old text is put back, or setText would re-enter
        // EditChange.
        const QSignalBlocker block(Edit);
        Edit->setText(ui::ToQString(lastText_));
        return;
    }
    // Only accepted text reaches lastText_, so a refused change always restores the last text the
    // code page could hold.
    lastText_ = *bytes;
    dialog_.SetEditText(lastText_);
    UpdateButtons();
}

void TPasswordDialogView::UpdateButtons() {
    AddButton->setEnabled(dialog_.AddButtonEnabled());
    RemoveButton->setEnabled(dialog_.RemoveButtonEnabled());
    OKButton->setEnabled(dialog_.OKButtonEnabled());
}

// Clear() emits textChanged, so EditChange first hands the engine an empty text; the explicit
// UpdateButtons still covers an edit that was already empty, where no signal fires.
void TPasswordDialogView::ClearAndFocus() {
    Edit->clear();
    UpdateButtons();
    Edit->setFocus();
}

void InstallPasswordDialog() {
    engine::SetPasswordPrompt([](engine::TDbPasswordDialog& dialog) {
        // The view lives on the stack for one prompt, and activeWindow may be null, which leaves
        // it without a parent. The engine learns only whether OK closed it.
        TPasswordDialogView view(dialog, QApplication::activeWindow());
        return view.exec() == QDialog::Accepted;
    });
}

}  // namespace orrisel::app
