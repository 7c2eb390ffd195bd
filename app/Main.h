#pragma once
// The main window: the outlook bar on the left opens one of five pages of
// Notebook1 (week, month, year, per item, per person), tool buttons on top.
// The week page shows the entries of one Sunday in MainGrid and the week's
// six figures in currency labels. What the window decides without a screen
// lives in TMainFormLogic (MainLogic.h); this class holds the controls, binds
// their events and shows the logic's results.
//
// Start-up road: the program makes the window, then the data module, and
// joins them (ConnectData). FormShow opens the data, reads the settings and
// asks the start-up password before the window is first shown; closing the
// window (FormClose) closes the datasets and writes the settings.
#include <QComboBox>
#include <QRadioButton>
#include <QStackedWidget>
#include <QWidget>
#include <array>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/Input.h"
#include "app/MainData.h"
#include "app/MainLogic.h"
#include "app/ReportOutput.h"
#include "app/ViewsLogic.h"
#include "app/WindowSnap.h"
#include "controls/FxCurrencyLabel.h"
#include "controls/FxScrollLabel.h"
#include "controls/OutlookBar.h"
#include "controls/UiCalendar.h"
#include "controls/UiDBCtrl.h"
#include "controls/UiLookupEdit.h"
#include "controls/UiSpeedButton.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Label.h"
#include "platform/ui/PopupMenu.h"
#include "platform/ui/report/Report.h"

namespace orrisel::app {

// The outlook bar's groups, which are also the pages of Notebook1 (the last
// group has no page).
enum TMainGroup { grWeek = 0, grMonth = 1, grYear = 2, grItem = 3, grName = 4, grTessly = 5 };

class TMainForm : public QWidget, public TMainDataHost {
public:
    explicit TMainForm(TStartDirectories directories, QWidget* parent = nullptr);
    ~TMainForm() override;

    // Binds the grids to the data module's sources and becomes its host.
    void ConnectData(TMainDataModule& data);
    TMainFormLogic& Logic() { return logic_; }
    TMainDataModule& Data() const { return logic_.Data(); }

    // Caption and title, first page, tables created where missing and
    // opened, the week calendar on the coming Sunday, the save dialog's
    // settings. Runs again after a backup or restore.
    void OpenDataFiles();
    // Before the first show: OpenDataFiles, LoadSettings, the start-up
    // password, then the current view. False when the password was
    // cancelled: the program is to end without showing the window.
    bool FormShow();
    // The window's close: datasets closed, then the settings written.
    void FormClose();

    void RefreshCurrentView();
    void RefreshWeekView();

    void LoadSettings();
    void SaveSettings();
    // The grids' font and colours, the linked-program buttons' hints and glyphs.
    void ApplySettings();
    // The icon of the program at `path` as the button's glyph, or "OPEN".
    void SetButtonIcon(const std::string& path, controls::TUiSpeedButton& button);

    // Event handlers.
    void OutLookBarChange(QObject* sender);
    // Runs the command of the clicked icon of the open group, if it has one.
    void OutLookBarIconClick(QObject* sender);
    void Calendar1Change(QObject* sender);
    void PMonth1ButtonClick(QObject* sender);
    void NMonth1ButtonClick(QObject* sender);
    void ThisWeekButtonClick(QObject* sender);
    void ComboBox1Click(int index);
    void WeekSum1ButtonClick(QObject* sender);
    void YearSum1ButtonClick(QObject* sender);
    void GridGetCellParams(QObject* sender, data::TField* field, ui::TFont& font, ui::TColor& background,
                           bool highlight);

    // TMainDataHost.
    TDateTime WeekCalendarDate() const override;
    void UpdateSummaries() override;
    int RebuildGridColumns(TLedgerGrid grid) override;
    int GridWidth(TLedgerGrid grid) const override;
    void SetGridColumnTitle(TLedgerGrid grid, int column, const std::string& title) override;
    void SetGridColumnWidth(TLedgerGrid grid, int column, int width) override;

    // The window's bounds as the settings keep them.
    TWindowBounds Bounds() const;

