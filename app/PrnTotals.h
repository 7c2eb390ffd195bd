#pragma once
// The form the list reports share (per item, per person, an entry's detail
// lines, an item's breakdown, the year's budget): church name and title on
// top, a column per field of the dataset, and under the rows their sums.
// A sum is either added up by the report (mask "\###,###,###0") or a text
// the window gives. A dated form also prints a date label under the title
// and the page number at the foot of each page.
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

// A sum printed under the rows: its caption and the field it stands under.
// Given: the report does not add it up; its label waits for the text.
struct TTotalsSum {
    std::string Caption, Field;
    bool Given = false;
};

class TPrnTotalsReport : public ui::TReport {
public:
    TPrnTotalsReport(const std::string& title, const std::vector<TTotalsColumn>& columns,
                     const std::vector<TTotalsSum>& sums, data::TDataSet& dataSet, bool dated = false);

    ui::TRLabel* RLRegName = nullptr;
    ui::TRLabel* RLTitle = nullptr;
    ui::TRLabel* RLDate = nullptr;  // dated forms only
    // The labels of the given sums, in order.
    std::vector<ui::TRLabel*> SumLabels;

    // The given sums' texts, trimmed as the reports print money.
    void SetSums(const std::vector<std::string>& texts);
};

// The title, with "-" and the searched text after it when one was entered.
std::string TotalsTitle(const std::string& title, const std::string& text);

}  // namespace orrisel::app
