#pragma once
// The year chart: income against outcome per month of the year page's year.
#include <string>
#include <vector>

#include "app/ChartForm.h"
#include "app/ChartStats.h"

namespace orrisel::app {

class TChartYearForm : public TChartForm {
public:
    explicit TChartYearForm(QWidget* parent = nullptr);

    // "올해의 수입지출통계 - 2024년".
    static std::string Title(const std::string& yearText);
    // The months 1 to 12, labelled "1".."12".
    static std::vector<TChartPeriod> Periods(int year) { return MonthPeriods(year); }
    static constexpr const char* LabelField = "Month";
};

}  // namespace orrisel::app
