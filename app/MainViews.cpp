// The month, year, per-item and per-person pages of the main window, and
// the item breakdown and period windows they open.
#include <QSignalBlocker>
#include <stdexcept>

#include "app/AddFunc.h"
#include "app/InItem.h"
#include "app/Main.h"
#include "app/Months.h"
#include "app/Yesan.h"
#include "platform/os/Calendar.h"
#include "platform/os/Clock.h"

namespace orrisel::app {

namespace {

// The icons this area serves, by the groups' order of icons.
constexpr int MonthDetailIcon = 3;  // 월간결산: 세부내역
// Icons 1 to 3 of the year group go to the budget and to year printing, so these take 4 and 5.
constexpr int YearDetailIcon = 4;   // 년간결산: 세부내역
constexpr int PeriodIcon = 5;       // 년간결산: 기간결산

// Sets all three lookup properties together, so each page rebinds its edit in one call when it
// opens.
void BindLookup(controls::TUiLookupEdit& edit, data::TDataSource* source, const std::string& field,
                const std::string& display) {
    edit.List().SetLookupSource(source);
    edit.List().SetLookupField(field);
    edit.List().SetLookupDisplay(display);
}

}  // namespace

void TMainForm::RegisterViewCommands() {
    // Every change of the month calendar, whether from the buttons below or from code, goes
    // through this refresh.
    Calendar2->OnChange = [this](QObject*) { RefreshCurrentView(); };
    // Calendar3 shares the week calendar's handler.
    Calendar3->OnChange = [this](QObject* sender) { Calendar1Change(sender); };
    PMonth2Button->OnClick = [this](QObject*) { Calendar2->PrevMonth(); };
    NMonth2Button->OnClick = [this](QObject*) { Calendar2->NextMonth(); };
    ThisMonthButton->OnClick = [this](QObject*) { Calendar2->SetCalendarDate(os::Date()); };
    // The year page is driven by Year3Label's text: showYear writes the year there, and the
    // refresh reads it back through YearShown.
    const auto showYear = [this](TDateTime date) {
        Year3Label->SetCaption(std::to_string(YearOfDate(date)));
        RefreshCurrentView();
    };
    // Steps from SelectedDate, which RefreshYearView keeps in the shown year, so each click moves
    // one year.
    UiSpeedButton5->OnClick = [this, showYear](QObject*) { showYear(AddYears(logic_.SelectedDate, -1)); };
    UiSpeedButton6->OnClick = [this, showYear](QObject*) { showYear(AddYears(logic_.SelectedDate, 1)); };
    UiSpeedButton7->OnClick = [showYear](QObject*) { showYear(os::Date()); };
    UiSpeedButton3->OnClick = [this](QObject* sender) { UiSpeedButton3Click(sender); };
    NameButton->OnClick = [this](QObject* sender) { NameButtonClick(sender); };
    NameGrid->OnMouseDown = [this](QObject* sender, controls::TGridButton, int, int) { NameGridMouseDown(sender); };
    MonthGrid->OnDblClick = [this](QObject*) { ShowMonthItemDetail(); };
    YearGrid->OnDblClick = [this](QObject*) { ShowYearItemDetail(); };
    // The four grids only show query rows and take no edits.
    for (controls::TUiDBGrid* grid : {MonthGrid, YearGrid, ItemGrid, NameGrid}) grid->SetReadOnly(true);
    // 항목 이름의 일부만 넣어도 그 글자가 든 항목을 모두 모읍니다
    FxScrollLabel1->SetCaption(
        "\xC7\xD7\xB8\xF1 \xC0\xCC\xB8\xA7\xC0\xC7 \xC0\xCF\xBA\xCE\xB8\xB8 \xB3\xD6\xBE\xEE\xB5\xB5 \xB1\xD7 "
        "\xB1\xDB\xC0\xDA\xB0\xA1 \xB5\xE7 \xC7\xD7\xB8\xF1\xC0\xBB \xB8\xF0\xB5\xCE \xB8\xF0\xC0\xB8\xB4\xCF\xB4\xD9");
    // 아래 목록의 이름을 누르면 위의 입력란에 옮겨집니다
    FxScrollLabel2->SetCaption(
        "\xBE\xC6\xB7\xA1 \xB8\xF1\xB7\xCF\xC0\xC7 \xC0\xCC\xB8\xA7\xC0\xBB \xB4\xA9\xB8\xA3\xB8\xE9 \xC0\xA7\xC0\xC7 "
        "\xC0\xD4\xB7\xC2\xB6\xF5\xBF\xA1 \xBF\xC5\xB0\xDC\xC1\xFD\xB4\xCF\xB4\xD9");
    SetIconCommand(grMonth, MonthDetailIcon, [this] { ShowMonthItemDetail(); });
    SetIconCommand(grYear, YearDetailIcon, [this] { ShowYearItemDetail(); });
    SetIconCommand(grYear, PeriodIcon, [this] { ShowPeriodWindow(); });
}

void TMainForm::OpenViewGroup(int group) {
    switch (group) {
        case grMonth:
            // The month group only moves the calendar; the year group below sets its label and
            // refreshes directly.
            Calendar2->SetCalendarDate(logic_.SelectedDate);
            break;
        case grYear:
            Year3Label->SetCaption(std::to_string(YearOfDate(logic_.SelectedDate)));
            RefreshCurrentView();
            break;
        case grItem:
            // The list is reopened each time the page is chosen, and the lookup is then rebound to
            // its source.
            views_.OpenItemList();
            BindLookup(*ItemLookUpEdit, Data().ItemListSource, "Item", "Item; Kind");
            ShareColumns(*ItemGrid, 5);
            FxScrollLabel1->SetActive(true);
            break;
        case grName:
            views_.OpenNameList();
            BindLookup(*NameLookupEdit, Data().NameListSource, "Name", "Name");
            ShareColumns(*NameGrid, 4);
            FxScrollLabel2->SetActive(true);
            break;
        default:
            break;
    }
}

void TMainForm::ShareColumns(controls::TUiDBGrid& grid, int shares) {
    // Grid columns count the indicator, as the week page's do.
    if (grid.ColCount() <= shares - 1) return;
    // With shares 5 and a 500-pixel grid, each share is 100: column 1 gets 70 and columns 2 to 5
    // get 100 each.
    const int share = grid.width() / shares;
    grid.SetColWidth(1, share - 30);
    for (int col = 2; col <= shares; ++col) grid.SetColWidth(col, share);
}

// --- Month page ---

void TMainForm::RefreshMonthView() {
    const TDateTime date = Calendar2->CalendarDate();
    // The calendar is the source: its date becomes SelectedDate, so memos, reports and the other
    // pages follow the month shown.
    logic_.SelectedDate = date;
    const TWeekPage page = WeekPageOf(date);
    Year2Label->SetCaption(page.YearText);
    Month2Label->SetCaption(page.MonthText);
    // The rows are opened before the summaries, and both use the same month range.
    views_.OpenMonthQuery(MonthRange(Calendar2->Year(), Calendar2->Month()));
    UpdateMonthSummaries();
    ShareColumns(*MonthGrid, 5);
}

void TMainForm::UpdateMonthSummaries() {
    const TPeriodFigures figures = views_.PeriodFigures(MonthRange(Calendar2->Year(), Calendar2->Month()));
    MIncomeEdit->SetValue(figures.Income);
    MOutcomeEdit->SetValue(figures.Outcome);
    PrevMoneyEdit2->SetValue(figures.Carried);
    SummaryEdit2->SetValue(figures.Balance());
}

// --- Year page ---

int TMainForm::YearShown() const {
    try {
        // std::stoi throws on an empty or non-numeric caption, which leads to the fallback below.
        return std::stoi(Year3Label->Caption());
    } catch (const std::exception&) {
        // Before the page was first opened the label is empty.
        return YearOfDate(logic_.SelectedDate);
    }
}

void TMainForm::RefreshYearView() {
    // Keeps the month of SelectedDate but moves it to the first day of that month in the shown
    // year: 15 May 2023 with 2024 shown gives 1 May 2024.
    logic_.SelectedDate = FirstDateOfMonth(YearShown(), MonthOfDate(logic_.SelectedDate));
    views_.OpenYearQuery(YearRange(YearShown()));
    UpdateYearSummaries();
    ShareColumns(*YearGrid, 4);
}

void TMainForm::UpdateYearSummaries() {
    const TPeriodFigures figures = views_.PeriodFigures(YearRange(YearShown()));
    YIncomeEdit->SetValue(figures.Income);
    YOutcomeEdit->SetValue(figures.Outcome);
    PrevMoneyEdit3->SetValue(figures.Carried);
    SummaryEdit3->SetValue(figures.Balance());
}

// --- Per-item and per-person pages ---

void TMainForm::UiSpeedButton3Click(QObject*) {
    // Totals over the year of SelectedDate. The item radio's unchecked state is passed as the
    // flag.
    const auto [income, outcome] = views_.OpenItemQuery(ItemLookUpEdit->Text(), !ItemRadio1->isChecked(),
                                                        YearRange(YearOfDate(logic_.SelectedDate)));
    ItemIncomeEdit->SetValue(income);
    ItemOutcomeEdit->SetValue(outcome);
}

void TMainForm::NameButtonClick(QObject*) {
    NameIncomeEdit->SetValue(views_.OpenNameQuery(NameLookupEdit->Text(), !NameRadio1->isChecked(),
                                                  YearRange(YearOfDate(logic_.SelectedDate))));
}

void TMainForm::NameGridMouseDown(QObject*) {
    engine::TDbQuery& query = *Data().NameQuery;
    // A name is copied only when the query holds rows; the current row's name goes into the lookup
    // edit.
    if (!query.Active() || query.IsEmpty()) return;
    NameLookupEdit->SetText(query.FieldByName("Name").AsString());
}

// --- Item breakdown and period windows ---

void TMainForm::ShowMonthItemDetail() {
    engine::TDbQuery& query = *Data().MonthQuery;
    // A double-click or icon on a closed or empty month grid does nothing.
    if (!query.Active() || query.IsEmpty()) return;
    const int year = Calendar2->Year(), month = Calendar2->Month();
    // true marks the monthly breakdown; the year page passes false.
    ShowItemBreakdown(views_.MonthBreakdown(year, month), MonthRange(year, month), true);
}

void TMainForm::ShowYearItemDetail() {
    engine::TDbQuery& query = *Data().YearQuery;
    if (!query.Active() || query.IsEmpty()) return;
    ShowItemBreakdown(views_.YearBreakdown(YearShown()), YearRange(YearShown()), false);
}

void TMainForm::ShowItemBreakdown(const TItemBreakdown& row, const TDateRange& range, bool monthly) {
    // The breakdown query is opened before the form is built, so the form shows its rows at once.
    views_.OpenInItemQuery(row, range, monthly);
    TInItemForm form(this);
    form.ShowBreakdown(row, Data().InItemSource);
    form.ShowBudget = [this] { ShowYesanForSelectedYear(*this); };
    form.Reports = ReportRoad();
    CenterForm(form);
    // The dialog is modal and lives on the stack, so it is gone when exec returns.
    form.exec();
}

void TMainForm::ShowPeriodWindow() {
    TMonthsForm form(this);
    form.SetYear(YearOfDate(logic_.SelectedDate));
    // The window's print entries reach PrintPeriodSettlement through this callback, with the
    // months' first and last days.
    form.OnPrint = [this](bool toFile, TDateTime first, TDateTime last) { PrintPeriodSettlement(toFile, first, last); };
    CenterForm(form);
    form.exec();
}

}  // namespace orrisel::app
