#include "platform/ui/report/Report.h"

#include <QPageLayout>
#include <QPageSize>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPrinterInfo>

#include <QDir>
#include <QStandardPaths>

#include "platform/os/Cp949.h"
#include "platform/ui/Application.h"
#include "platform/ui/QtText.h"
#include "platform/ui/report/ReportLayout.h"
#include "platform/ui/report/ReportPainter.h"
#include "platform/ui/report/ReportTextExportFilter.h"

namespace orrisel::ui {

namespace {

QString PathText(const std::string& path) { return QString::fromStdString(os::Cp949ToUtf8(path)); }

// Where the preview's print goes when the machine has no printer.
std::string DefaultPdfPath(const std::string& title) {
    QString name = ToQString(title.empty() ? std::string("report") : title);
    name.replace(QLatin1Char('/'), QLatin1Char('_'));
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return os::DisplayToCp949(QDir(dir).filePath(name + QStringLiteral(".pdf")).toStdString());
}

void PreviewInDialog(TReport& report, const TReportPages& pages) {
    QPrinter printer(QPrinter::HighResolution);
    report.SetupPrinter(printer, DefaultPdfPath(report.ReportTitle));
    QPrintPreviewDialog dialog(&printer, Application().MainForm());
    dialog.setWindowTitle(ToQString(report.ReportTitle));
    QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested,
                     [&pages](QPrinter* target) { PaintReportPages(*target, pages); });
    dialog.exec();
}

}  // namespace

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
        PreviewInDialog(*this, pages);
}

void TReport::SetupPrinter(QPrinter& printer, const std::string& pdfPath) const {
    printer.setDocName(ToQString(ReportTitle));
    printer.setFullPage(true);
    printer.setPageSize(QPageSize(QSizeF(Page.Width, Page.Height), QPageSize::Millimeter));
    printer.setPageOrientation(Page.Landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
    printer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
    if (!pdfPath.empty() && (QPrinterInfo::availablePrinters().isEmpty() ||
                             printer.outputFormat() == QPrinter::PdfFormat)) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(PathText(pdfPath));
    }
}

void TReport::Print(QPrinter& printer) { PaintReportPages(printer, Prepare()); }

void TReport::PrintToPdf(const std::string& pdfPath) {
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    SetupPrinter(printer, pdfPath);
    Print(printer);
}

void TReport::ExportToFilter(TReportTextExportFilter& filter) { filter.Export(Prepare()); }

}  // namespace orrisel::ui
