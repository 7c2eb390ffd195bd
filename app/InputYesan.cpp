/*
 * Runs the budget line dialog. The constructor builds and wires the controls, Clear or Fill sets
 * the first contents, and OKButtonClick reads the controls through ReadLine and hands the line to
 * TYesanLogic::SaveYesanLine. In add mode the dialog stays open and clears after each stored line;
 * in edit mode it closes with Accepted after the first one. stored_ records whether any line was
 * saved; it becomes both the close button's result and RunLineWindow's return value.
 */
#include "app/InputYesan.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <cmath>

#include "app/AddFunc.h"
#include "app/ItemList.h"
#include "controls/CurrEdit.h"
#include "platform/ui/QtText.h"

namespace orrisel::app {

namespace {

const std::string IncomeKind = "\xBC\xF6\xC0\xD4";   // 수입
const std::string OutcomeKind = "\xC1\xF6\xC3\xE2";  // 지출
const std::string Notice = "\xBE\xCB\xB8\xB2";       // 알림

QLabel* Caption(QWidget* parent, const std::string& text) { return new QLabel(ui::ToQString(text), parent); }

}  // namespace

TInputYesanForm::TInputYesanForm(TYesanLogic& yesan, bool append, QWidget* parent)
    : QDialog(parent), yesan_(yesan), append_(append) {
    BuildLayout();
    // activated fires only on a user's choice, so the setCurrentIndex calls in Clear and Fill do
    // not trigger it; those functions load the items themselves.
    connect(ComboBox1, &QComboBox::activated, this, [this](int) { ComboBox1Change(); });
    // textEdited fires only for typing, not for setText, so ItemEdited's own setText calls do not
    // run it again.
    connect(ComboBox2->lineEdit(), &QLineEdit::textEdited, this, [this](const QString& text) { ItemEdited(text); });
    connect(OKButton, &QPushButton::clicked, this, [this] { OKButtonClick(); });
    // Close reports Accepted when any line was stored, even in add mode, where 확인 keeps the dialog
    // open.
    connect(CloseButton, &QPushButton::clicked, this, [this] { done(stored_ ? Accepted : Rejected); });
}

void TInputYesanForm::BuildLayout() {
    ComboBox1 = new QComboBox(this);
    ComboBox1->addItem(ui::ToQString(IncomeKind));
    ComboBox1->addItem(ui::ToQString(OutcomeKind));
    ComboBox2 = new QComboBox(this);
    ComboBox2->setEditable(true);
    // Typed items are not added to the list, which holds only the items read from Config.ini.
    ComboBox2->setInsertPolicy(QComboBox::NoInsert);
    CurrEdit = new controls::TCurrencyEdit(this);
    BigoMemo = new QPlainTextEdit(this);
    OKButton = new QPushButton(ui::ToQString("\xC8\xAE\xC0\xCE(&O)"), this);     // 확인(&O)
    CloseButton = new QPushButton(ui::ToQString("\xB4\xDD\xB1\xE2(&C)"), this);  // 닫기(&C)
    // With no auto-default button, Enter presses neither 확인 nor 닫기.
    OKButton->setAutoDefault(false);
    CloseButton->setAutoDefault(false);

    auto* grid = new QGridLayout(this);
    grid->addWidget(Caption(this, "\xB1\xB8\xBA\xD0"), 0, 0);  // 구분
    grid->addWidget(ComboBox1, 0, 1);
    grid->addWidget(Caption(this, "\xC7\xD7\xB8\xF1"), 1, 0);  // 항목
    grid->addWidget(ComboBox2, 1, 1);
    grid->addWidget(Caption(this, "\xB1\xDD\xBE\xD7"), 2, 0);  // 금액
    grid->addWidget(CurrEdit, 2, 1);
    grid->addWidget(Caption(this, "\xBC\xBC\xBA\xCE\xB3\xBB\xBF\xAA"), 3, 0, Qt::AlignTop);  // 세부내역
    grid->addWidget(BigoMemo, 3, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(OKButton);
    buttons->addWidget(CloseButton);
    grid->addLayout(buttons, 4, 0, 1, 2);
    resize(340, 260);
}

void TInputYesanForm::LoadItems(const std::string& kind) {
    ComboBox2->clear();
    for (const std::string& item :
         LoadItemList(yesan_.Directories().ProgramDir + "Config.ini", kind + "\xC7\xD7\xB8\xF1", true))  // 항목
        ComboBox2->addItem(ui::ToQString(item));
    // Reloading empties the item text; Fill sets it again afterwards.
    ComboBox2->setEditText({});
}

void TInputYesanForm::Clear() {
    ComboBox1->setCurrentIndex(0);
    LoadItems(IncomeKind);
    CurrEdit->SetValue(0);
    BigoMemo->clear();
}

void TInputYesanForm::Fill(const YesanLine& line) {
    // Any kind other than 수입 shows as 지출.
    ComboBox1->setCurrentIndex(line.Kind == IncomeKind ? 0 : 1);
    // Items must load before the item text is set, because LoadItems empties the text.
    LoadItems(ui::FromQString(ComboBox1->currentText()));
    ComboBox2->setEditText(ui::ToQString(line.Item));
    CurrEdit->SetValue(static_cast<double>(line.Amount.scaled) / Currency::Scale);
    BigoMemo->setPlainText(ui::ToQString(line.Bigo));
}

void TInputYesanForm::ComboBox1Change() { LoadItems(ui::FromQString(ComboBox1->currentText())); }

void TInputYesanForm::ItemEdited(const QString& text) {
    const std::optional<std::string> item = ui::TryFromQString(text);
    QLineEdit* edit = ComboBox2->lineEdit();
    const int caret = edit->cursorPosition();
    if (!item) {
        // A character the ledger cannot store: the text goes back one step.
        QString kept = text;
        // Removes the character before the caret, the one just typed; a caret at 0 removes the
        // first character instead.
        kept.remove(std::max(0, caret - 1), 1);
        edit->setText(kept);
        ShowInfo("\xC0\xD4\xB7\xC2\xC7\xD2 \xBC\xF6 \xBE\xF8\xB4\xC2 \xB1\xDB\xC0\xDA\xC0\xD4\xB4\xCF\xB4\xD9.",  // 입력할 수 없는 글자입니다.
                 Notice);
        return;
    }
    const std::string cut = CutYesanItem(*item);
    // When nothing was cut, the text stays as typed and the caret stays where it is.
    if (cut.size() == item->size()) return;
    edit->setText(ui::ToQString(cut));
    // setText moves the caret to the end, so the old position is put back within the shorter text:
    // a caret at 7 in a text cut to 5 characters lands at 5.
    edit->setCursorPosition(std::min(caret, static_cast<int>(edit->text().size())));
}

std::optional<YesanLine> TInputYesanForm::ReadLine() {
    const std::optional<std::string> item = ui::TryFromQString(ComboBox2->currentText());
    const std::optional<std::string> bigo = ui::TryFromQString(BigoMemo->toPlainText());
    if (!item || !bigo) {
        ShowInfo("\xC0\xFA\xC0\xE5\xC7\xD2 \xBC\xF6 \xBE\xF8\xB4\xC2 \xB1\xDB\xC0\xDA\xB0\xA1 \xC0\xD6\xBD\xC0\xB4\xCF\xB4\xD9.",  // 저장할 수 없는 글자가 있습니다.
                 Notice);
        return std::nullopt;
    }
    YesanLine line;
    line.Kind = ui::FromQString(ComboBox1->currentText());
    // The item is cut again here, because text set by Fill or picked from the list never passes
    // through ItemEdited.
    line.Item = CutYesanItem(*item);
    // llround turns the edit's double into whole scaled units, so a floating-point value just
    // below a unit boundary is not truncated one unit short.
    line.Amount = Currency::FromScaled(std::llround(CurrEdit->Value() * Currency::Scale));
    line.Bigo = *bigo;
    return line;
}

void TInputYesanForm::OKButtonClick() {
    // Only an empty text is refused; blanks count as a name.
    if (ComboBox2->currentText().isEmpty()) {
        ShowInfo("\xC7\xD7\xB8\xF1\xB8\xED\xC0\xBB \xC0\xD4\xB7\xC2\xC7\xD8 \xC1\xD6\xBC\xBC\xBF\xE4", Notice);  // 항목명을 입력해 주세요
        return;
    }
    const std::optional<YesanLine> line = ReadLine();
    if (!line) return;
    // The line and the mode go to the budget logic, which does the storing; stored_ then marks
    // that something was saved.
    yesan_.SaveYesanLine(*line, append_);
    stored_ = true;
    if (append_) Clear();
    else done(Accepted);
}

namespace {

bool RunLineWindow(TYesanLogic& yesan, bool append, const std::string& caption, const YesanLine* line,
                   QWidget* parent) {
    TInputYesanForm form(yesan, append, parent);
    form.setWindowTitle(ui::ToQString(caption));
    // Editing starts from the given line, adding from an emptied form.
    if (line) form.Fill(*line);
    else form.Clear();
    CenterForm(form);
    form.exec();
    // The result is whether anything was stored, not the code that exec returned.
    return form.Stored();
}

}  // namespace

bool ShowInputYesanForAdd(TYesanLogic& yesan, QWidget* parent) {
    return RunLineWindow(yesan, true, "\xBF\xB9\xBB\xEA - \xC3\xDF\xB0\xA1\xC7\xCF\xB1\xE2", nullptr, parent);  // 예산 - 추가하기
}

bool ShowInputYesanForEdit(TYesanLogic& yesan, const YesanLine& line, QWidget* parent) {
    return RunLineWindow(yesan, false, "\xBF\xB9\xBB\xEA - \xC6\xED\xC1\xFD\xC7\xCF\xB1\xE2", &line, parent);  // 예산 - 편집하기
}

}  // namespace orrisel::app
