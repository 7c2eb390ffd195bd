/*
 * Builds and runs the SQL behind the ledger's summary pages on queries owned by the data module,
 * each run going through RunQuery, which resets the query's SQL and parameters before opening it.
 * Date ranges come from MonthRange, YearRange or MonthsRange and reach the SQL as the CSDate and
 * CEDate parameters, both ends included. Some methods leave a query open for its grid; others walk
 * the rows to return totals and then go back to the first row. The breakdown methods read the
 * current row of the month or year query.
 */
#include "app/ViewsLogic.h"

#include <variant>
#include <vector>

#include "app/AddFunc.h"
#include "app/MainData.h"
#include "engine/dataset/DbQuery.h"

namespace orrisel::app {

namespace {

const std::string IncomeKind = "\xBC\xF6\xC0\xD4";  // 수입
const std::string SumSelect = "Select Sum(T.Income) as InSummary, Sum(T.OutCome) as OutSummary";
// Both ends of the range are inclusive; RangeParams supplies CSDate and CEDate for this clause.
const std::string InRange = "Where 'Date' <= :CEDate and 'Date' >= :CSDate";

struct TParamValue {
    std::string Name;
    std::variant<TDateTime, std::string> Value;
};

// Closes the query, gives it the data folder, the lines and the
// parameters, and opens it.
void RunQuery(engine::TDbQuery& query, const std::string& dataDir, const std::vector<std::string>& lines,
              const std::vector<TParamValue>& params) {
    // Closing first lets the SQL, database folder and parameters change; clearing the SQL keeps
    // lines from an earlier run from piling up.
    query.Close();
    query.SetDatabaseName(dataDir);
    query.SQL().Clear();
    for (const std::string& line : lines) query.SQL().Add(line);
    for (const TParamValue& param : params) {
        // A TDateTime goes in as a date and anything else as a string, so each parameter's type
        // follows the variant it was built with.
        if (const auto* date = std::get_if<TDateTime>(&param.Value))
            query.ParamByName(param.Name).SetAsDate(*date);
        else
            query.ParamByName(param.Name).SetAsString(std::get<std::string>(param.Value));
    }
    query.Open();
}

std::vector<TParamValue> RangeParams(const TDateRange& range) {
    return {{"CSDate", range.First}, {"CEDate", range.Last}};
}

}  // namespace

TDateRange MonthRange(int year, int month) { return {FirstDateOfMonth(year, month), LastDateOfMonth(year, month)}; }

TDateRange YearRange(int year) { return {FirstDateOfMonth(year, 1), LastDateOfMonth(year, 12)}; }

// For example, first = 3 and last = 5 span from the first day of month 3 to the last day of month
// 5 of that year.
TDateRange MonthsRange(int year, int first, int last) {
    return {FirstDateOfMonth(year, first), LastDateOfMonth(year, last)};
}

void TViewsLogic::OpenMonthQuery(const TDateRange& month) const { OpenSettlementQuery(*main_.Data().MonthQuery, month); }

void TViewsLogic::OpenSettlementQuery(engine::TDbQuery& query, const TDateRange& range) const {
    RunQuery(query, main_.Directories().DataDir,
             {"Select Kind, Item, Sum(T.Income) As InSummary, Sum(T.OutCome) As OutSummary, "
              "Sum(T.Account) As AccountSummary ",
              "From MainDB T", InRange, "Group by Kind, Item", "Order by Kind, Item"},
             RangeParams(range));
}

void TViewsLogic::OpenYearQuery(const TDateRange& year) const {
    RunQuery(*main_.Data().YearQuery, main_.Directories().DataDir,
             {"Select Kind, Item, Sum(T.Income) As InSummary, Sum(T.OutCome) As OutSummary", "From MainDB T", InRange,
              "Group by Kind, Item"},
             RangeParams(year));
}

TPeriodFigures TViewsLogic::PeriodFigures(const TDateRange& period) const {
    engine::TDbQuery& query = *main_.Data().SummaryQuery;
    const std::string& dir = main_.Directories().DataDir;
    // Both runs share SummaryQuery, so the sums must be read out before the query is run again.
    const auto sums = [&query] {
        // A sum over no rows is null, which reads as 0.
        return std::pair{query.FieldByName("InSummary").AsCurrency(), query.FieldByName("OutSummary").AsCurrency()};
    };
    TPeriodFigures figures;
    RunQuery(query, dir, {SumSelect, "From MainDB T", InRange}, RangeParams(period));
    std::tie(figures.Income, figures.Outcome) = sums();
    // The second run sums everything strictly before the period's first day; the carried balance
    // is that income minus that outcome, so 500 in and 200 out before the period carry 300.
    RunQuery(query, dir, {SumSelect, "From MainDB T", "Where 'Date' < :CDate"}, {{"CDate", period.First}});
    const auto [before, spentBefore] = sums();
    figures.Carried = before - spentBefore;
    return figures;
}

void TViewsLogic::OpenItemList() const {
    RunQuery(*main_.Data().ItemListQuery, main_.Directories().DataDir,
             {"Select Kind, Item", "From MainDB", "Group by Kind, Item", "Order By Kind, Item"}, {});
}

std::pair<Currency, Currency> TViewsLogic::OpenItemQuery(const std::string& text, bool allYears,
                                                         const TDateRange& year) const {
    std::vector<std::string> lines{"select Item, Kind, 'Date', Income, Outcome from maindb", "where Item like :PItem"};
    // Wrapping the text in % matches it anywhere in the item name, not only at its start.
    std::vector<TParamValue> params{{"PItem", "%" + text + "%"}};
    if (!allYears) {
        // The range clause starts with "and", relying on the where line already present.
        lines.push_back("and ('Date' <= :CEDate and 'Date' >= :CSDate)");
        for (TParamValue& param : RangeParams(year)) params.push_back(std::move(param));
    }
    lines.push_back("order by Date");
    engine::TDbQuery& query = *main_.Data().ItemQuery;
    RunQuery(query, main_.Directories().DataDir, lines, params);

    std::pair<Currency, Currency> sums;
    // Controls are disabled while the loop walks every row; the cursor then goes back to the first
    // row before they are enabled again, so the grid shows the list from its top.
    query.DisableControls();
    for (query.First(); !query.Eof(); query.Next()) {
        sums.first += query.FieldByName("Income").AsCurrency();
        sums.second += query.FieldByName("Outcome").AsCurrency();
    }
    query.First();
    query.EnableControls();
    return sums;
}

void TViewsLogic::OpenNameList() const {
    RunQuery(*main_.Data().NameListQuery, main_.Directories().DataDir,
             {"Select Name", "From Detail T", "Group by Name", "Order By Name"}, {});
}

namespace {

// Per name, kind and item, the sum of the detail lines `where` picks, within
// `year` unless `allYears`; `tail` ends the statement. The sum of all rows.
Currency OpenNameSums(engine::TDbQuery& query, const std::string& dataDir, std::vector<std::string> where,
                      std::vector<TParamValue> params, bool allYears, const TDateRange& year,
                      const std::vector<std::string>& tail) {
    std::vector<std::string> lines{"select Name, Kind, Item, Sum(Money) As Summary from detail",
                                   "join maindb on detail.Masterindex = maindb.RecNo"};
    // The caller's where lines go before the date clause, which starts with "and" and so needs
    // them to open with "where".
    lines.insert(lines.end(), where.begin(), where.end());
    if (!allYears) {
        lines.push_back("and (MainDb.Date <= :CEDate and MainDb.Date >= :CSDate)");
        // params is taken by value, so the range parameters are appended without touching the
        // caller's list.
        for (TParamValue& param : RangeParams(year)) params.push_back(std::move(param));
    }
    lines.insert(lines.end(), tail.begin(), tail.end());
    RunQuery(query, dataDir, lines, params);

    Currency total;
    query.DisableControls();
    for (query.First(); !query.Eof(); query.Next()) total += query.FieldByName("Summary").AsCurrency();
    query.First();
    query.EnableControls();
    return total;
}

}  // namespace

Currency TViewsLogic::OpenNameQuery(const std::string& text, bool allYears, const TDateRange& year) const {
    return OpenNameSums(*main_.Data().NameQuery, main_.Directories().DataDir, {"where Name like :PName"},
                        {{"PName", "%" + text + "%"}}, allYears, year, {"group by Name, Kind, Item", "order by Name"});
}

// Unlike OpenNameQuery, the name is matched exactly rather than by pattern, only rows of the
// income kind count, and no ordering line is added.
Currency TViewsLogic::OpenNaibQuery(engine::TDbQuery& query, const std::string& name, bool allYears,
                                    const TDateRange& year) const {
    // A certificate of what was given: income lines only.
    return OpenNameSums(query, main_.Directories().DataDir, {"where Name = :PName", "and Kind = :PKind"},
                        {{"PName", name}, {"PKind", IncomeKind}}, allYears, year, {"group by Name, Kind, Item"});
}

namespace {

TItemBreakdown BreakdownOf(engine::TDbQuery& query, std::string caption, std::string dateText) {
    TItemBreakdown row;
    row.Caption = std::move(caption);
    row.DateText = std::move(dateText);
    row.Item = query.FieldByName("Item").AsString();
    row.Kind = query.FieldByName("Kind").AsString();
    // An income row shows its InSummary and every other kind its OutSummary; a Kind that differs
    // from the income word in any byte counts as outcome.
    row.Summary = query.FieldByName(row.Kind == IncomeKind ? "InSummary" : "OutSummary").AsCurrency();
    return row;
}

const std::string BreakdownCaption = "\xBC\xBC\xBA\xCE\xB3\xBB\xBF\xAA / ";  // "세부내역 / "
const std::string YearWord = "\xB3\xE2";                                         // 년
const std::string MonthWord = "\xBF\xF9";                                        // 월

}  // namespace

TItemBreakdown TViewsLogic::MonthBreakdown(int year, int month) const {
    // The date text is the year number, the year word, a space, the month number and the month
    // word.
    return BreakdownOf(*main_.Data().MonthQuery, BreakdownCaption + "\xBF\xF9\xB0\xA3",  // 월간
                       std::to_string(year) + YearWord + " " + std::to_string(month) + MonthWord);
}

TItemBreakdown TViewsLogic::YearBreakdown(int year) const {
    // Year pages end their date text with the year word and a trailing space, with no month.
    return BreakdownOf(*main_.Data().YearQuery, BreakdownCaption + "\xB3\xE2\xB0\xA3",  // 년간
                       std::to_string(year) + YearWord + " ");
}

void TViewsLogic::OpenInItemQuery(const TItemBreakdown& row, const TDateRange& range, bool monthly) const {
    engine::TDbQuery& query = *main_.Data().InItemQuery;
    // The kind as well as the item: an item name may stand in both lists,
    // and income and outcome lines must not add up together.
    RunQuery(query, main_.Directories().DataDir,
             {"Select Item, Name, Sum(Money) As Summary From Detail", "join maindb on detail.Masterindex = maindb.RecNo",
              "Where Item = :AItem", "And Kind = :AKind",
              monthly ? "And MainDB.Date<= :CEDate and MainDB.Date >= :CSDate"
                      : "And MainDB.Date <= :CEDate and MainDB.Date >= :CSDate",
              "Group by Item, Name", "Order by Name"},
             {{"AItem", row.Item}, {"AKind", row.Kind}, {"CSDate", range.First}, {"CEDate", range.Last}});
    // Labels are set after RunQuery has opened the query, on the fields its select list produced.
    query.FieldByName("Item").SetDisplayLabel("\xC7\xD7\xB8\xF1");          // 항목
    query.FieldByName("Name").SetDisplayLabel("\xBC\xBC\xBA\xCE\xB3\xBB\xBF\xAA");  // 세부내역
    query.FieldByName("Summary").SetDisplayLabel("\xC7\xD5\xB0\xE8");       // 합계
}

}  // namespace orrisel::app
