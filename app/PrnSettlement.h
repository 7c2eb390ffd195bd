#pragma once
// The form the week, month, year and period reports share: church name,
// title and date label on top, one row per item with its income and outcome,
// then the period's figures, the closing sentence and the signature lines.
// The reports differ in title, the word before "총액" and the dataset's
// income and outcome fields; each names itself in its own module.
#include <string>

#include "platform/data/DataSet.h"
#include "platform/ui/report/Report.h"

namespace orrisel::app {

// The summary texts as printed: trimmed currency-label or FormatMoney texts.
struct TSettlementTexts {
    std::string Carried, Income, Outcome, AllIncome, Balance;
};

// The layout of one settlement report.
struct TSettlementForm {
    std::string Title;        // "주간수입지출보고서"
    std::string TotalCaption; // "금주총액"
    std::string IncomeField, OutcomeField;
};

class TPrnSettlementReport : public ui::TReport {
public:
    TPrnSettlementReport(const TSettlementForm& form, data::TDataSet& dataSet);

    ui::TRLabel* RLRegName = nullptr;  // the church name
    ui::TRLabel* RLTitle = nullptr;
    ui::TRLabel* RLDate = nullptr;
    ui::TRLabel* RLPrevSummary = nullptr;
    ui::TRLabel* RLIncome = nullptr;
    ui::TRLabel* RLOutcome = nullptr;
    ui::TRLabel* RLAllIncome = nullptr;
    ui::TRLabel* RLAllOutcome = nullptr;  // always the period's outcome
    ui::TRLabel* RLSummary = nullptr;

    void SetTexts(const TSettlementTexts& texts);

private:
    void BuildTitle(const std::string& title);
    void BuildColumns(const TSettlementForm& form, data::TDataSet& dataSet);
    void BuildSummary(const std::string& totalCaption);
};

}  // namespace orrisel::app
