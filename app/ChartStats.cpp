/*
 * Builds a chart's list of periods and fills its point table. SundayPeriods and MonthPeriods turn
 * a month or a year into periods, each with a label, SQL lines and date parameters.
 * TChartStats::Prepare makes an empty table and opens it. AddPoint then runs one summing query per
 * period and appends the row, so Prepare has to come before the first AddPoint.
 */
#include "app/ChartStats.h"

#include "app/AddFunc.h"
#include "platform/data/FieldType.h"
#include "platform/data/IndexDefs.h"

namespace orrisel::app {

namespace {

const std::string SumSelect = "Select Sum(T.Income) As InSummary, Sum(T.OutCome) As OutSummary";

}  // namespace

// For an n beyond the month's last Sunday, the date parameter is -1.0, the value
// NthDayOfWeekInMonth returns for a missing weekday.
std::vector<TChartPeriod> SundayPeriods(int year, int month, int weeks) {
    std::vector<TChartPeriod> periods;
    for (int n = 1; n <= weeks; ++n)
        periods.push_back({std::to_string(n),
                           {"Where 'Date' = :CDate", "Group by 'Date'"},
                           {{"CDate", NthDayOfWeekInMonth(year, month, Sunday, n)}}});
    return periods;
}

std::vector<TChartPeriod> MonthPeriods(int year) {
    std::vector<TChartPeriod> periods;
    for (int m = 1; m <= 12; ++m) {
        // MonthRange gives the month's first and last day, and the query keeps the entries between
        // them, both ends included.
        const TDateRange days = MonthRange(year, m);
        periods.push_back({std::to_string(m),
                           {"Where 'Date' <= :CEDate and 'Date' >= :CSDate"},
                           {{"CSDate", days.First}, {"CEDate", days.Last}}});
    }
    return periods;
}

TChartStats::TChartStats(std::string programDir, std::string dataDir, std::string labelField)
    : dataDir_(std::move(dataDir)), labelField_(std::move(labelField)) {
    MemTable.SetInMemory(true);
    MemTable.SetDatabaseName(programDir);
    MemTable.SetTableName(PointTableName);
    Query1.SetLockRetryCount(15);
    Query1.SetLockWaitTime(100);
}

// The query is closed before the table is dropped, and DropTable swallows its own errors, so the
// destructor never throws.
TChartStats::~TChartStats() {
    Query1.Close();
    DropTable();
}

void TChartStats::DropTable() noexcept {
    try {
        MemTable.Close();
        if (MemTable.Exists()) MemTable.DeleteTable();
    } catch (...) {
        // Nothing is left to clean up that a later chart could see: the
        // next Prepare deletes the table again before it makes it.
    }
}

void TChartStats::Prepare() {
    MemTable.Close();
    // A table left under the name (a chart that failed midway) would add
    // its points to ours.
    if (MemTable.Exists()) MemTable.DeleteTable();
    MemTable.FieldDefs().Clear();
    MemTable.FieldDefs().Add("RecNo", data::ftAutoInc, 0, false);
    // The label column holds 2 characters, enough for the labels "1" to "12" and for the week
    // numbers.
    MemTable.FieldDefs().Add(labelField_, data::ftString, 2, false);
    MemTable.FieldDefs().Add("InSummary", data::ftCurrency, 0, false);
    MemTable.FieldDefs().Add("OutSummary", data::ftCurrency, 0, false);
    MemTable.IndexDefs().Clear();
    // RecNo counts up as points are appended, so its primary index keeps the rows in the order the
    // periods were added.
    MemTable.IndexDefs().Add("", "RecNo", data::ixPrimary | data::ixUnique);
    MemTable.CreateTable();
    MemTable.Open();
}

void TChartStats::AddPoint(const TChartPeriod& period) {
    Query1.Close();
    Query1.SetDatabaseName(dataDir_);
    Query1.SQL().Clear();
    Query1.SQL().Add(SumSelect);
    Query1.SQL().Add("From MainDB T");
    for (const std::string& line : period.Where) Query1.SQL().Add(line);
    // Each period binds only the parameters its own Where lines name: CDate for a Sunday, CSDate
    // and CEDate for a month.
    for (const auto& [name, date] : period.Params) Query1.ParamByName(name).SetAsDate(date);
    Query1.Open();
    // No row (a day without entries) and a null sum both read as 0.
    Currency income, outcome;
    if (!Query1.Eof()) {
        income = Query1.FieldByName("InSummary").AsCurrency();
        outcome = Query1.FieldByName("OutSummary").AsCurrency();
    }
    MemTable.Append();
    MemTable.FieldByName(labelField_).SetAsString(period.Label);
    MemTable.FieldByName("InSummary").SetAsCurrency(income);
    MemTable.FieldByName("OutSummary").SetAsCurrency(outcome);
    MemTable.Post();
}

}  // namespace orrisel::app