    // --- Tool buttons and pop-up menu: item lists, calculator, help (MainToolCommands.cpp) ---
    void RegisterToolCommands();
    // UiSpeedButton4 and the menu's "항목설정(&I)": the item lists window, modal.
    void UiSpeedButton4Click(QObject* sender);
    // UiSpeedButton2: the desktop's calculator, else the library's in a small window.
    void UiSpeedButton2Click(QObject* sender);
    // Opens program directory + "Lumbra.hlp", else the help document shipped
    // with the program, or says that none is installed.
    void HelpButtonClick(QObject* sender);
    // --- Entries: add, edit, delete and their detail lines (MainEntryCommands.cpp) ---
    // The week group's icons 0-4 and the week grid's double click.
    void RegisterEntryCommands();
    // The values the entry window works on, kept between shows.
    TEntryValues EntryValues;
    // Adds entries of the kind ("수입" or "지출") until the window is left
    // other than with "추가".
    void AddEntry(const std::string& kind);
    void EditEntry();
    void DeleteEntry();
    void ShowEntryDetails();
    void ReadEntry(TEntryValues& values);
    // Mode 1 appends an entry, 2 edits the current one. False when the post
    // was refused: the table is back as it was and the user was told.
    bool WriteEntry(const TEntryValues& values, int mode);
    // The current entry's amount := `sum` when that is not 0 and differs, with a warning.
    void CorrectAmount(Currency sum);

    // Components, by their design names.
    controls::TOutlookBar* OutLookBar = nullptr;
    QStackedWidget* Notebook1 = nullptr;

    // Tool buttons.
    controls::TUiSpeedButton* UiSpeedButton2 = nullptr;   // 계산기
    controls::TUiSpeedButton* UiSpeedButton4 = nullptr;   // 항목설정
    controls::TUiSpeedButton* UiSpeedButton11 = nullptr;  // 예산
    controls::TUiSpeedButton* UiSpeedButton12 = nullptr;  // Tessly
    controls::TUiSpeedButton* QuenbyButton = nullptr;
    controls::TUiSpeedButton* CalcButton = nullptr;       // 교적관리, with PopUpProg
    std::array<controls::TUiSpeedButton*, 4> RunButtons{};  // Run1Button..Run4Button
    controls::TUiSpeedButton* WeekMemoButton = nullptr;
    controls::TUiSpeedButton* MonthMemoButton = nullptr;
    controls::TUiSpeedButton* YearMemoButton = nullptr;
    controls::TUiSpeedButton* UiSpeedButton10 = nullptr;  // 환경설정
    controls::TUiSpeedButton* HelpButton = nullptr;
    controls::TUiSpeedButton* UiSpeedButton8 = nullptr;   // 대하여
    controls::TUiSpeedButton* UiSpeedButton9 = nullptr;   // 종료
    ui::TPopupMenu* PopUpProg = nullptr;
    ui::TPopupMenu* MainPopup = nullptr;

    // Week page.
    controls::TUiCalendar* Calendar1 = nullptr;
    ui::TLabel* Year1Label = nullptr;
    ui::TLabel* Month1Label = nullptr;
    QComboBox* ComboBox1 = nullptr;
    controls::TUiSpeedButton* PMonth1Button = nullptr;
    controls::TUiSpeedButton* NMonth1Button = nullptr;
    controls::TUiSpeedButton* ThisWeekButton = nullptr;
    controls::TUiSpeedButton* WeekSum1Button = nullptr;
    controls::TUiSpeedButton* YearSum1Button = nullptr;
    controls::TUiDBGrid* MainGrid = nullptr;
    QStackedWidget* Notebook2 = nullptr;
    controls::TFxCurrencyLabel* PrevMoneyEdit = nullptr;   // 이월금
    controls::TFxCurrencyLabel* WIncomeEdit = nullptr;     // 수입계
    controls::TFxCurrencyLabel* WOutcomeEdit = nullptr;    // 지출계
    controls::TFxCurrencyLabel* AllIncomeEdit = nullptr;   // 총수입
    controls::TFxCurrencyLabel* AllOutcomeEdit = nullptr;  // 총지출
    controls::TFxCurrencyLabel* SummaryEdit = nullptr;     // 현잔액

