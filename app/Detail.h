#pragma once
// The detail window: the named lines of the current entry (the data module's
// DetailTable, restricted to the entry by its master link), the recent-detail
// panel that offers the names used before under the same item by 가나다 tab
// so one click adds a line, and the name list's text export.
//
// While the window exists the detail table's after-post event is its own:
// each posted line with a name keeps PrDetail at one row per (item, name)
// with the newest amount. TDetailLogic holds that behaviour without a
// screen; TDetailForm is the thin Qt window.
#include "app/FormDialog.h"
#include <array>
#include <functional>
#include <string>
#include <vector>

#include "app/ReportOutput.h"
#include "platform/os/Money.h"

class QSplitter;
class QTabBar;
class QWidget;

namespace orrisel::data {
class TDataSet;
}
namespace orrisel::controls {
class TUiDBGrid;
class TUiSpeedButton;
}
namespace orrisel::ui {
class TDBNavigator;
class TLabel;
class TPopupMenu;
}

namespace orrisel::app {

class TMainFormLogic;
class TMainDataModule;

// The tabs over the name list: "가" .. "하", then "기타".
extern const std::array<std::string, 15> NameTabs;
// The navigator's hints over detail lines, in button order.
extern const std::array<std::string, 10> DetailNavigatorHints;

// The name list's condition for a tab (its index in NameTabs).
std::string NameListCondition(int tab);

// The export's last line: every name followed by a blank, with CR LF after
// every `perLine`-th name (perLine below 1 counts as 1).
std::string NameListLine(const std::vector<std::string>& names, int perLine);

class TDetailLogic {
public:
    // `item` is the entry's item; the name list and the recent-detail upkeep
    // work under it.
    TDetailLogic(TMainFormLogic& main, std::string item);
    ~TDetailLogic();
    TDetailLogic(const TDetailLogic&) = delete;
    TDetailLogic& operator=(const TDetailLogic&) = delete;

    const std::string& Item() const { return item_; }
    TMainFormLogic& Main() const { return main_; }
    TMainDataModule& Data() const;

    // The name list (NameListQuery) for the tab, under the item, by name.
    int Tab() const { return tab_; }
    void SetTab(int tab);
    void RefreshNameList();
    // The names the list shows now, in order.
    std::vector<std::string> ListedNames() const;

    // "추가": a detail line with the name list's current name and amount,
    // posted; false when the list's current row has no name.
    bool AddFromNameList();
    // Keeps PrDetail in step with the line just posted.
    void DetailTableAfterPost(data::TDataSet& sender);

    // The recent-detail panel: shown and its height, kept in the settings.
    bool PrevData() const;
    void SetPrevData(bool down);
    int PrevDataHeight() const;
    void SetPrevDataHeight(int height);

    // The export's lines: date and item of the current entry, the title,
    // then NameListLine of the listed names. The list keeps its position.
    std::vector<std::string> NameListLines(int perLine);
    // Writes the lines, CR LF between them, as UTF-8 with ₩ for byte 0x5C,
    // replacing the file. EOSError when it cannot be written.
    static void WriteNameListFile(const std::string& fileName, const std::vector<std::string>& lines);
    // The whole export: save dialog (initial folder: the data directory),
    // the count per line from `askNumber`, the file, the notice, and on Yes
    // the file opened through the application's launch service.
    void SaveNameListText(const std::function<int()>& askNumber);

    // The detail-lines report of the entry, previewed or exported as text:
    // the lines, their sum, the entry's week as its date.
    void PrintDetailReport(bool toFile, const TReportRoad& road);

private:
    TMainFormLogic& main_;
    std::string item_;
    int tab_ = 0;
};

class TDetailForm : public TFormDialog {
public:
    TDetailForm(TMainFormLogic& main, const std::string& item, QWidget* parent = nullptr);
    ~TDetailForm() override;

    TDetailLogic& Logic() { return logic_; }

    // Event handlers.
    void FormShow() override;
    void FormClose() override;
    void PrevDataButtonClick(QObject* sender);
    void Splitter1Moved(int pos, int index);
    void BitBtn2Click(QObject* sender);
    void BitBtn3Click(QObject* sender);
    void TabControl1Change(int index);
    void AddButtonClick(QObject* sender);
    void NameListTextSaveButtonClick(QObject* sender);
    // The print menu: "프린트로 인쇄(&P)" false, "파일로 인쇄(&F)" true.
    void PrintDetailReport(bool toFile);

    // What the report takes from the main window.
    TReportRoad Reports;
    // The budget window of the main window's selected year (UiSpeedButton11).
    std::function<void()> ShowBudget;

    // Components, by their design names.
    controls::TUiDBGrid* DetailGrid = nullptr;
    ui::TDBNavigator* DBNavigator1 = nullptr;
    QSplitter* Splitter1 = nullptr;
    QWidget* Panel4 = nullptr;
    ui::TLabel* ItemLabel = nullptr;
    controls::TUiSpeedButton* PrevDataButton = nullptr;
    controls::TUiSpeedButton* AddButton = nullptr;
    controls::TUiSpeedButton* BitBtn2 = nullptr;  // 크기조절
    controls::TUiSpeedButton* BitBtn3 = nullptr;  // 편집하기
    QTabBar* TabControl1 = nullptr;
    controls::TUiDBGrid* NameDBGrid = nullptr;
    controls::TUiSpeedButton* NameListTextSaveButton = nullptr;
    controls::TUiSpeedButton* UiSpeedButton2 = nullptr;  // 인쇄, with PrintMenu
    ui::TPopupMenu* PrintMenu = nullptr;
    controls::TUiSpeedButton* UiSpeedButton11 = nullptr;  // 예산
    controls::TUiSpeedButton* OKButton = nullptr;

private:
    void BuildLayout();
    void ApplyPrevData();
    void LayOutNameGrid();

    TDetailLogic logic_;
};

// The detail window over the lines of the main table's current entry,
// captioned item + " - 세부내역", shown modally; the sum of the lines after.
// Its report goes the main window's `reports` road; its budget button calls
// `showBudget`.
Currency ShowDetailForm(TMainFormLogic& main, const std::string& item, const TReportRoad& reports,
                        const std::function<void()>& showBudget);

// The sum of Money over the detail table's rows, and their number; the
// table's cursor is on its first row before and after, controls disabled.
Currency SumDetailMoney(TMainDataModule& data);
int CountDetailLines(TMainDataModule& data);

}  // namespace orrisel::app
