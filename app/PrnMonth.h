#pragma once
// The 월간수입지출보고서 report over MonthQuery, one row per kind and item of the month.
#include "app/PrnSettlement.h"
#include "platform/os/Money.h"

namespace orrisel::app {

class TPrnMonthReport : public TPrnSettlementReport {
public:
    explicit TPrnMonthReport(data::TDataSet& dataSet)
        : TPrnSettlementReport({"\xBF\xF9\xB0\xA3\xBC\xF6\xC0\xD4\xC1\xF6\xC3\xE2\xBA\xB8\xB0\xED\xBC\xAD", "\xC0\xCC\xB4\xDE\xC3\xD1\xBE\xD7", "Insummary", "OutSummary"}, dataSet) {}  // 월간수입지출보고서, 이달총액
};

// The date label: "2024년3월".
std::string MonthReportDate(int year, int month);

}  // namespace orrisel::app
