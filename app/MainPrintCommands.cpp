// The main window's reports: the week, month, year and period settlements,
// the per-item and per-person totals and the donation certificate.
#include "app/AddFunc.h"
#include "app/Main.h"
#include "app/PrnItem.h"
#include "app/PrnMonth.h"
#include "app/PrnMonths.h"
#include "app/PrnNaib.h"
#include "app/PrnName.h"
#include "app/PrnWeek.h"
#include "app/PrnYear.h"
#include "app/PrnParts.h"
#include "app/ReportOutput.h"
#include "engine/dataset/DbQuery.h"

namespace orrisel::app {

namespace {

// Icons of the print and text-save commands, by group.
constexpr int WeekPrintIcon = 5, MonthPrintIcon = 1, YearPrintIcon = 2, ItemPrintIcon = 0, NamePrintIcon = 0,
              NaibPrintIcon = 2;

// Reports take the label's shown caption, so the printed figures match the screen, formatting
// included.
std::string LabelText(const controls::TFxCurrencyLabel& label) { return label.Caption(); }

}  // namespace

// Every report gets the church name, the save dialog for file output and the previewer through
// this one bundle.
TReportRoad TMainForm::ReportRoad() const { return {logic_.Settings().ChurchName, SaveDialog1, ReportPreviewer}; }

void TMainForm::RegisterPrintCommands() {
    // Each report takes two neighbouring icons of its group: printIcon prints and printIcon + 1
    // saves to a file.
    const auto both = [this](int group, int printIcon, void (TMainForm::*print)(bool)) {
        SetIconCommand(group, printIcon, [this, print] { (this->*print)(false); });
        SetIconCommand(group, printIcon + 1, [this, print] { (this->*print)(true); });
    };
    both(grWeek, WeekPrintIcon, &TMainForm::PrintWeekReport);
    both(grMonth, MonthPrintIcon, &TMainForm::PrintMonthReport);
    both(grYear, YearPrintIcon, &TMainForm::PrintYearReport);
    both(grItem, ItemPrintIcon, &TMainForm::PrintItemReport);
    both(grName, NamePrintIcon, &TMainForm::PrintNameReport);
    // The name group carries two reports: icons 0 and 1 print and save the name totals, and icons
    // 2 and 3 the certificate.
    both(grName, NaibPrintIcon, &TMainForm::PrintNaibReport);
}

void TMainForm::PrintWeekReport(bool toFile) {
    TPrnWeekReport report(*Data().MainTable);
    report.RLRegName->Caption = logic_.Settings().ChurchName;
    // The week report's date comes from the week calendar, not from SelectedDate.
    report.RLDate->Caption = WeekReportDate(Calendar1->CalendarDate());
    // The week's totals: the all-outcome is the week's outcome as well.
    report.SetTexts({LabelText(*PrevMoneyEdit), LabelText(*WIncomeEdit), LabelText(*WOutcomeEdit),
                     LabelText(*AllIncomeEdit), LabelText(*SummaryEdit)});
    PrintOrExport(report, toFile, ReportRoad());
}

void TMainForm::PrintMonthReport(bool toFile) {
    TPrnMonthReport report(*Data().MonthQuery);
    report.RLRegName->Caption = logic_.Settings().ChurchName;
    report.RLDate->Caption = MonthReportDate(Calendar2->Year(), Calendar2->Month());
    // The fourth text, all income, has no label on the month page, so it is computed here as the
    // month's income plus the carried amount.
    report.SetTexts({LabelText(*PrevMoneyEdit2), LabelText(*MIncomeEdit), LabelText(*MOutcomeEdit),
                     FormatMoney(MIncomeEdit->Value() + PrevMoneyEdit2->Value()), LabelText(*SummaryEdit2)});
    PrintOrExport(report, toFile, ReportRoad());
}

void TMainForm::PrintYearReport(bool toFile) {
    TPrnYearReport report(*Data().YearQuery);
    report.RLRegName->Caption = logic_.Settings().ChurchName;
    report.RLDate->Caption = YearReportDate(YearShown());
    // As on the month page, all income is the year's income plus the carried amount.
    report.SetTexts({LabelText(*PrevMoneyEdit3), LabelText(*YIncomeEdit), LabelText(*YOutcomeEdit),
                     FormatMoney(YIncomeEdit->Value() + PrevMoneyEdit3->Value()), LabelText(*SummaryEdit3)});
    PrintOrExport(report, toFile, ReportRoad());
}

void TMainForm::PrintPeriodSettlement(bool toFile, TDateTime first, TDateTime last) {
    const TDateRange period{first, last};
    // The figures and the rows below both use the same period, so the totals match the printed
    // rows.
    const TPeriodFigures figures = views_.PeriodFigures(period);
    // Its own rows: the month page keeps showing its month.
    engine::TDbQuery rows;
    views_.OpenSettlementQuery(rows, period);
    TPrnMonthsReport report(rows);
    report.RLRegName->Caption = logic_.Settings().ChurchName;
    report.RLDate->Caption = MonthsReportDate(first, last);
    // All five texts are formatted from numbers, because no page shows this period.
    report.SetTexts({FormatMoney(figures.Carried), FormatMoney(figures.Income), FormatMoney(figures.Outcome),
                     FormatMoney(figures.AllIncome()), FormatMoney(figures.Balance())});
    PrintOrExport(report, toFile, ReportRoad());
}

void TMainForm::PrintItemReport(bool toFile) {
    // The item and name reports print the rows their page's query already holds, titled with the
    // lookup text; they run no query of their own.
    TPrnItemReport report(*Data().ItemQuery, ItemLookUpEdit->Text());
    report.RLRegName->Caption = logic_.Settings().ChurchName;
    PrintOrExport(report, toFile, ReportRoad());
}

void TMainForm::PrintNameReport(bool toFile) {
    TPrnNameReport report(*Data().NameQuery, NameLookupEdit->Text());
    report.RLRegName->Caption = logic_.Settings().ChurchName;
    PrintOrExport(report, toFile, ReportRoad());
}

void TMainForm::PrintNaibReport(bool toFile) {
    const std::string name = NameLookupEdit->Text();
    // The certificate needs one person. With an empty name it only shows the message and prints
    // nothing.
    if (name.empty()) {
        InfoBox("\xB8\xD5\xC0\xFA \xC0\xCC\xB8\xA7\xC0\xBB \xBC\xB1\xC5\xC3\xC7\xD8 \xC1\xD6\xBC\xBC\xBF\xE4.", "\xBE\xCB\xB8\xB2");  // 먼저 이름을 선택해 주세요., 알림
        return;
    }
    TPrnNaibReport report;
    // The query covers the year of SelectedDate. The radio's unchecked state is passed as the
    // flag, as on the name page.
    const Currency total = views_.OpenNaibQuery(report.NaibQuery, name, !NameRadio1->isChecked(),
                                                YearRange(YearOfDate(logic_.SelectedDate)));
    // The total returned with the rows fills the certificate's sum.
    report.RLAllSummary->Caption = TrimmedText(FormatMoney(total));
    PrintOrExport(report, toFile, ReportRoad());
}

}  // namespace orrisel::app
