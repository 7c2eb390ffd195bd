/*
 * Configures TPrnTotalsReport for one entry's detail lines: a title made of the item plus a fixed
 * suffix, Name and Money columns of 110 and 60 mm, and one Money sum over detailTable.
 */
#include "app/PrnDetail.h"

namespace orrisel::app {

TPrnDetailReport::TPrnDetailReport(data::TDataSet& detailTable, const std::string& item)
    : TPrnTotalsReport(item + " - \xBC\xBC\xBA\xCE\xB3\xBB\xBF\xAA",  // 세부내역
                       {{"\xBC\xBC\xBA\xCE\xB3\xBB\xBF\xAA", "Name", 110, false},  // 세부내역
                        {"\xB1\xDD\xBE\xD7", "Money", 60, true}},                  // 금액
                       {{"\xC3\xD1\xB0\xE8", "Money", true}}, detailTable, true) {}  // 총계

}  // namespace orrisel::app
