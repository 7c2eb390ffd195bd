/*
 * Implements the password prompt. TInputPassLogic holds the typed text and a confirmed flag; the
 * OK and cancel clicks set the flag and call the virtual CloseForm. TInputPassForm places its
 * controls at fixed positions and routes the edit's key presses through EditKeyPress and its text
 * changes through EditChange. InputPassword sets up a form, runs it modally and hands back the
 * text and whether it was confirmed.
 */
#include "app/InputPass.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QSignalBlocker>

#include "app/AddFunc.h"
#include "platform/ui/Application.h"
#include "platform/ui/Label.h"
#include "platform/ui/QtText.h"
#include "platform/ui/Resources.h"

namespace orrisel::app {

namespace {

// "암호에 쓸 수 없는 글자입니다. 한글, 영문, 숫자와 기호로 입력해 주세요."
const char* const RefusedText =
    "\xBE\xCF\xC8\xA3\xBF\xA1 \xBE\xB5 \xBC\xF6 \xBE\xF8\xB4\xC2 \xB1\xDB\xC0\xDA\xC0\xD4\xB4\xCF\xB4\xD9. "
    "\xC7\xD1\xB1\xDB, \xBF\xB5\xB9\xAE, \xBC\xFD\xC0\xDA\xBF\xCD \xB1\xE2\xC8\xA3\xB7\xCE "
    "\xC0\xD4\xB7\xC2\xC7\xD8 \xC1\xD6\xBC\xBC\xBF\xE4.";
const char* const NoticeCaption = "\xBE\xCB\xB8\xB2";             // "알림"
const char* const DefaultComment = "\xBE\xCF\xC8\xA3 \xC0\xD4\xB7\xC2";  // "암호 입력"
const char* const OKCaption = "\xC8\xAE\xC0\xCE(&O)";              // "확인(&O)"
const char* const CancelCaption = "\xC3\xEB\xBC\xD2(&C)";          // "취소(&C)"

constexpr int ClientWidth = 300, ClientHeight = 108, IconSize = 40;

QPushButton* Button(QWidget* parent, const char* caption, int x) {
    auto* button = new QPushButton(ui::ToQString(caption), parent);
    // Both buttons share y 72 and width 75; BtnOK at x 132 and BtnCancel at 213 leave 6 pixels
    // between them.
    button->setGeometry(x, 72, 75, 25);
    return button;
}

}  // namespace

void TInputPassLogic::BtnOKClick() {
    confirmed_ = true;
    CloseForm();
}

void TInputPassLogic::BtnCancelClick() {
    confirmed_ = false;
    CloseForm();
}

bool TInputPassLogic::EditKeyPress(int key) {
    switch (key) {
    // Enter and Escape in the edit act as the two buttons and are consumed; other keys return
    // false so the edit handles them.
    case Qt::Key_Return:
    case Qt::Key_Enter:
        BtnOKClick();
        return true;
    case Qt::Key_Escape:
        BtnCancelClick();
        return true;
    default:
        return false;
    }
}

bool TInputPassLogic::EditChange(const std::optional<std::string>& text) {
    if (!text) {
        // A refused change puts the last accepted text back into the edit. RestoreEdit blocks the
        // edit's signals, so this does not call EditChange again.
        RestoreEdit();
        ShowInfo(RefusedText, NoticeCaption);
        return false;
    }
    text_ = *text;
    return true;
}

TInputPassForm::TInputPassForm(QWidget* parent) : QDialog(parent) {
    setFixedSize(ClientWidth, ClientHeight);
    ProgramIcon = new QLabel(this);
    ProgramIcon->setGeometry(12, 12, IconSize, IconSize);
    ProgramIcon->setPixmap(QPixmap::fromImage(ui::LoadResourceImage("LOGO").scaled(
        IconSize, IconSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)));
    LbComment = new ui::TLabel(this);
    LbComment->setGeometry(64, 12, 224, 18);
    LbComment->SetTransparent(true);
    LbComment->SetCaption(DefaultComment);
    edResult = new QLineEdit(this);
    edResult->setGeometry(64, 34, 224, 22);
    edResult->setEchoMode(QLineEdit::Password);
    // This filter is what routes Enter and Escape to EditKeyPress.
    edResult->installEventFilter(this);
    BtnOK = Button(this, OKCaption, 132);
    BtnCancel = Button(this, CancelCaption, 213);

    connect(edResult, &QLineEdit::textChanged, this,
            [this](const QString& text) { EditChange(ui::TryFromQString(text)); });
    connect(BtnOK, &QPushButton::clicked, this, [this] { BtnOKClick(); });
    connect(BtnCancel, &QPushButton::clicked, this, [this] { BtnCancelClick(); });
}

void TInputPassForm::SetCaption(const std::string& caption) {
    caption_ = caption;
    setWindowTitle(ui::ToQString(caption));
}

const std::string& TInputPassForm::Comment() const { return LbComment->Caption(); }

void TInputPassForm::SetComment(const std::string& comment) { LbComment->SetCaption(comment); }

void TInputPassForm::SetText(const std::string& text) {
    // The logic's copy is set first so that RestoreEdit shows it, and the signal block keeps this
    // from running EditChange.
    TInputPassLogic::SetText(text);
    RestoreEdit();
}

void TInputPassForm::RestoreEdit() {
    const QSignalBlocker block(edResult);
    edResult->setText(ui::ToQString(Text()));
}

// The dialog closes with Accepted only when the flag is true, so exec's result matches
// Confirmed().
void TInputPassForm::CloseForm() { done(Confirmed() ? Accepted : Rejected); }

bool TInputPassForm::eventFilter(QObject* watched, QEvent* event) {
    if (watched == edResult && event->type() == QEvent::KeyPress)
        return EditKeyPress(static_cast<QKeyEvent*>(event)->key());
    return QDialog::eventFilter(watched, event);
}

bool InputPassword(const std::string& caption, const std::string& prompt, std::string& text) {
    TInputPassForm form;
    // Before the main window shows, Qt centres the prompt on the screen.
    if (const QWidget* main = ui::Application().MainForm(); main && main->isVisible()) CenterForm(form);
    // Confirmed starts false, so closing the window by any route other than OK or Enter reports it
    // as not confirmed.
    form.SetConfirmed(false);
    form.SetCaption(caption);
    form.SetComment(prompt);
    form.SetText(text);
    form.exec();
    // The text is copied back even on cancel, so callers check the returned flag before using it.
    text = form.Text();
    return form.Confirmed();
}

}  // namespace orrisel::app
