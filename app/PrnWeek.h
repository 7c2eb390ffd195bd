#pragma once
// The 주간수입지출보고서 report over MainTable, the entries of the shown Sunday.
#include "app/PrnSettlement.h"
#include "platform/os/Money.h"

namespace orrisel::app {

class TPrnWeekReport : public TPrnSettlementReport {
public:
    explicit TPrnWeekReport(data::TDataSet& dataSet)
        : TPrnSettlementReport({"\xC1\xD6\xB0\xA3\xBC\xF6\xC0\xD4\xC1\xF6\xC3\xE2\xBA\xB8\xB0\xED\xBC\xAD", "\xB1\xDD\xC1\xD6\xC3\xD1\xBE\xD7", "Income", "Outcome"}, dataSet) {}  // 주간수입지출보고서, 금주총액
};

// The date label: the Sunday's year, month and its week of the month: "2024년3월2째주".
std::string WeekReportDate(TDateTime sunday);

}  // namespace orrisel::app