    // Month page.
    controls::TUiCalendar* Calendar2 = nullptr;
    ui::TLabel* Year2Label = nullptr;
    ui::TLabel* Month2Label = nullptr;
    controls::TUiSpeedButton* PMonth2Button = nullptr;
    controls::TUiSpeedButton* NMonth2Button = nullptr;
    controls::TUiSpeedButton* ThisMonthButton = nullptr;
    controls::TUiDBGrid* MonthGrid = nullptr;
    controls::TFxCurrencyLabel* PrevMoneyEdit2 = nullptr;
    controls::TFxCurrencyLabel* MIncomeEdit = nullptr;
    controls::TFxCurrencyLabel* MOutcomeEdit = nullptr;
    controls::TFxCurrencyLabel* SummaryEdit2 = nullptr;

    // Year page.
    controls::TUiCalendar* Calendar3 = nullptr;
    ui::TLabel* Year3Label = nullptr;
    controls::TUiSpeedButton* UiSpeedButton5 = nullptr;  // 이전해
    controls::TUiSpeedButton* UiSpeedButton6 = nullptr;  // 다음해
    controls::TUiSpeedButton* UiSpeedButton7 = nullptr;  // 올해로 이동
    controls::TUiDBGrid* YearGrid = nullptr;
    controls::TFxCurrencyLabel* PrevMoneyEdit3 = nullptr;
    controls::TFxCurrencyLabel* YIncomeEdit = nullptr;
    controls::TFxCurrencyLabel* YOutcomeEdit = nullptr;
    controls::TFxCurrencyLabel* SummaryEdit3 = nullptr;

    // Per-item page.
    controls::TUiLookupEdit* ItemLookUpEdit = nullptr;
    controls::TUiSpeedButton* UiSpeedButton3 = nullptr;  // 통계내기
    QRadioButton* ItemRadio1 = nullptr;                  // 년간기준
    QRadioButton* ItemRadio2 = nullptr;                  // 전체기준
    controls::TUiDBGrid* ItemGrid = nullptr;
    controls::TFxCurrencyLabel* ItemIncomeEdit = nullptr;
    controls::TFxCurrencyLabel* ItemOutcomeEdit = nullptr;
    controls::TFxScrollLabel* FxScrollLabel1 = nullptr;

    // Per-person page.
    controls::TUiLookupEdit* NameLookupEdit = nullptr;
    controls::TUiSpeedButton* NameButton = nullptr;  // 통계내기
    QRadioButton* NameRadio1 = nullptr;
    QRadioButton* NameRadio2 = nullptr;
    controls::TUiDBGrid* NameGrid = nullptr;
    controls::TFxCurrencyLabel* NameIncomeEdit = nullptr;  // 총계
    controls::TFxScrollLabel* FxScrollLabel2 = nullptr;

