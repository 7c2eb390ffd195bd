#include "app/PrnMonth.h"

namespace orrisel::app {

std::string MonthReportDate(int year, int month) { return std::to_string(year) + "\xB3\xE2" + std::to_string(month) + "\xBF\xF9"; }  // 년, 월

}  // namespace orrisel::app
