/*
 * Implements the entry window in two layers. TInputLogic keeps the kind, item list, amount, count
 * and remark, applies the rules, and calls the virtual ShowValues to redraw and CloseForm to
 * finish. TInputForm builds the controls, feeds typed values back through ReadControls and the
 * change handlers, and overrides those two hooks. ShowInputForm runs Prepare (which loads the
 * values), then exec, then Store on a confirming result. The showing_ flag keeps the controls'
 * change signals from writing back into the logic while ShowValues is filling them.
 */
#include "app/Input.h"

#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "app/AddFunc.h"
#include "app/ItemList.h"
#include "controls/CurrEdit.h"
#include "controls/UiSpeedButton.h"
#include "controls/UiSpin.h"
#include "platform/os/Cp949.h"
#include "platform/ui/QtText.h"

namespace orrisel::app {

namespace {

const char* const IncomeKind = "\xBC\xF6\xC0\xD4";  // 수입
const char* const ItemsSuffix = "\xC7\xD7\xB8\xF1";  // 항목
const char* const NoticeCaption = "\xBE\xCB\xB8\xB2";  // 알림
const char* const WarningCaption = "\xB0\xE6\xB0\xED";  // 경고
// "세부내역의 갯수가 0이므로, 최소값인 1로 설정합니다."
const char* const NoLinesText =
    "\xBC\xBC\xBA\xCE\xB3\xBB\xBF\xAA\xC0\xC7 \xB0\xB9\xBC\xF6\xB0\xA1 0\xC0\xCC\xB9\xC7\xB7\xCE, "
    "\xC3\xD6\xBC\xD2\xB0\xAA\xC0\xCE 1\xB7\xCE \xBC\xB3\xC1\xA4\xC7\xD5\xB4\xCF\xB4\xD9.";
// "비고에 쓸 수 없는 글자입니다. 한글, 영문, 숫자와 기호로 입력해 주세요."
const char* const RefusedBigoText =
    "\xBA\xF1\xB0\xED\xBF\xA1 \xBE\xB5 \xBC\xF6 \xBE\xF8\xB4\xC2 \xB1\xDB\xC0\xDA\xC0\xD4\xB4\xCF\xB4\xD9. "
    "\xC7\xD1\xB1\xDB, \xBF\xB5\xB9\xAE, \xBC\xFD\xC0\xDA\xBF\xCD \xB1\xE2\xC8\xA3\xB7\xCE "
    "\xC0\xD4\xB7\xC2\xC7\xD8 \xC1\xD6\xBC\xBC\xBF\xE4.";

// "세부내용의 합계값과 실제값이 다릅니다. 실제값을 보정하겠습니다."
const char* const AmountDiffersText =
    "\xBC\xBC\xBA\xCE\xB3\xBB\xBF\xEB\xC0\xC7 \xC7\xD5\xB0\xE8\xB0\xAA\xB0\xFA \xBD\xC7\xC1\xA6\xB0\xAA\xC0\xCC "
    "\xB4\xD9\xB8\xA8\xB4\xCF\xB4\xD9. \xBD\xC7\xC1\xA6\xB0\xAA\xC0\xBB \xBA\xB8\xC1\xA4\xC7\xCF\xB0\xDA\xBD\xC0"
    "\xB4\xCF\xB4\xD9.";

// Cuts to at most size bytes at a CP949 character boundary; a negative size is treated as 0 and
// gives an empty string.
std::string Cut(const std::string& text, int size) { return std::string(os::CutCp949(text, std::max(size, 0))); }

// The currency edit holds whole won as a double.
Currency FromWon(double won) { return Currency::FromScaled(std::llround(won * Currency::Scale)); }
// This is the inverse of FromWon. FromWon rounds won times Scale to the nearest integer rather
// than truncating, so a double just below a whole scaled value does not lose one unit.
double ToWon(Currency amount) { return static_cast<double>(amount.scaled) / Currency::Scale; }

}  // namespace

void WarnAmountCorrected() { InfoBox(AmountDiffersText, WarningCaption); }

// --- Values ---

Currency TEntryValues::Amount() const { return Kind == IncomeKind ? Income : Outcome; }

// Only the field of the entry's kind is written, and the other is left as it was. Any kind other
// than IncomeKind writes Outcome.
void TEntryValues::SetAmount(Currency amount) { (Kind == IncomeKind ? Income : Outcome) = amount; }

// --- Logic ---

TInputLogic::TInputLogic(TInputContext context) : context_(std::move(context)) {}

void TInputLogic::Load(const TEntryValues& values, std::vector<std::string> items) {
    kind_ = values.Kind;
    items_ = std::move(items);
    // An entry keeps its item even when the list no longer offers it.
    auto found = std::find(items_.begin(), items_.end(), values.Item);
    // Example: items {A, B} with the entry's item C become {C, A, B} with C selected. An empty
    // item is never inserted, so selection falls back to the first item.
    if (found == items_.end() && !values.Item.empty()) found = items_.insert(items_.begin(), values.Item);
    // -1 happens only for an empty list, and Item() then returns an empty string.
    itemIndex_ = items_.empty() ? -1 : static_cast<int>(found == items_.end() ? 0 : found - items_.begin());
    amount_ = values.Amount();
    // A stored count of 0 shows as 1, and anything above MaxCount shows as MaxCount.
    count_ = std::clamp(values.Account, MinCount, MaxCount);
    bigo_ = Cut(values.Bigo, context_.BigoSize);
    ShowValues();
}

void TInputLogic::Store(TEntryValues& values) const {
    values.Item = Cut(Item(), context_.ItemSize);
    values.SetAmount(amount_);
    values.Bigo = bigo_;
    values.Account = count_;
}

std::string TInputLogic::Item() const { return itemIndex_ < 0 ? std::string() : items_[itemIndex_]; }

void TInputLogic::SetItemIndex(int index) {
    itemIndex_ = index >= 0 && index < static_cast<int>(items_.size()) ? index : -1;
}

void TInputLogic::SetCount(int count) { count_ = std::clamp(count, MinCount, MaxCount); }

bool TInputLogic::BigoChange(const std::optional<std::string>& text) {
    if (!text) {
        ShowValues();
        ShowInfo(RefusedBigoText, NoticeCaption);
        return false;
    }
    bigo_ = Cut(*text, context_.BigoSize);
    // This is also false when the text was cut, so the caller redraws the shortened remark. For
    // example, 205 bytes with BigoSize 200 keep at most 200 bytes and return false.
    return bigo_.size() == text->size();
}

void TInputLogic::DetailButtonClick() {
    if (!context_.Details.Show) return;
    // The amount becomes whatever the detail window returns, replacing the typed one; the item
    // passed is the current selection, or empty when there is none.
    amount_ = context_.Details.Show(Item());
    ShowValues();
}

void TInputLogic::CountButtonClick() {
    const int lines = context_.Details.Count ? context_.Details.Count() : 0;
    // Without a Count callback the line count is 0, so the notice is shown and SetCount clamps 0
    // up to MinCount.
    if (lines == 0) ShowInfo(NoLinesText, NoticeCaption);
    SetCount(lines);
    ShowValues();
}

bool TInputLogic::CheckAmount() {
    const Currency sum = context_.Details.Sum ? context_.Details.Sum() : Currency{};
    // A zero total is taken as no detail lines, so an entry without lines keeps its typed amount;
    // an equal total needs no warning.
    if (sum == Currency{} || sum == amount_) return false;
    WarnAmountCorrected();
    amount_ = sum;
    ShowValues();
    return true;
}

void TInputLogic::Close(int result) {
    if (result == mrYes || result == mrOk) CheckAmount();
    CloseForm(result);
}

// --- The window ---

namespace {

QLabel* FieldLabel(const char* text, QWidget* parent) { return new QLabel(ui::ToQString(text), parent); }

QPushButton* Button(const char* text, QWidget* parent) {
    auto* button = new QPushButton(ui::ToQString(text), parent);
    button->setAutoDefault(false);
    return button;
}

}  // namespace

TInputForm::TInputForm(TInputContext context, QWidget* parent) : QDialog(parent), TInputLogic(std::move(context)) {
    BuildLayout();
    BindEvents();
}

void TInputForm::BuildLayout() {
    ItemCombo = new QComboBox(this);
    ItemCombo->setEditable(false);
    CurrEdit = new controls::TCurrencyEdit(this);
    CurrEdit->SetDecimalPlaces(0);
    AccountSpinEdit = new controls::TUiSpinEdit(this);
    AccountSpinEdit->SetMinValue(MinCount);
    AccountSpinEdit->SetMaxValue(MaxCount);
    AccountSpinEdit->SetValue(MinCount);
    BigoEdit = new QLineEdit(this);
    DetailButton = Button("\xBC\xBC\xBA\xCE\xB3\xBB\xBF\xAA", this);  // 세부내역
    UiSpeedButton1 = new controls::TUiSpeedButton(this);
    UiSpeedButton1->SetCaption("*");
    UiSpeedButton1->setFixedSize(23, 22);
    // "세부내역 갯수를 건수로 반영하기"
    UiSpeedButton1->setToolTip(ui::ToQString("\xBC\xBC\xBA\xCE\xB3\xBB\xBF\xAA \xB0\xB9\xBC\xF6\xB8\xA6 "
                                             "\xB0\xC7\xBC\xF6\xB7\xCE \xB9\xDD\xBF\xB5\xC7\xCF\xB1\xE2"));
    BitBtn1 = Button("\xC8\xAE\xC0\xCE(&O)", this);  // 확인(&O)
    BitBtn2 = Button("\xC3\xEB\xBC\xD2(&C)", this);  // 취소(&C)
    AddBtn = Button("\xC3\xDF\xB0\xA1(&A)", this);   // 추가(&A)

    auto* fields = new QGridLayout;
    fields->addWidget(FieldLabel(ItemsSuffix, this), 0, 0);
    fields->addWidget(ItemCombo, 0, 1, 1, 2);
    fields->addWidget(FieldLabel("\xB1\xDD\xBE\xD7", this), 1, 0);  // 금액
    fields->addWidget(CurrEdit, 1, 1);
    fields->addWidget(DetailButton, 1, 2);
    fields->addWidget(FieldLabel("\xB0\xC7\xBC\xF6", this), 2, 0);  // 건수
    fields->addWidget(AccountSpinEdit, 2, 1);
    fields->addWidget(UiSpeedButton1, 2, 2, Qt::AlignLeft);
    fields->addWidget(FieldLabel("\xBA\xF1\xB0\xED", this), 3, 0);  // 비고
    fields->addWidget(BigoEdit, 3, 1, 1, 2);
    fields->setColumnStretch(1, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    for (QPushButton* button : {AddBtn, BitBtn1, BitBtn2}) buttons->addWidget(button);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    layout->addSpacing(6);
    layout->addLayout(buttons);
    setFixedSize(330, 180);
    AddBtn->hide();
}

void TInputForm::BindEvents() {
    connect(ItemCombo, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (!showing_) SetItemIndex(index);
    });
    // Typing and leaving the amount or the count keep the logic in step.
    CurrEdit->OnChange = [this](QObject*) { ReadControls(); };
    AccountSpinEdit->OnChange = [this](QObject*) { ReadControls(); };
    CurrEdit->installEventFilter(this);
    AccountSpinEdit->installEventFilter(this);
    connect(BigoEdit, &QLineEdit::textChanged, this, [this](const QString& text) {
        // False means the remark was refused or cut, so the edit is redrawn from Bigo(). That
        // redraw sets showing_, so the textChanged it causes is ignored.
        if (!showing_ && !BigoChange(ui::TryFromQString(text))) ShowValues();
    });
    connect(DetailButton, &QPushButton::clicked, this, [this] {
        ReadControls();
        DetailButtonClick();
    });
    UiSpeedButton1->OnClick = [this](QObject*) { CountButtonClick(); };
    // Enter reaches the default button from any control.
    for (auto [button, result] : {std::pair{BitBtn1, mrYes}, std::pair{BitBtn2, mrNo}, std::pair{AddBtn, mrOk}})
        connect(button, &QPushButton::clicked, this, [this, result] {
            ReadControls();
            Close(result);
        });
}

void TInputForm::Prepare(const TEntryValues& values, std::vector<std::string> items) {
    setWindowTitle(ui::ToQString(values.Kind));
    AddBtn->show();
    DetailButton->setVisible(HasDetailButton());
    // Edit mode makes BitBtn1 the default and Add mode makes AddBtn the default. Setting the flag
    // on every button clears any earlier default.
    QPushButton* byDefault = DefaultResult() == mrYes ? BitBtn1 : AddBtn;
    for (QPushButton* button : {AddBtn, BitBtn1, BitBtn2}) button->setDefault(button == byDefault);
    Load(values, std::move(items));
}

void TInputForm::ShowValues() {
    // showing_ stays true across the whole redraw, so every control's change handler skips writing
    // back.
    showing_ = true;
    {
        const QSignalBlocker quiet(ItemCombo);
        ItemCombo->clear();
        for (const std::string& item : Items()) ItemCombo->addItem(ui::ToQString(item));
        ItemCombo->setCurrentIndex(ItemIndex());
    }
    CurrEdit->SetValue(ToWon(Amount()));
    AccountSpinEdit->SetValue(Count());
    // The remark is only reset when it differs. The cursor is kept, capped to the new length, so a
    // redraw during typing does not throw the cursor to the end.
    if (ui::TryFromQString(BigoEdit->text()) != Bigo()) {
        const int cursor = BigoEdit->cursorPosition();
        BigoEdit->setText(ui::ToQString(Bigo()));
        BigoEdit->setCursorPosition(std::min(cursor, static_cast<int>(BigoEdit->text().size())));
    }
    showing_ = false;
}

void TInputForm::ReadControls() {
    if (showing_) return;
    SetAmount(FromWon(CurrEdit->Value()));
    SetCount(static_cast<int>(AccountSpinEdit->AsInteger()));
}

void TInputForm::CloseForm(int result) { done(result); }

// Escape and closing the window give mrCancel (2), which differs from mrNo (7) given by BitBtn2.
void TInputForm::reject() { done(mrCancel); }

bool TInputForm::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::FocusOut) {
        ReadControls();
        // Only leaving the amount runs the amount check, so a typed amount that differs from the
        // detail total is corrected as soon as focus leaves it.
        if (watched == CurrEdit) CheckAmount();
    }
    return QDialog::eventFilter(watched, event);
}

int ShowInputForm(TEntryValues& values, const TInputContext& context) {
    TInputForm form(context);
    CenterForm(form);
    form.Prepare(values, LoadItemList(context.ConfigFile, values.Kind + ItemsSuffix, true));
    const int result = form.exec();
    if (result == mrYes || result == mrOk) form.Store(values);
    return result;
}

}  // namespace orrisel::app
