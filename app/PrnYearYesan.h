#pragma once
// The budget of one year (예산책정보고서): the year's budget lines with their
// income, outcome and remark, then the two budget totals as the budget
// window shows them.
#include "app/PrnTotals.h"

namespace orrisel::app {

class TPrnYearYesanReport : public TPrnTotalsReport {
public:
    // RLDate and the income and outcome totals are the caller's.
    explicit TPrnYearYesanReport(data::TDataSet& yesanTable);
};

}  // namespace orrisel::app
