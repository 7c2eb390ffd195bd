/*
 * Gives the shared chart window the month caption and the week axis title, and builds the chart
 * title from the year and month texts.
 */
#include "app/ChartMonth2.h"

namespace orrisel::app {

TChartMonth2Form::TChartMonth2Form(QWidget* parent)
    : TChartForm("\xC0\xCC\xB4\xDE\xC0\xC7 \xBC\xF6\xC0\xD4\xC1\xF6\xC3\xE2", "\xC1\xD6", parent) {}  // 이달의 수입지출, 주

std::string TChartMonth2Form::Title(const std::string& yearText, const std::string& monthText) {
    // 이달의 수입지출통계 - ...년 ...월
    return "\xC0\xCC\xB4\xDE\xC0\xC7 \xBC\xF6\xC0\xD4\xC1\xF6\xC3\xE2\xC5\xEB\xB0\xE8 - " + yearText + "\xB3\xE2" +
           monthText + "\xBF\xF9";
}

}  // namespace orrisel::app
