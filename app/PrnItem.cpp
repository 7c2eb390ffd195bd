/*
 * Configures TPrnTotalsReport for the per-item listing. TotalsTitle joins the fixed title with the
 * searched text, four columns show Item, Date, Income and Outcome, and Income and Outcome are
 * summed separately over itemQuery.
 */
#include "app/PrnItem.h"

namespace orrisel::app {

TPrnItemReport::TPrnItemReport(data::TDataSet& itemQuery, const std::string& itemText)
    : TPrnTotalsReport(TotalsTitle("\xC7\xD7\xB8\xF1\xBA\xB0 \xC3\xD1\xB0\xE8", itemText),  // 항목별 총계
                       {{"\xC7\xD7\xB8\xF1", "Item", 55, false},  // 항목
                        {"\xB3\xAF\xC2\xA5", "Date", 35, false},  // 날짜
                        {"\xBC\xF6\xC0\xD4", "Income", 45, true},  // 수입
                        {"\xC1\xF6\xC3\xE2", "Outcome", 45, true}},  // 지출
                       {{"\xBC\xF6\xC0\xD4\xC3\xD1\xBE\xD7", "Income"}, {"\xC1\xF6\xC3\xE2\xC3\xD1\xBE\xD7", "Outcome"}}, itemQuery) {}  // 수입총액, 지출총액

}  // namespace orrisel::app
