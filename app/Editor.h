#pragma once
// The memo editor: one free text per key in one of the four memo tables
// (week, month, year, budget year), loaded when the window shows, edited
// with the clipboard, date and time insertion and the special-character
// picker, and stored back on request.
//
// The memo is kept with CR LF line ends, as the tables have always held it.
// Closing with unsaved changes is always a choice: "종료(&X)" stores first,
// "저장않고 종료" drops them, and the window's close button asks.
#include <QDialog>
#include <optional>
#include <string>

class QLabel;
class QMenu;
class QPlainTextEdit;

namespace orrisel::engine {
class TDbTable;
}

namespace orrisel::app {

class TMainDataModule;
class TInputSpChar;

enum TMemoMode { mmWeek = 0, mmMonth = 1, mmYear = 2, mmYesan = 3 };

// Where the memos of a mode live and how its window is captioned.
struct TMemoPlace {
    engine::TDbTable* Table = nullptr;
    std::string KeyField;
    std::string CaptionPrefix;
};
// None for a mode outside 0..3.
std::optional<TMemoPlace> MemoPlaceOf(TMainDataModule& data, int mode);

// The memo of `key` with "\n" line ends; empty when there is none.
std::string ReadMemo(const TMemoPlace& place, const std::string& key);
// Stores `text` ("\n" line ends) as the memo of `key`, adding its row when new.
void WriteMemo(const TMemoPlace& place, const std::string& key, const std::string& text);

// Memo text as the tables keep it: every line ended by CR LF; and back to
// "\n" between lines.
std::string WithCrLf(const std::string& text);
std::string WithoutCrLf(const std::string& stored);

// The status panel of the caret: line and column counted from 1.
std::string CaretStatus(int line, int column);

class TEditorForm : public QDialog {
public:
    TEditorForm(TMainDataModule& data, int mode, std::string key, QWidget* parent = nullptr);
    ~TEditorForm() override;

    int Mode() const { return mode_; }
    const std::string& Key() const { return key_; }

    // 다시읽기: the stored memo, changes dropped.
    void LoadMemo();
    // 저장하기: false when the text holds characters the ledger cannot store
    // (the user was told; nothing stored).
    bool SaveMemo();
    // 종료(&X): stores, then closes.
    void ExitClick();
    // 저장않고 종료.
    void QuitWithoutSaving();
    // Memo text as the tables keep it: every line ended by CR LF; and back to
// "\n" between lines.
std::string WithCrLf(const std::string& text);
std::string WithoutCrLf(const std::string& stored);

// The status panels from the caret and the modified mark.
    void Memo1Change();
    // Replaces the selection with `text` (CP949).
    void InsertText(const std::string& text);
    void ShowPicker();
    std::string Status(int panel) const;

    QPlainTextEdit* Memo1 = nullptr;
    QLabel* StatusPanels[3] = {};
    QMenu* FileMenu = nullptr;
    QMenu* EditMenu = nullptr;
    QMenu* ExtraMenu = nullptr;
    TInputSpChar* Picker = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void reject() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildLayout();
    QWidget* BuildToolBar();
    void BuildMenus(QWidget* bar);

    std::optional<TMemoPlace> place_;
    int mode_;
    std::string key_;
    bool loaded_ = false;
    bool leaving_ = false;  // the close was chosen explicitly
};

// Runs the editor modally on the memo of `key` in `mode`.
void ShowEditor(TMainDataModule& data, int mode, const std::string& key);

}  // namespace orrisel::app
