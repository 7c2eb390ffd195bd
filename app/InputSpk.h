#pragma once
// The special-character picker: a small modeless window of eight pages of
// double-byte characters in grids of 15 columns; a double click on a cell
// puts its character in place of the target editor's selection.
//
// The window belongs to the editor that opens it, so it stays usable while
// that editor runs modally. It has no frame: its title panel drags it, a
// pin button keeps it on top, Esc and the close button close it.
#include <QWidget>
#include <string>
#include <vector>

class QPlainTextEdit;
class QTabWidget;
class QTableWidget;

namespace orrisel::controls {
class TUiSpeedButton;
}
namespace orrisel::ui {
class TLabel;
}

namespace orrisel::app {

// One page of the picker: its tab caption and its cells in reading order,
// each one CP949 character (a cell may hold two single-byte characters).
struct TSpCharPage {
    std::string Caption;
    std::vector<std::string> Cells;
};

constexpr int SpCharColumns = 15;

// The picker's characters as one text of two-byte cells, page after page.
const std::string& SpecialCharText();
// The eight pages, cut from SpecialCharText.
const std::vector<TSpCharPage>& SpecialCharPages();

class TInputSpChar : public QWidget {
public:
    explicit TInputSpChar(QWidget* owner);

    // Remembers `target` and shows the picker, centred over the main window
    // the first time.
    void ShowFor(QPlainTextEdit* target);
    // The double click on a cell of a page: its text replaces the target's
    // selection; an empty cell inserts nothing.
    void CellDblClick(int page, int row, int column);
    // The pin: topmost while down.
    void SetStayOnTop(bool on);

    ui::TLabel* Panel1 = nullptr;  // the title panel, "특수문자입력"
    controls::TUiSpeedButton* PinButton = nullptr;
    controls::TUiSpeedButton* CloseButton = nullptr;
    QTabWidget* PageControl = nullptr;
    std::vector<QTableWidget*> Grids;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPlainTextEdit* target_ = nullptr;
    bool placed_ = false;
    QPoint dragOffset_;
    bool dragging_ = false;
};

}  // namespace orrisel::app
