/*
 * Edits the config file's income and outcome item lists in two checkable lists. TListSetLogic
 * holds both lists, each page's selected row, the accepted edit text and the drag source. Every
 * command changes these and then calls the virtual ListsChanged or RestoreEdit, which TListSetForm
 * answers by rebuilding both list widgets or rewriting the edit. Nothing reaches the file until 확인
 * runs Save, and FormShow must run Load before the dialog is used. The form's showing_ flag stops
 * the widgets' own signals, raised while it rebuilds them, from flowing back into the logic.
 */
#include "app/ListSet.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "app/Settings.h"
#include "controls/UiCtrls.h"
#include "platform/os/Collation.h"
#include "platform/os/Cp949.h"
#include "platform/ui/Application.h"
#include "platform/ui/IniFile.h"
#include "platform/ui/QtText.h"

namespace orrisel::app {

namespace {

const char* const FormCaption = "\xBC\xF6\xC0\xD4\xC1\xF6\xC3\xE2\xC7\xD7\xB8\xF1\xBC\xB3\xC1\xA4";  // 수입지출항목설정
const char* const NoticeCaption = "\xBE\xCB\xB8\xB2";                                               // 알림
// 항목명을 입력해 주세요.
const char* const EnterNameText = "\xC7\xD7\xB8\xF1\xB8\xED\xC0\xBB \xC0\xD4\xB7\xC2\xC7\xD8 \xC1\xD6\xBC\xBC\xBF\xE4.";
// 이미 항목명이 등록되어 있습니다.
const char* const DuplicateText =
    "\xC0\xCC\xB9\xCC \xC7\xD7\xB8\xF1\xB8\xED\xC0\xCC \xB5\xEE\xB7\xCF\xB5\xC7\xBE\xEE \xC0\xD6\xBD\xC0\xB4\xCF\xB4\xD9.";
// 삭제할 항목명을 선택해 주세요.
const char* const SelectDeleteText =
    "\xBB\xE8\xC1\xA6\xC7\xD2 \xC7\xD7\xB8\xF1\xB8\xED\xC0\xBB \xBC\xB1\xC5\xC3\xC7\xD8 \xC1\xD6\xBC\xBC\xBF\xE4.";
// 변경할 항목명을 선택해 주세요.
const char* const SelectRenameText =
    "\xBA\xAF\xB0\xE6\xC7\xD2 \xC7\xD7\xB8\xF1\xB8\xED\xC0\xBB \xBC\xB1\xC5\xC3\xC7\xD8 \xC1\xD6\xBC\xBC\xBF\xE4.";
// 항목명에 쓸 수 없는 글자입니다. 한글, 영문, 숫자와 기호로 입력해 주세요.
const char* const RefusedText =
    "\xC7\xD7\xB8\xF1\xB8\xED\xBF\xA1 \xBE\xB5 \xBC\xF6 \xBE\xF8\xB4\xC2 \xB1\xDB\xC0\xDA\xC0\xD4\xB4\xCF\xB4\xD9. "
    "\xC7\xD1\xB1\xDB, \xBF\xB5\xB9\xAE, \xBC\xFD\xC0\xDA\xBF\xCD \xB1\xE2\xC8\xA3\xB7\xCE "
    "\xC0\xD4\xB7\xC2\xC7\xD8 \xC1\xD6\xBC\xBC\xBF\xE4.";

// Indexed by page number, so IncomePage and OutcomePage must follow this order, which matches the
// tab order in BuildLayout.
const std::array<const std::string*, 2> Sections{&IncomeItemsSection, &OutcomeItemsSection};

std::string Trimmed(const std::string& text) {
    // Trims only spaces and tabs: blanks around "Rent" leave "Rent", and a text made only of
    // blanks becomes empty.
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

}  // namespace

// --- Logic ---

TListSetLogic::TListSetLogic(std::string configFile) : configFile_(std::move(configFile)) {}

void TListSetLogic::Load() {
    const ui::TIniFile ini(configFile_);
    for (int page : {IncomePage, OutcomePage}) {
        lists_[page] = LoadCheckList(ini, *Sections[page]);
        // Selections reset with the lists, since old row numbers need not fit the reloaded ones.
        selected_[page] = -1;
    }
    dragFrom_ = -1;
    // Redraws both pages from what was read.
    ListsChanged();
}

void TListSetLogic::Save() const {
    ui::TIniFile ini(configFile_);
    for (int page : {IncomePage, OutcomePage}) SaveCheckList(ini, *Sections[page], lists_[page]);
}

void TListSetLogic::SetActivePage(int page) {
    // Any other number, such as the -1 a tab widget reports with no current tab, falls back to the
    // income page; changing tabs also drops any drag in progress.
    page_ = page == OutcomePage ? OutcomePage : IncomePage;
    dragFrom_ = -1;
}

void TListSetLogic::SetItemIndex(int page, int index) {
    const int count = static_cast<int>(lists_.at(page).size());
    // Out-of-range rows, including the -1 a list reports with no current row, become no selection.
    selected_.at(page) = index >= 0 && index < count ? index : -1;
}

void TListSetLogic::SetChecked(int page, int index, bool checked) { lists_.at(page).at(index).Checked = checked; }

bool TListSetLogic::EditChange(const std::optional<std::string>& text) {
    if (!text) {
        // For a refused character, the edit shows the last accepted text again and the user is
        // told.
        RestoreEdit();
        ShowInfo(RefusedText, NoticeCaption);
        return false;
    }
    // Longer texts are cut to MaxNameBytes. The cut text becomes edit_, and RestoreEdit writes it
    // back, so the box never shows more than the logic holds.
    const std::string_view cut = os::CutCp949(*text, MaxNameBytes);
    edit_ = cut;
    if (cut.size() == text->size()) return true;
    RestoreEdit();
    return false;
}

bool TListSetLogic::Holds(const std::string& name) const {
    const std::vector<TCheckedItem>& list = lists_[page_];
    // Only the active page is searched, so the same name may appear once on each page; names count
    // as equal when os::AnsiCompareText returns 0.
    return std::any_of(list.begin(), list.end(),
                       [&](const TCheckedItem& item) { return os::AnsiCompareText(item.Name, name) == 0; });
}

std::string TListSetLogic::TakeName() {
    std::string name = Trimmed(edit_);
    // The edit empties whatever happens next, even when the name is then refused.
    edit_.clear();
    RestoreEdit();
    return name;
}

TListFocus TListSetLogic::AddButtonClick() {
    const std::string name = TakeName();
    if (name.empty()) {
        InfoBox(EnterNameText, NoticeCaption);
        return TListFocus::Edit;
    }
    if (Holds(name)) {
        InfoBox(DuplicateText, NoticeCaption);
        return TListFocus::None;
    }
    // A new item goes to the end of the active page and is not in use.
    Current().push_back({name, false});
    ListsChanged();
    return TListFocus::None;
}

TListFocus TListSetLogic::DeleteButtonClick() {
    const int index = selected_[page_];
    if (index < 0) {
        InfoBox(SelectDeleteText, NoticeCaption);
        return TListFocus::List;
    }
    // SetItemIndex, DragDrop and the resets keep selected_ within the list, so it names an
    // existing row here.
    Current().erase(Current().begin() + index);
    // As a list box does, the selection goes with the item.
    selected_[page_] = -1;
    ListsChanged();
    return TListFocus::None;
}

TListFocus TListSetLogic::RenameButtonClick() {
    const int index = selected_[page_];
    if (index < 0) {
        InfoBox(SelectRenameText, NoticeCaption);
        return TListFocus::List;
    }
    const std::string name = Trimmed(edit_);
    // Renaming an item to its own name counts as a duplicate too.
    if (!name.empty() && Holds(name)) {
        InfoBox(DuplicateText, NoticeCaption);
        return TListFocus::None;
    }
    // Unlike adding, renaming leaves the edit text in place.
    if (name.empty()) {
        InfoBox(SelectRenameText, NoticeCaption);
        return TListFocus::Edit;
    }
    Current()[index].Name = name;
    ListsChanged();
    return TListFocus::None;
}

void TListSetLogic::BeginDrag(int index) {
    // A press outside the rows starts no drag.
    dragFrom_ = index >= 0 && index < static_cast<int>(Current().size()) ? index : -1;
}

void TListSetLogic::DragOver(int index) {
    // While dragging, only the highlight follows the mouse; the order changes on the drop. Moves
    // within the same row do nothing, which spares a rebuild.
    if (!Dragging() || index < 0 || index >= static_cast<int>(Current().size()) || index == selected_[page_]) return;
    selected_[page_] = index;
    ListsChanged();
}

void TListSetLogic::DragDrop(int index) {
    const int from = dragFrom_;
    // Cleared first, so every way out of the drop ends the drag.
    dragFrom_ = -1;
    std::vector<TCheckedItem>& list = Current();
    if (from < 0 || index < 0 || index == from || index >= static_cast<int>(list.size())) return;
    TCheckedItem moved = std::move(list[from]);
    list.erase(list.begin() + from);
    // Removing and then inserting puts the item at the drop row: dragging A in A B C D from 0 to 2
    // gives B C D, then B C A D.
    list.insert(list.begin() + index, std::move(moved));
    selected_[page_] = index;
    ListsChanged();
}

// --- Window ---

namespace {

QPushButton* Button(const char* caption, QWidget* parent) {
    return new QPushButton(ui::ToQString(caption), parent);
}

controls::TUiCheckListBox* NewList(QWidget* parent) {
    auto* list = new controls::TUiCheckListBox(parent);
    list->SetStyle(controls::TListBoxStyle::lbOwnerDrawFixed);
    list->SetItemHeight(16);
    return list;
}

}  // namespace

TListSetForm::TListSetForm(std::string configFile, QWidget* parent)
    : QDialog(parent), TListSetLogic(std::move(configFile)) {
    setWindowTitle(ui::ToQString(FormCaption));
    // The widgets must exist before BindEvents connects to them.
    BuildLayout();
    BindEvents();
}

void TListSetForm::BuildLayout() {
    Edit1 = new QLineEdit(this);
    AddButton = Button("\xC3\xDF\xB0\xA1\xC7\xCF\xB1\xE2(&A)", this);     // 추가하기(&A)
    DeleteButton = Button("\xBB\xE8\xC1\xA6\xC7\xCF\xB1\xE2(&D)", this);  // 삭제하기(&D)
    RenameButton = Button("\xB3\xBB\xBF\xEB\xBA\xAF\xB0\xE6(&R)", this);  // 내용변경(&R)
    Button5 = Button("\xC1\xBE\xB7\xE1(&X)", this);                       // 종료(&X)
    BitBtn1 = Button("\xC8\xAE\xC0\xCE", this);                           // 확인
    BitBtn2 = Button("\xC3\xEB\xBC\xD2", this);                           // 취소
    // No button becomes the default, so Enter in the edit presses nothing.
    for (QPushButton* button : {AddButton, DeleteButton, RenameButton, Button5, BitBtn1, BitBtn2})
        button->setAutoDefault(false);

    PageControl1 = new QTabWidget(this);
    IncomeList = NewList(PageControl1);
    OutcomeList = NewList(PageControl1);
    PageControl1->addTab(IncomeList, ui::ToQString(IncomeItemsSection));
    PageControl1->addTab(OutcomeList, ui::ToQString(OutcomeItemsSection));
    PageControl1->setCurrentIndex(IncomePage);

    auto* commands = new QVBoxLayout;
    commands->addWidget(Edit1);
    for (QPushButton* button : {AddButton, DeleteButton, RenameButton}) commands->addWidget(button);
    commands->addStretch();
    commands->addWidget(Button5);
    auto* top = new QHBoxLayout;
    top->addWidget(PageControl1, 1);
    top->addLayout(commands);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch();
    bottom->addWidget(BitBtn1);
    bottom->addWidget(BitBtn2);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top, 1);
    layout->addLayout(bottom);
    resize(380, 320);
}

void TListSetForm::BindEvents() {
    // textChanged also fires for changes made in code; RestoreEdit blocks the edit's signals so
    // its own writes do not come back here.
    connect(Edit1, &QLineEdit::textChanged, this,
            [this](const QString& text) { EditChange(ui::TryFromQString(text)); });
    connect(AddButton, &QPushButton::clicked, this, [this] { Focus(AddButtonClick()); });
    connect(DeleteButton, &QPushButton::clicked, this, [this] { Focus(DeleteButtonClick()); });
    connect(RenameButton, &QPushButton::clicked, this, [this] { Focus(RenameButtonClick()); });
    connect(PageControl1, &QTabWidget::currentChanged, this, [this](int page) { SetActivePage(page); });
    // Only 확인 writes the file; 취소 and 종료 leave it as it was.
    connect(BitBtn1, &QPushButton::clicked, this, [this] {
        Save();
        done(ui::IDOK);
    });
    connect(BitBtn2, &QPushButton::clicked, this, &TListSetForm::reject);
    connect(Button5, &QPushButton::clicked, this, &TListSetForm::reject);
    for (int page : {IncomePage, OutcomePage}) {
        controls::TUiCheckListBox* list = List(page);
        list->viewport()->installEventFilter(this);
        list->OnStateChange = [this, page, list](QObject*, int index) {
            // Ignored during a rebuild, when the form itself sets the check marks.
            if (!showing_) SetChecked(page, index, list->Checked(index));
        };
        connect(list, &QListWidget::currentRowChanged, this, [this, page](int row) {
            // During a rebuild, the list's own row changes would otherwise overwrite the selection
            // the logic is restoring.
            if (!showing_) SetItemIndex(page, row);
        });
    }
}

void TListSetForm::FormShow() {
    Load();
    // Keeps the logic's page in step with the tab shown.
    SetActivePage(PageControl1->currentIndex());
}

// Esc and the window's close button also come here, so every way out other than 확인 returns
// ui::IDCANCEL.
void TListSetForm::reject() { done(ui::IDCANCEL); }

void TListSetForm::ListsChanged() {
    showing_ = true;
    for (int page : {IncomePage, OutcomePage}) {
        controls::TUiCheckListBox* list = List(page);
        const std::vector<TCheckedItem>& items = Items(page);
        // Each page is rebuilt whole from the logic, with its check marks and its selected row.
        list->Clear();
        for (std::size_t i = 0; i < items.size(); ++i) {
            list->Items().Add(items[i].Name);
            list->SetChecked(static_cast<int>(i), items[i].Checked);
        }
        list->SetItemIndex(ItemIndex(page));
    }
    showing_ = false;
}

void TListSetForm::RestoreEdit() {
    const QSignalBlocker block(Edit1);
    Edit1->setText(ui::ToQString(EditText()));
}

void TListSetForm::Focus(TListFocus focus) {
    if (focus == TListFocus::Edit) Edit1->setFocus();
    if (focus == TListFocus::List) List(ActivePage())->setFocus();
}

bool TListSetForm::eventFilter(QObject* watched, QEvent* event) {
    // Every event on either list's viewport goes to ListMouse, which lets through everything
    // except mouse presses, moves and releases.
    for (int page : {IncomePage, OutcomePage})
        if (watched == List(page)->viewport()) return ListMouse(page, event);
    return QDialog::eventFilter(watched, event);
}

bool TListSetForm::ListMouse(int page, QEvent* event) {
    const auto type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseMove && type != QEvent::MouseButtonRelease)
        return false;
    auto* mouse = static_cast<QMouseEvent*>(event);
    const QPoint at = mouse->position().toPoint();
    const int index = List(page)->ItemAtPos({at.x(), at.y()}, true);
    // Events on the page that is not shown are ignored.
    if (page != ActivePage()) return false;
    if (type == QEvent::MouseButtonPress) {
        if (mouse->button() == Qt::LeftButton) BeginDrag(index);
        return false;  // the list selects and toggles as usual
    }
    if (!Dragging()) return false;
    if (type == QEvent::MouseMove) {
        DragOver(index);
        // The move is consumed so the list's own press-and-move selection does not fight the drag
        // highlight.
        return true;
    }
    // Only a left-button release drops the item.
    if (mouse->button() == Qt::LeftButton) DragDrop(index);
    return false;  // the list ends its own press
}

// Returns the dialog's result: ui::IDOK after a save, or ui::IDCANCEL.
int ShowListSetForm(const std::string& programDir) {
    TListSetForm form(ConfigFileName(programDir), ui::Application().MainForm());
    CenterForm(form);
    // Load runs before exec, so the lists are full when the dialog appears.
    form.FormShow();
    return form.exec();
}

}  // namespace orrisel::app
