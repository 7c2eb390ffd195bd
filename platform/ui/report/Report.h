#pragma once
// A report form: page setup, bands over one dataset, and the roads out of
// it: preview (whose print button runs the shared printer set-up of
// Printing.h, a PDF file where no printer exists), a PDF file, and the text
// export.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/report/ReportBand.h"

class QPrinter;

namespace orrisel::ui {

class TReportTextExportFilter;

struct TRPageSetup {
    double Width = 210, Height = 297;  // A4, mm
    bool Landscape = false;
    double LeftMargin = 10, TopMargin = 10, RightMargin = 10, BottomMargin = 10;
};

class TReport {
public:
    TReport() = default;
    virtual ~TReport() = default;
    TReport(const TReport&) = delete;
    TReport& operator=(const TReport&) = delete;

    std::string ReportTitle;  // CP949; names the print job and the PDF
    TRPageSetup Page;
    data::TDataSet* DataSet = nullptr;
    bool FirstPageHeader = true;
    bool LastPageFooter = true;
    bool PrintIfEmpty = true;

    TRBand& AddBand(TRBandKind kind, double height);
    const std::vector<std::unique_ptr<TRBand>>& Bands() const { return bands_; }

    // Runs the dataset through the bands and lays the pages out.
    TReportPages Prepare();

    // Shows the pages; the default is the preview window (ReportPreview.h),
    // tests put their own in its place.
    using TPreviewer = std::function<void(TReport&, const TReportPages&)>;
    TPreviewer Previewer;
    void Preview();
    // Prints to `printer`, prepared with SetupPrinter.
    void Print(QPrinter& printer);
    // The report's paper on the printer: its size, the whole sheet ours.
    void SetupPrinter(QPrinter& printer) const;
    // Writes the pages as a PDF file (path CP949).
    void PrintToPdf(const std::string& pdfPath);
    void ExportToFilter(TReportTextExportFilter& filter);

private:
    std::vector<std::unique_ptr<TRBand>> bands_;
};

}  // namespace orrisel::ui
