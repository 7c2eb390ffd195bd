#pragma once
// Paints laid-out pages with QPainter onto any paint device: the preview,
// a printer, a PDF or a picture.
#include <QPagedPaintDevice>
#include <QPainter>

#include "platform/ui/report/ReportPages.h"

namespace orrisel::ui {

// `dotsPerMm`: device pixels per millimetre; (0, 0) is the paper's corner.
void PaintReportPage(QPainter& painter, const TReportPage& page, double dotsPerMm);

// Every page, one per printer page.
void PaintReportPages(QPagedPaintDevice& device, const TReportPages& pages);

}  // namespace orrisel::ui
