#pragma once
// The start-up password prompt: the program's logo, a prompt line, a masked
// edit, OK and Cancel. TInputPassLogic holds the texts, the confirmed flag and
// the rules of the two buttons and the two keys; TInputPassForm is the thin
// dialog that shows them. InputPassword runs one prompt modally.
//
// Texts are CP949. The edit refuses a character CP949 cannot hold: it keeps
// its last text and the user is told why.
#include <QDialog>
#include <string>

class QLabel;
class QLineEdit;
class QPushButton;

namespace orrisel::app {

class TInputPassLogic {
public:
    TInputPassLogic() = default;
    virtual ~TInputPassLogic() = default;
    TInputPassLogic(const TInputPassLogic&) = delete;
    TInputPassLogic& operator=(const TInputPassLogic&) = delete;

    bool Confirmed() const { return confirmed_; }
    void SetConfirmed(bool value) { confirmed_ = value; }

    // BtnOK: sets the flag and closes.
    void BtnOKClick();
    // BtnCancel: clears the flag and closes.
    void BtnCancelClick();
    // A key pressed in the edit (a Qt::Key). Enter confirms like BtnOK, Esc
    // cancels like BtnCancel; true when the key was used and must go no
    // further.
    bool EditKeyPress(int key);

protected:
    virtual void CloseForm() {}
    // Tells the user that the typed character cannot be kept.
    static void RefuseText();

private:
    bool confirmed_ = false;
};

class TInputPassForm : public QDialog, public TInputPassLogic {
public:
    explicit TInputPassForm(QWidget* parent = nullptr);

    std::string Caption() const;
    void SetCaption(const std::string& caption);
    std::string Comment() const;  // LbComment
    void SetComment(const std::string& comment);
    // edResult's text.
    const std::string& Text() const { return text_; }
    void SetText(const std::string& text);

    QLabel* ProgramIcon = nullptr;  // the "LOGO" picture, stretched
    QLabel* LbComment = nullptr;
    QLineEdit* edResult = nullptr;
    QPushButton* BtnOK = nullptr;
    QPushButton* BtnCancel = nullptr;

protected:
    void CloseForm() override { close(); }
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void EditChange(const QString& text);

    std::string text_;
};

// Asks for a text in the prompt, centred over the main window, with `text`
// in the edit at first. True when the user confirmed; `text` then and also
// on cancel holds what the edit held.
bool InputPassword(const std::string& caption, const std::string& prompt, std::string& text);

}  // namespace orrisel::app
