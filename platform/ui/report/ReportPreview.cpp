/*
 * Builds the report's preview dialog and its print action. The constructor gives a
 * screen-resolution printer the report's page set-up and hands it to a QPrintPreviewWidget, whose
 * paintRequested signal paints the shared pages onto the printer it passes; tool buttons sit in a
 * row above it. PrintPages uses a separate high-resolution printer with the same set-up, runs the
 * job through RunPrintJob with the same painting callback, and accepts the dialog only when the
 * job succeeds. The report and pages are held by reference, so both must outlive the dialog.
 */
#include "platform/ui/report/ReportPreview.h"

#include <QPrintPreviewWidget>
#include <QToolButton>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "platform/ui/Printing.h"
#include "platform/ui/QtText.h"
#include "platform/ui/report/Report.h"
#include "platform/ui/report/ReportPainter.h"

namespace orrisel::ui {

namespace {

// Text-only button owned by `parent`; the minimum width keeps buttons with short captions from
// coming out narrow.
QToolButton* ToolButton(QWidget* parent, const std::string& caption) {
    auto* button = new QToolButton(parent);
    button->setText(ToQString(caption));
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    button->setMinimumWidth(64);
    return button;
}

}  // namespace

TReportPreview::TReportPreview(TReport& report, const TReportPages& pages, QWidget* parent)
    : QDialog(parent), report_(report), pages_(pages), screen_(QPrinter::ScreenResolution) {
    setWindowTitle(ToQString(report.ReportTitle));
    resize(760, 900);
    // The printer gets the report's set-up before the widget is built on it, so the first preview
    // already shows the report's pages as set up.
    report.SetupPrinter(screen_);
    Preview = new QPrintPreviewWidget(&screen_, this);
    // Every repaint paints all of pages_ again, so the referenced pages must stay valid for as
    // long as the widget can repaint.
    connect(Preview, &QPrintPreviewWidget::paintRequested, this,
            [this](QPrinter* target) { PaintReportPages(*target, pages_); });

    PrintButton = ToolButton(this, "\xC0\xCE\xBC\xE2");                  // 인쇄
    QToolButton* zoomIn = ToolButton(this, "\xC8\xAE\xB4\xEB");          // 확대
    QToolButton* zoomOut = ToolButton(this, "\xC3\xE0\xBC\xD2");         // 축소
    QToolButton* whole = ToolButton(this, "\xC6\xE4\xC0\xCC\xC1\xF6 \xB8\xC2\xC3\xE3");  // 페이지 맞춤
    QToolButton* close = ToolButton(this, "\xB4\xDD\xB1\xE2");           // 닫기
    // The result is dropped here; on success PrintPages has already closed the dialog.
    connect(PrintButton, &QToolButton::clicked, this, [this] { PrintPages(); });
    connect(zoomIn, &QToolButton::clicked, Preview, [this] { Preview->zoomIn(); });
    connect(zoomOut, &QToolButton::clicked, Preview, [this] { Preview->zoomOut(); });
    connect(whole, &QToolButton::clicked, Preview, &QPrintPreviewWidget::fitInView);
    // Closing rejects, so the dialog ends as Accepted only through a successful print.
    connect(close, &QToolButton::clicked, this, &QDialog::reject);

    auto* tools = new QHBoxLayout;
    for (QToolButton* button : {PrintButton, zoomIn, zoomOut, whole}) tools->addWidget(button);
    tools->addStretch(1);
    tools->addWidget(close);
    auto* column = new QVBoxLayout(this);
    column->addLayout(tools);
    column->addWidget(Preview, 1);
}

bool TReportPreview::PrintPages() {
    // A printer of its own, so the printed pages are not painted at the preview's screen
    // resolution.
    QPrinter printer(QPrinter::HighResolution);
    report_.SetupPrinter(printer);
    // When RunPrintJob reports failure, the preview stays open and false is returned.
    if (!RunPrintJob(printer, report_.ReportTitle, [this](QPrinter& target) { PaintReportPages(target, pages_); }))
        return false;
    accept();
    return true;
}

}  // namespace orrisel::ui
