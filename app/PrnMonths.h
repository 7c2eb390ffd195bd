#pragma once
// The 기간결산보고서 report over the rows of a range of months, one per kind
// and item, read from a query of its own so the month page keeps its rows.
#include "app/PrnSettlement.h"
#include "platform/os/Money.h"

namespace orrisel::app {

class TPrnMonthsReport : public TPrnSettlementReport {
public:
    explicit TPrnMonthsReport(data::TDataSet& dataSet)
        : TPrnSettlementReport({"\xB1\xE2\xB0\xA3\xB0\xE1\xBB\xEA\xBA\xB8\xB0\xED\xBC\xAD", "\xB1\xE2\xB0\xA3\xC3\xD1\xBE\xD7", "Insummary", "OutSummary"}, dataSet) {}  // 기간결산보고서, 기간총액
};

// The date label: the start's and the end's year and month, "2024년1월~2024년12월".
std::string MonthsReportDate(TDateTime first, TDateTime last);

}  // namespace orrisel::app
