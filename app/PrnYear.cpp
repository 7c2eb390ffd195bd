/*
 * Formats the year report's date label: the year's digits and one fixed suffix.
 */
#include "app/PrnYear.h"

namespace orrisel::app {

std::string YearReportDate(int year) { return std::to_string(year) + "\xB3\xE2"; }  // 년

}  // namespace orrisel::app
