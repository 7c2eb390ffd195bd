#pragma once
// The budget line window: the kind ("수입" / "지출"), the item (one of the
// kind's checked items of Config.Ini, or typed; at most the 10 bytes the
// budget table holds, never half a character), the amount and the remark.
// Adding stores each line and clears the window for the next; editing
// stores the line and closes. Lines go to the budget window's logic.
#include <QDialog>
#include <optional>
#include <string>

#include "app/Yesan.h"

class QComboBox;
class QPlainTextEdit;
class QPushButton;

namespace orrisel::app {

class TInputYesanForm : public QDialog {
public:
    TInputYesanForm(TYesanLogic& yesan, bool append, QWidget* parent = nullptr);

    // Every field emptied, the kind "수입" with its items.
    void Clear();
    // The window showing `line`.
    void Fill(const YesanLine& line);
    // The line the controls hold; none when a text holds characters the
    // ledger cannot store (the user was told).
    std::optional<YesanLine> ReadLine();
    // A kind change: its item list, the item emptied.
    void ComboBox1Change();
    // 확인: checks the item, stores the line; adding clears for the next
    // line, editing closes.
    void OKButtonClick();
    // Whether a line was stored while the window was open.
    bool Stored() const { return stored_; }

    QComboBox* ComboBox1 = nullptr;  // kind
    QComboBox* ComboBox2 = nullptr;  // item, editable
    controls::TCurrencyEdit* CurrEdit = nullptr;
    QPlainTextEdit* BigoMemo = nullptr;
    QPushButton* OKButton = nullptr;
    QPushButton* CloseButton = nullptr;

private:
    void BuildLayout();
    // Keeps the typed item within the table's size.
    void ItemEdited(const QString& text);
    void LoadItems(const std::string& kind);

    TYesanLogic& yesan_;
    bool append_;
    bool stored_ = false;
};

// The line window adding lines to the shown year; whether one was stored.
bool ShowInputYesanForAdd(TYesanLogic& yesan, QWidget* parent = nullptr);
// The line window changing the current line to what the user makes of
// `line`; whether it was stored.
bool ShowInputYesanForEdit(TYesanLogic& yesan, const YesanLine& line, QWidget* parent = nullptr);

}  // namespace orrisel::app
