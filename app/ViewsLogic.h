#pragma once
// The month, year, per-item and per-person pages without a screen: the
// queries behind their grids (run on the data module's MonthQuery,
// YearQuery, ItemListQuery, ItemQuery, NameListQuery, NameQuery and
// InItemQuery, which stay open for the grids and the reports), and the
// figures the pages show beside them. TMainForm (MainViews.cpp) shows them.
//
// Engine failures come out as the engine's exception; nothing here catches.
#include <string>
#include <utility>

#include "app/MainLogic.h"
#include "platform/os/Money.h"

namespace orrisel::engine {
class TDbQuery;
}

namespace orrisel::app {

// A range of days, both ends included.
struct TDateRange {
    TDateTime First = 0, Last = 0;
    friend bool operator==(const TDateRange&, const TDateRange&) = default;
};

TDateRange MonthRange(int year, int month);
TDateRange YearRange(int year);
// Months `first` to `last` of `year`; empty (First after Last) when `first`
// comes after `last`.
TDateRange MonthsRange(int year, int first, int last);

// Income and outcome in a period, and the balance of every entry before it.
using TPeriodFigures = TWeekFigures;

// What the breakdown window shows of one row of the month or year grid.
struct TItemBreakdown {
    std::string Caption;   // "세부내역 / 월간" or "세부내역 / 년간"
    std::string Item;
    std::string Kind;
    std::string DateText;  // "2024년 3월" or "2024년 "
    Currency Summary;      // the row's income for an income row, else its outcome
};

class TViewsLogic {
public:
    explicit TViewsLogic(TMainFormLogic& main) : main_(main) {}

    // MonthQuery over the days of the range: one row per kind and item,
    // ordered by kind and item.
    void OpenMonthQuery(const TDateRange& month) const;
    // The same rows over any range into `query` (the period settlement's own).
    void OpenSettlementQuery(engine::TDbQuery& query, const TDateRange& range) const;
    // YearQuery over the days of the range: one row per kind and item.
    void OpenYearQuery(const TDateRange& year) const;
    TPeriodFigures PeriodFigures(const TDateRange& period) const;

    // ItemListQuery: every kind and item of the ledger.
    void OpenItemList() const;
    // ItemQuery: the entries whose item holds `text`, within `year` unless
    // `allYears`; the income and outcome sums of its rows.
    std::pair<Currency, Currency> OpenItemQuery(const std::string& text, bool allYears, const TDateRange& year) const;
    // NameListQuery: every name of the detail lines.
    void OpenNameList() const;
    // NameQuery: per name, kind and item, the sum of the lines whose name
    // holds `text`; the sum of all its rows.
    Currency OpenNameQuery(const std::string& text, bool allYears, const TDateRange& year) const;
    // `query`: the income lines of exactly `name` per item, for the donation
    // certificate; their sum.
    Currency OpenNaibQuery(engine::TDbQuery& query, const std::string& name, bool allYears, const TDateRange& year) const;

    // The current row of MonthQuery or YearQuery as the breakdown shows it.
    TItemBreakdown MonthBreakdown(int year, int month) const;
    TItemBreakdown YearBreakdown(int year) const;
    // InItemQuery: who gave how much of the breakdown's item and kind
    // within the range, ordered by name. `monthly` picks the month's text.
    void OpenInItemQuery(const TItemBreakdown& row, const TDateRange& range, bool monthly) const;

private:
    TMainFormLogic& main_;
};

}  // namespace orrisel::app
