#pragma once
// The window of the engine's password dialog. The engine holds the dialog's
// behaviour and links no user interface; the ledger installs this window as
// the engine's password prompt at start.
#include <QDialog>
#include <string>

class QLineEdit;
class QPushButton;
class QGroupBox;

namespace orrisel::engine {
class TDbPasswordDialog;
}

namespace orrisel::app {

class TPasswordDialogView : public QDialog {
public:
    explicit TPasswordDialogView(engine::TDbPasswordDialog& dialog, QWidget* parent = nullptr);

    QGroupBox* PasswordGroup = nullptr;
    QLineEdit* Edit = nullptr;
    QPushButton* AddButton = nullptr;
    QPushButton* RemoveButton = nullptr;
    QPushButton* RemoveAllButton = nullptr;
    QPushButton* OKButton = nullptr;
    QPushButton* CancelButton = nullptr;

private:
    void EditChange(const QString& text);
    void UpdateButtons();
    void ClearAndFocus();

    engine::TDbPasswordDialog& dialog_;
    std::string lastText_;
};

// Makes the window the engine's password prompt.
void InstallPasswordDialog();

}  // namespace orrisel::app
