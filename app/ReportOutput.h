#pragma once
// The two roads out of every report: the preview (from which the user
// prints) or the text export through a save dialog, after which the user
// may open the written file in the desktop's editor.
#include <functional>
#include <string>

#include "platform/ui/Dialogs.h"
#include "platform/ui/report/Report.h"

class QWidget;

namespace orrisel::ui {
class TPopupMenu;
}

namespace orrisel::app {

// What a report takes from the main window wherever it is printed from:
// the church name, the save dialog of the text export, and the previewer
// tests put in place of the print preview window.
struct TReportRoad {
    std::string ChurchName;
    ui::TFileDialogOptions SaveDialog;
    ui::TReport::TPreviewer Previewer;
};

// `toFile` false: previews the report (through the road's previewer when
// one is given). True: asks for a file name with the road's save dialog; on
// a name, exports the report there and offers to open it; a cancelled
// dialog writes nothing. A file that cannot be written throws the
// platform's error before the question is asked.
void PrintOrExport(ui::TReport& report, bool toFile, const TReportRoad& road);

// The print menu of a window's print button: "프린트로 인쇄(&P)" calls
// `print`(false), "파일로 인쇄(&F)" `print`(true).
ui::TPopupMenu* NewPrintMenu(QWidget* parent, const std::function<void(bool toFile)>& print);

}  // namespace orrisel::app
