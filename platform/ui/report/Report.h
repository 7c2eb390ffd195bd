#pragma once
// A report form: page setup, bands over one dataset, and the roads out of
// it: preview, print (PDF where no printer exists) and the text export.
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

    // Shows the pages; the default is the Qt print preview window, tests
    // put their own in its place.
    using TPreviewer = std::function<void(TReport&, const TReportPages&)>;
    TPreviewer Previewer;
    void Preview();
    // Prints to `printer`, prepared with SetupPrinter.
    void Print(QPrinter& printer);
    // Page size and margins of the report; PDF into `pdfPath` where no
    // printer is installed (or the printer is already set to PDF).
    void SetupPrinter(QPrinter& printer, const std::string& pdfPath) const;
    void PrintToPdf(const std::string& pdfPath);
    void ExportToFilter(TReportTextExportFilter& filter);

private:
    std::vector<std::unique_ptr<TRBand>> bands_;
};

}  // namespace orrisel::ui
