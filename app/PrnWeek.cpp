/*
 * Builds the week report's date label from a Sunday's year, month and week of the month, each
 * followed by fixed text.
 */
#include "app/PrnWeek.h"

#include "app/AddFunc.h"

namespace orrisel::app {

std::string WeekReportDate(TDateTime sunday) {
    return std::to_string(YearOfDate(sunday)) + "\xB3\xE2" + std::to_string(MonthOfDate(sunday)) + "\xBF\xF9" +  // 년, 월
           std::to_string(WeekOfMonth(Sunday, sunday)) + "\xC2\xB0\xC1\xD6";  // 째주
}

}  // namespace orrisel::app
