/*
 * Builds a totals report titled caption, " - " and item, with two columns over Name and Summary
 * and one total over Summary.
 */
#include "app/prnInItem.h"

namespace orrisel::app {

TPrnInItemReport::TPrnInItemReport(data::TDataSet& inItemQuery, const std::string& caption, const std::string& item)
    : TPrnTotalsReport(caption + " - " + item,
                       {{"\xBC\xBC\xBA\xCE\xB3\xBB\xBF\xAA", "Name", 110, false},  // 세부내역
                        {"\xC7\xD5\xB0\xE8", "Summary", 60, true}},                // 합계
                       {{"\xC3\xD1\xB0\xE8", "Summary", true}}, inItemQuery, true) {}  // 총계

}  // namespace orrisel::app
