/*
 * Each output path calls Prepare afresh, so every preview, print, PDF or export resets the bands
 * and walks the dataset again.
 */
#include "platform/ui/report/Report.h"

#include <QPageLayout>
#include <QPageSize>
#include <QPrinter>

#include "platform/os/Cp949.h"
#include "platform/ui/Application.h"
#include "platform/ui/QtText.h"
#include "platform/ui/report/ReportLayout.h"
#include "platform/ui/report/ReportPainter.h"
#include "platform/ui/report/ReportPreview.h"
#include "platform/ui/report/ReportTextExportFilter.h"

namespace orrisel::ui {

TRBand& TReport::AddBand(TRBandKind kind, double height) {
    bands_.push_back(std::make_unique<TRBand>(kind, height));
    return *bands_.back();
}

TReportPages TReport::Prepare() { return TReportLayout(*this).Run(); }

void TReport::Preview() {
    const TReportPages pages = Prepare();
    if (Previewer)
        Previewer(*this, pages);
    else
        TReportPreview(*this, pages, Application().MainForm()).exec();
}

void TReport::SetupPrinter(QPrinter& printer) const {
    printer.setDocName(ToQString(ReportTitle));
    // Full page and zero margins put the device origin at the sheet's corner, matching the
    // layout's millimetres from the top left.
    printer.setFullPage(true);
    // The size stays portrait-shaped; the orientation below turns it, just as the layout swaps
    // width and height for landscape.
    printer.setPageSize(QPageSize(QSizeF(Page.Width, Page.Height), QPageSize::Millimeter));
    printer.setPageOrientation(Page.Landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
    printer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
}

void TReport::Print(QPrinter& printer) { PaintReportPages(printer, Prepare()); }

void TReport::PrintToPdf(const std::string& pdfPath) {
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    // Qt takes the path as UTF-8, so the CP949 path is converted first.
    printer.setOutputFileName(QString::fromStdString(os::Cp949ToUtf8(pdfPath)));
    SetupPrinter(printer);
    Print(printer);
}

void TReport::ExportToFilter(TReportTextExportFilter& filter) { filter.Export(Prepare()); }

}  // namespace orrisel::ui
