#pragma once
// The plain-text export: the same laid-out pages as lines of text, each
// item at the column its position on paper gives (one column a CP949 byte,
// so a Korean character takes two). Written UTF-8 with byte 0x5C as the won
// sign, the form files a person opens outside the program take.
#include <string>

#include "platform/ui/report/ReportPages.h"

namespace orrisel::ui {

class TReportTextExportFilter {
public:
    explicit TReportTextExportFilter(std::string fileName) : FileName(std::move(fileName)) {}

    std::string FileName;     // CP949
    double CharWidth = 2.5;   // mm per column
    double LineHeight = 5.0;  // mm per line

    // The pages as CP949 text, lines ending in "\n", pages apart by an empty line.
    std::string Render(const TReportPages& pages) const;
    // Throws the platform's error when the file cannot be written.
    void Export(const TReportPages& pages) const;

private:
    std::string RenderPage(const TReportPage& page, double origin) const;
};

}  // namespace orrisel::ui
