#pragma once
// The report's preview window: the laid-out pages on screen, zoom, and the
// print button, which takes the pages through the shared printer set-up
// (Printing.h) and closes the preview once they are printed.
#include <QDialog>
#include <QPrinter>

#include "platform/ui/report/ReportPages.h"

class QPrintPreviewWidget;
class QToolButton;

namespace orrisel::ui {

class TReport;

class TReportPreview : public QDialog {
public:
    TReportPreview(TReport& report, const TReportPages& pages, QWidget* parent = nullptr);

    // The print button: the print dialog, then the pages. True when printed.
    bool PrintPages();

    QPrintPreviewWidget* Preview = nullptr;
    QToolButton* PrintButton = nullptr;

private:
    TReport& report_;
    const TReportPages& pages_;
    QPrinter screen_;  // the page the preview draws on
};

}  // namespace orrisel::ui
