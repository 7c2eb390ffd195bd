/*
 * A band passes rendering, accumulation and reset to each of its items in the order they were
 * added, appending one element per item.
 */
#include "platform/ui/report/ReportBand.h"

namespace orrisel::ui {

void TRBand::Render(data::TDataSet* reportData, double left, double top, TReportPage& page) const {
    for (const auto& item : items_) page.elements.push_back(item->Render(reportData, left, top));
}

void TRBand::Accumulate(data::TDataSet* reportData) {
    for (const auto& item : items_) item->Accumulate(reportData);
}

void TRBand::Reset() {
    for (const auto& item : items_) item->Reset();
}

}  // namespace orrisel::ui
