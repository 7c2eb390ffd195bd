#pragma once
// The month chart: income against outcome per Sunday of the week page's month.
#include <string>
#include <vector>

#include "app/ChartForm.h"
#include "app/ChartStats.h"

namespace orrisel::app {

class TChartMonth2Form : public TChartForm {
public:
    explicit TChartMonth2Form(QWidget* parent = nullptr);

    // "이달의 수입지출통계 - 2024년 3월" from the week page's labels.
    static std::string Title(const std::string& yearText, const std::string& monthText);
    // The Sundays 1 to `weeks` of the month, labelled "1".."weeks".
    static std::vector<TChartPeriod> Periods(int year, int month, int weeks) { return SundayPeriods(year, month, weeks); }
    static constexpr const char* LabelField = "Week";
};

}  // namespace orrisel::app
