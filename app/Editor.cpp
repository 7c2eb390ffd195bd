/*
 * Implements the memo editor for the four memo modes. MemoPlaceOf maps a mode to its table, key
 * field and caption prefix. ReadMemo and WriteMemo move one memo per key between that table and
 * the edit, converting between the stored CR LF line ends and "\n". TEditorForm builds the edit,
 * tool bar, menus and status panels, and loads the memo on its first show. Every close passes
 * through reject, which asks about unsaved text unless ExitClick or QuitWithoutSaving has already
 * set leaving_. Memo1Change refreshes the status on text, caret, modified-mark and key-release
 * changes.
 */
#include "app/Editor.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QStatusBar>
#include <QTextBlock>
#include <QToolBar>
#include <QVBoxLayout>

#include "app/AddFunc.h"
#include "app/InputSpk.h"
#include "app/MainData.h"
#include "platform/os/Clock.h"
#include "platform/os/DateText.h"
#include "platform/ui/Application.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/QtText.h"

namespace orrisel::app {

namespace {

const std::string Notice = "\xBE\xCB\xB8\xB2";  // 알림

}  // namespace

// Empty text stays empty, so no lone break is stored. Each '\n' gets a '\r' before it and a final
// CR LF is added, so "a\nb" becomes "a\r\nb\r\n".
std::string WithCrLf(const std::string& text) {
    if (text.empty()) return {};
    std::string stored;
    for (char c : text) {
        if (c == '\n') stored += '\r';
        stored += c;
    }
    return stored + "\r\n";  // every line ends with its break
}

// Every '\r' is dropped, then one trailing '\n'. So "a\r\nb\r\n" gives "a\nb", and "a\r\n\r\n"
// gives "a\n", keeping the round trip of WithCrLf("a\n").
std::string WithoutCrLf(const std::string& stored) {
    std::string text;
    for (char c : stored)
        if (c != '\r') text += c;
    if (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
}

namespace {

// Searches the place's key field for `key`. ReadMemo returns empty on false, and WriteMemo appends
// instead of editing.
bool LocateKey(const TMemoPlace& place, const std::string& key) {
    return place.Table->Locate(place.KeyField, {data::Variant(key)}, 0);
}

std::string Today() { return os::FormatDateTime("YYYY-MM-DD", os::Now()); }
std::string TimeNow() { return os::FormatDateTime("HH:NN:SS AM/PM", os::Now()); }

}  // namespace

// Year and budget-year memos share the AYearDate key field but live in different tables. Any mode
// outside these four gives nullopt: the form then shows an empty memo captioned with the key alone
// and writes nothing.
std::optional<TMemoPlace> MemoPlaceOf(TMainDataModule& data, int mode) {
    switch (mode) {
        case mmWeek: return TMemoPlace{data.WMemoTable, "AWeekDate", "\xC0\xCC\xC1\xD6\xC0\xC7 \xB8\xDE\xB8\xF0 - "};
        case mmMonth: return TMemoPlace{data.MMemoTable, "AMonthDate", "\xC0\xCC\xB4\xDE\xC0\xC7 \xB8\xDE\xB8\xF0 - "};
        case mmYear: return TMemoPlace{data.YMemoTable, "AYearDate", "\xBF\xC3\xC7\xD8\xC0\xC7 \xB8\xDE\xB8\xF0 - "};
        case mmYesan:
            return TMemoPlace{data.YesanMemoTable, "AYearDate",
                              "\xB3\xE2\xB0\xA3\xBF\xB9\xBB\xEA \xB8\xDE\xB8\xF0 - "};
        default: return std::nullopt;
    }
}

// A key with no row reads the same as an empty memo.
std::string ReadMemo(const TMemoPlace& place, const std::string& key) {
    if (!LocateKey(place, key)) return {};
    return WithoutCrLf(place.Table->FieldByName("AMemo").AsString());
}

// On failure while setting the memo or posting, the pending edit or append is cancelled before the
// exception goes on to the caller.
void WriteMemo(const TMemoPlace& place, const std::string& key, const std::string& text) {
    engine::TDbTable& table = *place.Table;
    if (LocateKey(place, key)) {
        table.Edit();
    } else {
        table.Append();
        table.FieldByName(place.KeyField).SetAsString(key);
    }
    try {
        table.FieldByName("AMemo").SetAsString(WithCrLf(text));
        table.Post();
    } catch (...) {
        table.Cancel();
        throw;
    }
}

// Takes 1-based values, so CaretStatus(3, 7) gives "3:7".
std::string CaretStatus(int line, int column) { return std::to_string(line) + ":" + std::to_string(column); }

// place_ is resolved once here; all later loads and saves use it.
TEditorForm::TEditorForm(TMainDataModule& data, int mode, std::string key, QWidget* parent)
    : QDialog(parent), place_(MemoPlaceOf(data, mode)), mode_(mode), key_(std::move(key)) {
    BuildLayout();
    // FormCreate: the picker; it goes with the window.
    Picker = new TInputSpChar(this);
    connect(Memo1, &QPlainTextEdit::textChanged, this, [this] { Memo1Change(); });
    connect(Memo1, &QPlainTextEdit::cursorPositionChanged, this, [this] { Memo1Change(); });
    // modificationChanged also fires when LoadMemo or SaveMemo clears the mark, so the "changed"
    // panel empties then.
    connect(Memo1, &QPlainTextEdit::modificationChanged, this, [this](bool) { Memo1Change(); });
    Memo1->installEventFilter(this);
}

TEditorForm::~TEditorForm() = default;

void TEditorForm::BuildLayout() {
    resize(560, 420);
    Memo1 = new QPlainTextEdit(this);
    Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
    Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    auto* status = new QStatusBar(this);
    status->setSizeGripEnabled(false);
    // A width of 0 means the panel has no fixed width and gets stretch 1, taking the rest of the
    // bar; the first two stay at 50 and 80.
    const int widths[] = {50, 80, 0};
    for (int i = 0; i < 3; ++i) {
        StatusPanels[i] = new QLabel(this);
        StatusPanels[i]->setFrameShape(QFrame::StyledPanel);
        if (widths[i]) StatusPanels[i]->setFixedWidth(widths[i]);
        status->addWidget(StatusPanels[i], widths[i] ? 0 : 1);
    }
    StatusPanels[0]->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    QWidget* tools = BuildToolBar();
    auto* bar = new QMenuBar(this);
    // setMenuBar places the menu bar above all the widgets added next: tools, then the edit, then
    // the status bar.
    layout->setMenuBar(bar);
    BuildMenus(bar);
    layout->addWidget(tools);
    layout->addWidget(Memo1, 1);
    layout->addWidget(status);
}

QWidget* TEditorForm::BuildToolBar() {
    auto* tools = new QToolBar(this);
    // Tool bar actions carry no shortcuts; the menu items hold the keys.
    auto add = [&](const char* caption, auto command) {
        tools->addAction(ui::ToQString(caption), this, command);
    };
    add("\xB4\xD9\xBD\xC3\xC0\xD0\xB1\xE2", [this] { LoadMemo(); });  // 다시읽기
    add("\xC0\xFA\xC0\xE5\xC7\xCF\xB1\xE2", [this] { SaveMemo(); });  // 저장하기
    tools->addSeparator();
    add("\xC0\xDA\xB8\xA3\xB1\xE2", [this] { Memo1->cut(); });                // 자르기
    add("\xBA\xB9\xBB\xE7\xC7\xCF\xB1\xE2", [this] { Memo1->copy(); });        // 복사하기
    add("\xBA\xD9\xC0\xCC\xB1\xE2", [this] { Memo1->paste(); });               // 붙이기
    tools->addSeparator();
    add("\xC6\xAF\xBC\xF6\xB9\xAE\xC0\xDA", [this] { ShowPicker(); });         // 특수문자
    return tools;
}

void TEditorForm::BuildMenus(QWidget* barWidget) {
    auto* bar = static_cast<QMenuBar*>(barWidget);
    auto item = [this](QMenu* menu, const char* caption, QKeySequence keys, auto command) {
        QAction* action = menu->addAction(ui::ToQString(caption), this, command);
        action->setShortcut(keys);
        action->setShortcutContext(Qt::WindowShortcut);
        addAction(action);  // the keys work with the menus closed
        return action;
    };
    FileMenu = bar->addMenu(ui::ToQString("\xC8\xAD\xC0\xCF(&F)"));  // 화일(&F)
    item(FileMenu, "\xB4\xD9\xBD\xC3\xC0\xD0\xB1\xE2", Qt::Key_F2, [this] { LoadMemo(); });
    item(FileMenu, "\xC0\xFA\xC0\xE5\xC7\xCF\xB1\xE2", QKeySequence("Ctrl+S"), [this] { SaveMemo(); });
    item(FileMenu, "\xC0\xFA\xC0\xE5\xBE\xCA\xB0\xED \xC1\xBE\xB7\xE1", QKeySequence("Ctrl+Q"),  // 저장않고 종료
         [this] { QuitWithoutSaving(); });
    item(FileMenu, "\xC1\xBE\xB7\xE1(&X)", QKeySequence("Ctrl+X"), [this] { ExitClick(); });  // 종료(&X)

    EditMenu = bar->addMenu(ui::ToQString("\xC6\xED\xC1\xFD(&E)"));  // 편집(&E)
    item(EditMenu, "\xBD\xC7\xC7\xE0\xC3\xEB\xBC\xD2(&Z)", QKeySequence("Ctrl+Z"), [this] { Memo1->undo(); });
    // Ctrl+X belongs to 종료(&X), the first in menu order; cut only shows it.
    QAction* cut = EditMenu->addAction(ui::ToQString("\xC0\xDA\xB8\xA3\xB1\xE2(&X)") + "\tCtrl+X", this,
                                       [this] { Memo1->cut(); });
    // The action has no shortcut set, so only the caption's "\tCtrl+X" text shows the key.
    cut->setShortcutContext(Qt::WidgetShortcut);
    item(EditMenu, "\xBA\xB9\xBB\xE7(&C)", QKeySequence("Ctrl+C"), [this] { Memo1->copy(); });
    item(EditMenu, "\xBA\xD9\xC0\xCC\xB1\xE2(&V)", QKeySequence("Ctrl+V"), [this] { Memo1->paste(); });

    ExtraMenu = bar->addMenu(ui::ToQString("\xBA\xCE\xB0\xA1\xB1\xE2\xB4\xC9(&S)"));  // 부가기능(&S)
    item(ExtraMenu, "\xC6\xAF\xBC\xF6\xB9\xAE\xC0\xDA", Qt::Key_F4, [this] { ShowPicker(); });
    // The date and time entries have no keys; they insert at the caret through InsertText.
    QMenu* stamp = ExtraMenu->addMenu(ui::ToQString("\xB3\xAF\xC2\xA5\xBD\xC3\xB0\xA3\xBB\xF0\xC0\xD4"));  // 날짜시간삽입
    stamp->addAction(ui::ToQString("\xB3\xAF\xC2\xA5/\xBD\xC3\xB0\xA3\xBB\xE7\xC0\xD4"), this,  // 날짜/시간사입
                     [this] { InsertText(Today() + " " + TimeNow()); });
    stamp->addAction(ui::ToQString("\xB3\xAF\xC2\xA5\xBB\xF0\xC0\xD4"), this, [this] { InsertText(Today()); });
    stamp->addAction(ui::ToQString("\xBD\xC3\xB0\xA3\xBB\xF0\xC0\xD4"), this, [this] { InsertText(TimeNow()); });
}

void TEditorForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Loads only on the first show, so showing the window again does not overwrite edits.
    if (loaded_) return;
    loaded_ = true;
    LoadMemo();
}

// With no place, the caption is just the key and the edit is empty. The mark is cleared so the
// close question only counts edits made after this load.
void TEditorForm::LoadMemo() {
    const std::string prefix = place_ ? place_->CaptionPrefix : std::string();
    setWindowTitle(ui::ToQString(prefix + key_));
    Memo1->setPlainText(place_ ? ui::ToQString(ReadMemo(*place_, key_)) : QString());
    Memo1->document()->setModified(false);
    Memo1Change();
}

bool TEditorForm::SaveMemo() {
    const std::optional<std::string> text = ui::TryFromQString(Memo1->toPlainText());
    // Unconvertible text keeps the window's text and modified mark, so closing still asks.
    if (!text) {
        ShowInfo("\xC0\xFA\xC0\xE5\xC7\xD2 \xBC\xF6 \xBE\xF8\xB4\xC2 \xB1\xDB\xC0\xDA\xB0\xA1 \xC0\xD6\xBD\xC0\xB4\xCF\xB4\xD9.",  // 저장할 수 없는 글자가 있습니다.
                 Notice);
        return false;
    }
    // With no place nothing is written, yet the mark is still cleared.
    if (place_) WriteMemo(*place_, key_, *text);
    Memo1->document()->setModified(false);
    Memo1Change();
    return true;
}

void TEditorForm::ExitClick() {
    // A failed save leaves the window open.
    if (!SaveMemo()) return;
    leaving_ = true;
    accept();
}

void TEditorForm::QuitWithoutSaving() {
    leaving_ = true;
    // Calls the base reject directly, skipping the question in the override.
    QDialog::reject();
}

void TEditorForm::reject() {
    // The close button and Esc: unsaved text is never dropped unasked.
    if (!leaving_ && Memo1->document()->isModified()) {
        const int answer = ui::Application().MessageBox(
            "\xB8\xDE\xB8\xF0\xB0\xA1 \xBA\xAF\xB0\xE6\xB5\xC7\xBE\xFA\xBD\xC0\xB4\xCF\xB4\xD9. "
            "\xC0\xFA\xC0\xE5\xC7\xCF\xBD\xC3\xB0\xDA\xBD\xC0\xB4\xCF\xB1\xEE?",  // 메모가 변경되었습니다. 저장하시겠습니까?
            Notice, ui::MB_YESNOCANCEL | ui::MB_ICONQUESTION);
        // Cancel keeps the window. Yes whose save fails also keeps it. No falls through and drops
        // the changes.
        if (answer == ui::IDCANCEL) return;
        if (answer == ui::IDYES && !SaveMemo()) return;
    }
    // Once set, later rejects of this window close without asking.
    leaving_ = true;
    QDialog::reject();
}

void TEditorForm::closeEvent(QCloseEvent* event) {
    reject();
    // The window is still visible when the question was cancelled or the save failed; the close is
    // then refused.
    if (isVisible()) event->ignore();
    else event->accept();
}

bool TEditorForm::eventFilter(QObject* watched, QEvent* event) {
    if (watched == Memo1) {
        if (event->type() == QEvent::ShortcutOverride) {
            // Ctrl+X goes to 종료(&X), not to the edit's own cut.
            auto* key = static_cast<QKeyEvent*>(event);
            if (key->key() == Qt::Key_X && key->modifiers() == Qt::ControlModifier) {
                // Ignoring the override and consuming it stops the edit from claiming Ctrl+X, so
                // the window shortcut of 종료(&X) receives it.
                event->ignore();
                return true;
            }
        } else if (event->type() == QEvent::KeyRelease) {
            Memo1Change();
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TEditorForm::Memo1Change() {
    const QTextCursor caret = Memo1->textCursor();
    // Qt's block number and position are 0-based; adding 1 shows the start of the text as "1:1".
    StatusPanels[0]->setText(ui::ToQString(CaretStatus(caret.blockNumber() + 1, caret.positionInBlock() + 1)));
    StatusPanels[1]->setText(Memo1->document()->isModified() ? ui::ToQString("\xBA\xAF\xB0\xE6\xB5\xCA...")  // 변경됨...
                                                             : QString());
}

// `panel` must be 0..2. This reads back what Memo1Change wrote.
std::string TEditorForm::Status(int panel) const { return ui::FromQString(StatusPanels[panel]->text()); }

// Inserts at the caret, replacing any selection.
void TEditorForm::InsertText(const std::string& text) { Memo1->insertPlainText(ui::ToQString(text)); }

void TEditorForm::ShowPicker() { Picker->ShowFor(Memo1); }

// Blocks until the window closes; the memo is stored only through the form's own save paths.
void ShowEditor(TMainDataModule& data, int mode, const std::string& key) {
    TEditorForm form(data, mode, key, ui::Application().MainForm());
    CenterForm(form);
    form.exec();
}

}  // namespace orrisel::app
