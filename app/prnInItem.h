#pragma once
// The breakdown of one item of the month or the year: who gave how much
// (InItemQuery, one row per name), then the item's total as the breakdown
// window shows it.
#include "app/PrnTotals.h"

namespace orrisel::app {

class TPrnInItemReport : public TPrnTotalsReport {
public:
    // Titled `caption` + " - " + `item`; RLDate and the total are the caller's.
    TPrnInItemReport(data::TDataSet& inItemQuery, const std::string& caption, const std::string& item);
};

}  // namespace orrisel::app