    // The save dialog's settings for the text export of reports.
    ui::TFileDialogOptions SaveDialog1;

protected:
    void closeEvent(QCloseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void BuildLayout();
    QWidget* BuildToolBar();
    QWidget* BuildWeekPage();
    QWidget* BuildMonthPage();
    QWidget* BuildYearPage();
    QWidget* BuildItemPage();
    QWidget* BuildNamePage();
    void BuildPopups();
    void BindEvents();
    controls::TUiDBGrid* NewGrid();
    controls::TUiDBGrid& Grid(TLedgerGrid grid) const;
    std::array<controls::TUiDBGrid*, 5> Grids() const;
    // Moves the week calendar without a refresh of its own.
    void SetWeekCalendar(TDateTime date);
    // Each area of commands registers the icons it serves, keyed by
    // (group, icon); an icon nobody registered does nothing.
    void SetIconCommand(int group, int icon, std::function<void()> command);
    void ShowWeekFigures(const TWeekFigures& figures);

    // Budget and memos (MainMemoCommands.cpp).
    void RegisterMemoCommands();
    // The memo editor on the selected date's week (its Sunday), month or year.
    void ShowMemo(int mode);

    TMainFormLogic logic_;
    std::map<std::pair<int, int>, std::function<void()>> iconCommands_;
    bool closed_ = false;

    // --- Month, year, per-item and per-person pages, the item breakdown and
    // the period windows (MainViews.cpp) ---
public:
    // Binds the pages' events and registers their icons.
    void RegisterViewCommands();
    void RefreshMonthView();
    void UpdateMonthSummaries();
    void RefreshYearView();
    void UpdateYearSummaries();
    // "통계내기" of the per-item and the per-person page.
    void UiSpeedButton3Click(QObject* sender);
    void NameButtonClick(QObject* sender);
    // A press on a row of NameGrid puts its name into NameLookupEdit.
    void NameGridMouseDown(QObject* sender);
    // The breakdown of the current row of the month or the year grid.
    void ShowMonthItemDetail();
    void ShowYearItemDetail();
    void ShowPeriodWindow();
    TViewsLogic& Views() { return views_; }

private:
    // The month, year, item or name group was opened.
    void OpenViewGroup(int group);
    // The first data column 30 narrower than an equal share, when the grid
    // shows all `shares` columns.
    static void ShareColumns(controls::TUiDBGrid& grid, int shares);
    void ShowItemBreakdown(const TItemBreakdown& row, const TDateRange& range, bool monthly);
    int YearShown() const;

    TViewsLogic views_{logic_};

    // --- Reports: preview or text export of the pages' summaries (MainPrintCommands.cpp) ---
public:
    // Registers the print and text-save icons of the outlook groups.
    void RegisterPrintCommands();
    // False previews the report, true exports it as text through SaveDialog1.
    void PrintWeekReport(bool toFile);
    void PrintMonthReport(bool toFile);
    void PrintYearReport(bool toFile);
    // The period's rows and figures, from the period window.
    void PrintPeriodSettlement(bool toFile, TDateTime first, TDateTime last);
    // The rows of the last "통계내기" of the per-item and per-person pages.
    void PrintItemReport(bool toFile);
    void PrintNameReport(bool toFile);
    // The donation certificate of the name in NameLookupEdit.
    void PrintNaibReport(bool toFile);
    // Shows each previewed report instead of the print preview window when set.
    ui::TReport::TPreviewer ReportPreviewer;
    // What the reports of this and the other windows take from here.
    TReportRoad ReportRoad() const;
    // --- The month and the year chart (MainChartCommands.cpp) ---
public:
    // The month group's "4주간통계" and the year group's "년간통계".
    void RegisterChartCommands();
    // Income against outcome per Sunday of the month page's month, modal.
    void ShowChartMonth2Form();
    // Income against outcome per month of the year page's year, modal.
    void ShowChartYearForm();
    // --- Linked programs, membership program, Tessly and Quenby, window
    // snapping (MainProgramCommands.cpp) ---
public:
    void RegisterProgramCommands();
    // Run1Button..Run4Button: the left button runs the linked program, the
    // right one chooses it.
    void RunButtonMouseUP(QObject* sender, controls::TMouseButton button, ui::TPoint at);
    // Runs an executable, opens any other file; a missing one is told.
    void RunLinkedProgram(const std::string& path);
    // PopUpProg's "실행하기" and "프로그램 설정".
    void MenuRunClick(QObject* sender);
    void MenuSettingClick(QObject* sender);
    // The dialog programs are chosen with.
    ui::TFileDialogOptions OpenDialog1;
    // Holds the window to the screen's edges.
    TWindowSnapper* Snapper = nullptr;
    // Where the help document shipped with the program is looked for.
    std::vector<std::string> ShippedFolders;
    // --- Settings window and backup (MainConfigCommands.cpp) ---
public:
    // UiSpeedButton10 and the pop-up's "환경설정(&C)".
    void RegisterConfigCommands();
    void ShowConfigWindow();
};

}  // namespace orrisel::app
