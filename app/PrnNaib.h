#pragma once
// The donation-payment certificate of one person: the lines left for
// address, name and registration number, what the person gave per item
// (income lines only) with the total, the request text and the church's
// confirmation. It reads its own query, NaibQuery.
#include "engine/dataset/DbQuery.h"
#include "platform/ui/report/Report.h"

namespace orrisel::app {

class TPrnNaibReport : public ui::TReport {
public:
    TPrnNaibReport();

    engine::TDbQuery NaibQuery;
    ui::TRLabel* RLAllSummary = nullptr;  // the total, trimmed FormatMoney text

private:
    void BuildTop();
    void BuildSummary();
};

}  // namespace orrisel::app
