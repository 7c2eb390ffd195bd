#pragma once
// The budget of a year: its lines in the budget table "Yesan.Dat" (rows
// dated 1 January of the year), the income and outcome totals, moving
// between years, adding, editing and deleting lines through the line window
// (InputYesan.h) and the year's budget memo.
//
// TYesanLogic works on the data module's YesanTable without a display: it
// creates the table when its file is missing, filters it on the year, sums
// the year and stores lines. TYesanForm is the thin window over it.
// The table is opened by the window and closed again when it closes.
#include <QDialog>
#include <string>

#include "app/ReportOutput.h"
#include "app/Settings.h"
#include "app/StartDirectories.h"
#include "platform/os/Money.h"

class QPlainTextEdit;

namespace orrisel::ui {
class TLabel;
class TPopupMenu;
}  // namespace orrisel::ui
namespace orrisel::controls {
class TUiDBGrid;
class TUiSpeedButton;
class TCurrencyEdit;
}  // namespace orrisel::controls

namespace orrisel::app {

class TMainForm;
class TMainDataModule;

// One budget line as the two windows pass it.
struct YesanLine {
    std::string Kind;  // "수입" or "지출"
    std::string Item;
    Currency Amount;
    std::string Bigo;
    friend bool operator==(const YesanLine&, const YesanLine&) = default;
};

// The budget table holds `Item` in 10 bytes: the longest head of `item`
// that fits without splitting a double-byte character.
std::string CutYesanItem(const std::string& item);

class TYesanLogic {
public:
    TYesanLogic(TMainDataModule& data, TStartDirectories directories);
    virtual ~TYesanLogic() = default;
    TYesanLogic(const TYesanLogic&) = delete;
    TYesanLogic& operator=(const TYesanLogic&) = delete;

    TMainDataModule& Data() const { return data_; }
    const TStartDirectories& Directories() const { return directories_; }

    // Creates "Yesan.Dat" when missing, opens YesanTable on it and shows
    // the year. Engine failures come out as EDbEngineError.
    void OpenYesan();
    // Closes YesanTable.
    void CloseYesan();

    // 1 January of the shown year.
    TDateTime Year() const { return year_; }
    int YearNumber() const;
    // Shows the year of `date`: the table filtered on its 1 January, totals.
    void SetYear(TDateTime date);
    void PrevYear();   // 이전해
    void NextYear();   // 다음해
    void ThisYear();   // 올해로 이동

    Currency SumIncome() const { return sumIncome_; }
    Currency SumOutcome() const { return sumOutcome_; }
    // Sums the year's lines again.
    void UpdateTotals();

    // Whether the table stands on a line.
    bool HasCurrentLine() const;
    // The current line; empty when there is none.
    YesanLine ReadYesanLine() const;
    // Appends a line of the shown year (append) or overwrites the current
    // one; the item is cut to what the table holds. Then the totals.
    void SaveYesanLine(const YesanLine& line, bool append);
    // 삭제: asks, then deletes the current line; without one the user is
    // told "선택된 데이타가 없습니다.". True when a line was deleted.
    bool DeleteCurrentLine();

    // The year's budget report (예산책정보고서), previewed or exported as
    // text: the shown year's lines and the two totals.
    void PrintYesanReport(bool toFile, const TReportRoad& road);

protected:
    // The shown year or its totals changed.
    virtual void YearChanged() {}

private:
    TMainDataModule& data_;
    TStartDirectories directories_;
    TDateTime year_ = 0;
    Currency sumIncome_;
    Currency sumOutcome_;
};

class TYesanForm : public QDialog, public TYesanLogic {
public:
    TYesanForm(TMainDataModule& data, TStartDirectories directories, TSettings settings, QWidget* parent = nullptr);
    ~TYesanForm() override;

    void FormShow();
    // After every scroll of the budget table: the current line's detail.
    void ShowCurrentLine();
    void AddButtonClick();     // 추가
    void EditButtonClick();    // 고치기, also a double click on the grid
    void DeleteButtonClick();  // 삭제
    void YesanMemoButtonClick();  // 예산메모
    // The print menu: "프린트로 인쇄(&P)" false, "파일로 인쇄(&F)" true.
    void PrintYesanReport(bool toFile);

    // What the report takes from the main window.
    TReportRoad Reports;

    ui::TLabel* Year3Label = nullptr;
    controls::TUiSpeedButton* UiSpeedButton5 = nullptr;  // 이전해
    controls::TUiSpeedButton* UiSpeedButton6 = nullptr;  // 다음해
    controls::TUiSpeedButton* UiSpeedButton7 = nullptr;  // 올해로 이동
    ui::TLabel* SumIncomeEdit = nullptr;
    ui::TLabel* SumOutcomeEdit = nullptr;
    controls::TUiDBGrid* YesanGrid = nullptr;
    ui::TLabel* Label1 = nullptr;  // kind
    ui::TLabel* Label2 = nullptr;  // item
    controls::TCurrencyEdit* CurrEdit = nullptr;
    QPlainTextEdit* BigoMemo = nullptr;
    controls::TUiSpeedButton* UiSpeedButton3 = nullptr;  // 삭제
    controls::TUiSpeedButton* UiSpeedButton1 = nullptr;  // 추가
    controls::TUiSpeedButton* EditButton = nullptr;      // 고치기
    controls::TUiSpeedButton* YesanMemoButton = nullptr;  // 예산메모
    controls::TUiSpeedButton* UiSpeedButton2 = nullptr;   // 인쇄, with PrintMenu
    ui::TPopupMenu* PrintMenu = nullptr;

protected:
    void YearChanged() override;
    void showEvent(QShowEvent* event) override;
    void done(int result) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildLayout();
    void BindEvents();

    TSettings settings_;
    bool shown_ = false;
};

// The budget window of the year `yearText` ("2024"), centred over the main
// window, modal; freed when it closes.
void ShowYesanForm(TMainForm& main, const std::string& yearText);
// The same for the main window's selected date's year.
void ShowYesanForSelectedYear(TMainForm& main);

}  // namespace orrisel::app
