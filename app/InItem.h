#pragma once
// The item breakdown window: for one row of the month or year summary, who
// gave how much (the data module's InItemQuery, one row per name), with the
// item, the period, the row's total and the number of rows. The rules the
// window follows without a screen are the free functions below; TInItemForm
// is the thin dialog.
#include <QDialog>
#include <array>
#include <functional>

#include "app/ReportOutput.h"
#include "app/ViewsLogic.h"
#include "platform/ui/Font.h"

namespace orrisel::data {
class TDataSource;
class TField;
}  // namespace orrisel::data

namespace orrisel::ui {
class TPopupMenu;
}

namespace orrisel::controls {
class TUiDBGrid;
class TUiSpeedButton;
class TFxGradLabel;
class TFxCurrencyLabel;
}  // namespace orrisel::controls

namespace orrisel::app {

// The widths of the item, name and sum columns in a grid `gridWidth` wide.
std::array<int, 3> InItemColumnWidths(int gridWidth);
// The item column stands out in bold navy unless it is selected.
void InItemCellParams(const data::TField& field, ui::TFont& font, bool highlight);

class TInItemForm : public QDialog {
public:
    explicit TInItemForm(QWidget* parent = nullptr);

    // The row's item, period and total, and the grid on `source`, whose
    // rows LblCount counts.
    void ShowBreakdown(const TItemBreakdown& row, data::TDataSource* source);
    int Count() const { return count_; }

    // The breakdown report of the shown rows, previewed or exported as
    // text: titled with the caption and the item, dated with the period,
    // closed with the window's total.
    void PrintInItemReport(bool toFile);
    // What the report takes from the main window.
    TReportRoad Reports;
    // The budget window of the selected year (UiSpeedButton11).
    std::function<void()> ShowBudget;

    controls::TUiDBGrid* DetailGrid = nullptr;
    controls::TFxGradLabel* LblItem = nullptr;
    controls::TFxGradLabel* LblDate = nullptr;
    controls::TFxCurrencyLabel* LblSummary = nullptr;
    controls::TFxGradLabel* LblCount = nullptr;
    controls::TUiSpeedButton* PrintButton = nullptr;
    ui::TPopupMenu* PrintMenu = nullptr;  // 프린트로 인쇄(&P), 파일로 인쇄(&F)
    controls::TUiSpeedButton* UiSpeedButton11 = nullptr;  // 예산
    controls::TUiSpeedButton* BitBtn1 = nullptr;          // 확인(&O)

protected:
    void showEvent(QShowEvent* event) override;

private:
    TItemBreakdown row_;
    data::TDataSource* source_ = nullptr;
    int count_ = 0;
};

}  // namespace orrisel::app
