/*
 * Joins the first and last months' MonthReportDate labels with a tilde; only the year and month of
 * each date count.
 */
#include "app/PrnMonths.h"

#include "app/AddFunc.h"
#include "app/PrnMonth.h"

namespace orrisel::app {

std::string MonthsReportDate(TDateTime first, TDateTime last) {
    return MonthReportDate(YearOfDate(first), MonthOfDate(first)) + "~" +
           MonthReportDate(YearOfDate(last), MonthOfDate(last));
}

}  // namespace orrisel::app
