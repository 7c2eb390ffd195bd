#pragma once
// The per-item report: the entries of ItemQuery with their date, income and
// outcome, then the income and outcome sums.
#include "app/PrnTotals.h"

namespace orrisel::app {

class TPrnItemReport : public TPrnTotalsReport {
public:
    // `itemText` is what was searched for; empty keeps the plain title.
    TPrnItemReport(data::TDataSet& itemQuery, const std::string& itemText);
};

}  // namespace orrisel::app
