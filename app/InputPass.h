#pragma once
// The start-up password prompt: the program's logo, a prompt line, a masked
// edit, OK and Cancel. TInputPassLogic holds the texts, the confirmed flag and
// the rules of the two buttons and the two keys; TInputPassForm is the thin
// dialog that shows them. InputPassword runs one prompt modally.
//
// Texts are CP949. The edit refuses a character CP949 cannot hold: it keeps
// its last text and the user is told why.
#include <QDialog>
#include <optional>
#include <string>

class QLabel;
class QLineEdit;
class QPushButton;

namespace orrisel::ui {
class TLabel;
}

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

    // edResult's text.
    const std::string& Text() const { return text_; }
    virtual void SetText(const std::string& text) { text_ = text; }
    // The edit changed to `text`, none when it holds a character CP949
    // lacks: then the edit goes back to the text it had, the user is told,
    // and false.
    bool EditChange(const std::optional<std::string>& text);

protected:
    virtual void CloseForm() {}
    // Shows Text() in the edit again.
    virtual void RestoreEdit() {}

private:
    bool confirmed_ = false;
    std::string text_;
};

class TInputPassForm : public QDialog, public TInputPassLogic {
public:
    explicit TInputPassForm(QWidget* parent = nullptr);

    const std::string& Caption() const { return caption_; }
    void SetCaption(const std::string& caption);
    const std::string& Comment() const;  // LbComment's caption
    void SetComment(const std::string& comment);
    void SetText(const std::string& text) override;

    QLabel* ProgramIcon = nullptr;  // the "LOGO" picture, stretched
    ui::TLabel* LbComment = nullptr;
    QLineEdit* edResult = nullptr;
    QPushButton* BtnOK = nullptr;
    QPushButton* BtnCancel = nullptr;

protected:
    void CloseForm() override;
    void RestoreEdit() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::string caption_;
};

// Asks for a text in the prompt, centred over the main window (over the
// screen while that is not shown), with `text` in the edit at first. True when the user confirmed; `text` then and also
// on cancel holds what the edit held.
bool InputPassword(const std::string& caption, const std::string& prompt, std::string& text);

}  // namespace orrisel::app
