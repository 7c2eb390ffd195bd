#pragma once
// The two roads out of every report: the preview (from which the user
// prints) or the text export through a save dialog, after which the user
// may open the written file in the desktop's editor.
#include "platform/ui/Dialogs.h"
#include "platform/ui/report/Report.h"

namespace orrisel::app {

// `toFile` false: previews the report (through `previewer` when one is
// given). True: asks for a file name with `saveDialog`; on a name, exports
// the report there and offers to open it; a cancelled dialog writes nothing.
// A file that cannot be written throws the platform's error before the
// question is asked.
void PrintOrExport(ui::TReport& report, bool toFile, const ui::TFileDialogOptions& saveDialog,
                   const ui::TReport::TPreviewer& previewer = {});

}  // namespace orrisel::app
