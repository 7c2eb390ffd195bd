#include "app/ReportOutput.h"

#include "app/AddFunc.h"
#include "platform/ui/Application.h"
#include "platform/ui/report/ReportTextExportFilter.h"

namespace orrisel::app {

void PrintOrExport(ui::TReport& report, bool toFile, const ui::TFileDialogOptions& saveDialog,
                   const ui::TReport::TPreviewer& previewer) {
    if (!toFile) {
        if (previewer) report.Previewer = previewer;
        report.Preview();
        return;
    }
    const std::optional<std::string> fileName = ui::Application().Dialogs().SaveFileName(saveDialog);
    if (!fileName) return;
    ui::TReportTextExportFilter filter(*fileName);
    report.ExportToFilter(filter);
    if (AskYesNo("\xC0\xFA\xC0\xE5\xB5\xC8 \xB9\xAE\xBC\xAD\xB8\xA6 \xB9\xAE\xBC\xAD \xC6\xED\xC1\xFD\xB1\xE2\xB7\xCE \xBA\xD2\xB7\xAF \xBF\xC0\xBD\xC3\xB0\xDA\xBD\xC0\xB4\xCF\xB1\xEE?", "\xBE\xCB\xB8\xB2") == ui::IDYES)  // 저장된 문서를 문서 편집기로 불러 오시겠습니까?, 알림
        ui::Application().Launcher().OpenDocument(*fileName);
}

}  // namespace orrisel::app
