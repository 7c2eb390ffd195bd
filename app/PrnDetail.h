#pragma once
// The detail lines of one entry: who gave (or received) how much, over the
// detail table as its master link restricts it, then the lines' sum.
#include "app/PrnTotals.h"

namespace orrisel::app {

class TPrnDetailReport : public TPrnTotalsReport {
public:
    // Titled `item` + " - 세부내역"; RLDate and the sum are the caller's.
    TPrnDetailReport(data::TDataSet& detailTable, const std::string& item);
};

}  // namespace orrisel::app
