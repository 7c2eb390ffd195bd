#pragma once
// The form the per-item and per-person reports share: church name and title
// on top, a column per field of the dataset, and under the rows the sums of
// the money columns (mask "\###,###,###0"). No page footer.
#include <string>
#include <vector>

#include "platform/data/DataSet.h"
#include "platform/ui/report/Report.h"

namespace orrisel::app {

struct TTotalsColumn {
    std::string Caption, Field;
    double Width;  // mm
    bool Money;
};

// A sum printed under the rows: its caption and the field it adds up.
struct TTotalsSum {
    std::string Caption, Field;
};

class TPrnTotalsReport : public ui::TReport {
public:
    TPrnTotalsReport(const std::string& title, const std::vector<TTotalsColumn>& columns,
                     const std::vector<TTotalsSum>& sums, data::TDataSet& dataSet);

    ui::TRLabel* RLRegName = nullptr;
    ui::TRLabel* RLTitle = nullptr;
};

// The title, with "-" and the searched text after it when one was entered.
std::string TotalsTitle(const std::string& title, const std::string& text);

}  // namespace orrisel::app
