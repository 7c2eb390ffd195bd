#include "app/ChartYear.h"

namespace orrisel::app {

TChartYearForm::TChartYearForm(QWidget* parent)
    : TChartForm("\xBF\xC3\xC7\xD8\xC0\xC7 \xBC\xF6\xC0\xD4\xC1\xF6\xC3\xE2", "\xBF\xF9", parent) {}  // 올해의 수입지출, 월

std::string TChartYearForm::Title(const std::string& yearText) {
    // 올해의 수입지출통계 - ...년
    return "\xBF\xC3\xC7\xD8\xC0\xC7 \xBC\xF6\xC0\xD4\xC1\xF6\xC3\xE2\xC5\xEB\xB0\xE8 - " + yearText + "\xB3\xE2";
}

}  // namespace orrisel::app
