#pragma once
// The 년간수입지출보고서 report over YearQuery, one row per kind and item of the year.
#include "app/PrnSettlement.h"
#include "platform/os/Money.h"

namespace orrisel::app {

class TPrnYearReport : public TPrnSettlementReport {
public:
    explicit TPrnYearReport(data::TDataSet& dataSet)
        : TPrnSettlementReport({"\xB3\xE2\xB0\xA3\xBC\xF6\xC0\xD4\xC1\xF6\xC3\xE2\xBA\xB8\xB0\xED\xBC\xAD", "\xBF\xC3\xC7\xD8\xC3\xD1\xBE\xD7", "Insummary", "OutSummary"}, dataSet) {}  // 년간수입지출보고서, 올해총액
};

// The date label: "2024년".
std::string YearReportDate(int year);

}  // namespace orrisel::app
