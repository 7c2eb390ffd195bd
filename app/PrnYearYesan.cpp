/*
 * Fixes the budget report's layout: columns of 40, 40, 40 and 60 mm, with the middle two
 * right-aligned as money, and two given sums under Income and OutCome, so the report adds up
 * neither itself. Being dated, the form also carries a date label and a page footer.
 */
#include "app/PrnYearYesan.h"

namespace orrisel::app {

TPrnYearYesanReport::TPrnYearYesanReport(data::TDataSet& yesanTable)
    : TPrnTotalsReport("\xBF\xB9\xBB\xEA\xC3\xA5\xC1\xA4\xBA\xB8\xB0\xED\xBC\xAD",  // 예산책정보고서
                       {{"\xC7\xD7\xB8\xF1", "Item", 40, false},                 // 항목
                        {"\xBC\xF6\xC0\xD4", "Income", 40, true},                // 수입
                        {"\xC1\xF6\xC3\xE2", "OutCome", 40, true},               // 지출
                        {"\xBC\xBC\xBA\xCE\xB3\xBB\xBF\xAA", "Bigo", 60, false}},  // 세부내역
                       {{"\xBC\xF6\xC0\xD4\xBF\xB9\xBB\xEA\xB0\xE8", "Income", true},     // 수입예산계
                        {"\xC1\xF6\xC3\xE2\xBF\xB9\xBB\xEA\xB0\xE8", "OutCome", true}},   // 지출예산계
                       yesanTable, true) {}

}  // namespace orrisel::app
