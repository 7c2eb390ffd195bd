/*
 * Configures TPrnTotalsReport for one person. TotalsTitle joins the fixed title with the searched
 * name, Item and Summary form columns of 90 and 50 mm, and Summary is totalled over nameQuery.
 */
#include "app/PrnName.h"

namespace orrisel::app {

TPrnNameReport::TPrnNameReport(data::TDataSet& nameQuery, const std::string& nameText)
    : TPrnTotalsReport(TotalsTitle("\xB0\xB3\xC0\xCE(\xBC\xBC\xBA\xCE\xC7\xD7\xB8\xF1)\xC3\xD1\xB0\xE8", nameText),  // 개인(세부항목)총계
                       {{"\xC7\xD7\xB8\xF1", "Item", 90, false}, {"\xC7\xD7\xB8\xF1\xC3\xD1\xBE\xD7", "Summary", 50, true}}, {{"\xC3\xD1\xB0\xE8", "Summary"}},  // 항목, 항목총액, 총계
                       nameQuery) {}

}  // namespace orrisel::app
