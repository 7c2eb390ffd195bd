#pragma once
// The period window: a range of months of one year for the period
// settlement report. TMonthsLogic holds the year, the two months and what
// printing receives; TMonthsForm is the thin dialog.
#include <QDialog>
#include <functional>

#include "app/ViewsLogic.h"

class QComboBox;

namespace orrisel::ui {
class TLabel;
class TPopupMenu;
}  // namespace orrisel::ui

namespace orrisel::controls {
class TUiSpeedButton;
}

namespace orrisel::app {

class TMonthsLogic {
public:
    int Year = 0;
    int StartMonth = 1;  // 1..12
    int EndMonth = 12;

    // The first day of the start month to the last day of the end month;
    // empty (First after Last) when the start comes after the end.
    TDateRange Period() const { return MonthsRange(Year, StartMonth, EndMonth); }

    // The period settlement report, to the printer or to a file, over the
    // period. Printing comes with the reports; until one is set the print
    // entries do nothing.
    std::function<void(bool toFile, TDateTime first, TDateTime last)> OnPrint;
    void Print(bool toFile) const;
};

class TMonthsForm : public QDialog, public TMonthsLogic {
public:
    explicit TMonthsForm(QWidget* parent = nullptr);

    // The year into Year3Label.
    void SetYear(int year);

    ui::TLabel* Year3Label = nullptr;
    QComboBox* ComboBox1 = nullptr;  // 시작월
    QComboBox* ComboBox2 = nullptr;  // 종료월
    controls::TUiSpeedButton* PrintButton = nullptr;
    ui::TPopupMenu* PrintMenu = nullptr;  // 프린트로 인쇄(&P), 파일로 인쇄(&F)
    controls::TUiSpeedButton* BitBtn1 = nullptr;  // 닫기(&O)
};

}  // namespace orrisel::app
