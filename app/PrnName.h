#pragma once
// The per-person report: NameQuery's sums per item, then their total.
#include "app/PrnTotals.h"

namespace orrisel::app {

class TPrnNameReport : public TPrnTotalsReport {
public:
    // `nameText` is what was searched for; empty keeps the plain title.
    TPrnNameReport(data::TDataSet& nameQuery, const std::string& nameText);
};

}  // namespace orrisel::app
