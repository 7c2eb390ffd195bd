/*
 * Sends a finished report either to the preview or to a text file, and builds the popup menu whose
 * two entries choose between them through one callback.
 */
#include "app/ReportOutput.h"

#include "app/AddFunc.h"
#include "platform/ui/Application.h"
#include "platform/ui/PopupMenu.h"
#include "platform/ui/QtText.h"
#include "platform/ui/report/ReportTextExportFilter.h"

namespace orrisel::app {

void PrintOrExport(ui::TReport& report, bool toFile, const TReportRoad& road) {
    if (!toFile) {
        // With no previewer on the road, the report keeps the one it already has.
        if (road.Previewer) report.Previewer = road.Previewer;
        report.Preview();
        return;
    }
    const std::optional<std::string> fileName = ui::Application().Dialogs().SaveFileName(road.SaveDialog);
    // An empty result is a cancelled dialog: nothing is written and nothing is asked.
    if (!fileName) return;
    ui::TReportTextExportFilter filter(*fileName);
    report.ExportToFilter(filter);
    // The question comes only after the export returns, so a failed write throws past it.
    if (AskYesNo("\xC0\xFA\xC0\xE5\xB5\xC8 \xB9\xAE\xBC\xAD\xB8\xA6 \xB9\xAE\xBC\xAD \xC6\xED\xC1\xFD\xB1\xE2\xB7\xCE \xBA\xD2\xB7\xAF \xBF\xC0\xBD\xC3\xB0\xDA\xBD\xC0\xB4\xCF\xB1\xEE?", "\xBE\xCB\xB8\xB2") == ui::IDYES)  // 저장된 문서를 문서 편집기로 불러 오시겠습니까?, 알림
        ui::Application().Launcher().OpenDocument(*fileName);
}

ui::TPopupMenu* NewPrintMenu(QWidget* parent, const std::function<void(bool toFile)>& print) {
    auto* menu = new ui::TPopupMenu(parent);
    // Each lambda holds its own copy of `print`, and the menu is the connection's context, so a
    // click still works after the caller's function object is gone.
    QObject::connect(menu->addAction(ui::ToQString("\xC7\xC1\xB8\xB0\xC6\xAE\xB7\xCE \xC0\xCE\xBC\xE2(&P)")),  // 프린트로 인쇄(&P)
                     &QAction::triggered, menu, [print] { print(false); });
    QObject::connect(menu->addAction(ui::ToQString("\xC6\xC4\xC0\xCF\xB7\xCE \xC0\xCE\xBC\xE2(&F)")),  // 파일로 인쇄(&F)
                     &QAction::triggered, menu, [print] { print(true); });
    return menu;
}

}  // namespace orrisel::app
