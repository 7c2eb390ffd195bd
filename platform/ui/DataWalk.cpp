/*
 * Runs walk with the dataset's controls disabled, then returns to the saved bookmark if it is
 * still valid; a throwing walk re-enables the controls without restoring the position.
 */
#include "platform/ui/DataWalk.h"

namespace orrisel::ui {

void WalkKeepingPosition(data::TDataSet& data, const std::function<void()>& walk) {
    const data::TBookmark mark = data.GetBookmark();
    data.DisableControls();
    try {
        walk();
    } catch (...) {
        data.EnableControls();
        throw;
    }
    if (!mark.empty() && data.BookmarkValid(mark)) data.GotoBookmark(mark);
    data.EnableControls();
}

}  // namespace orrisel::ui
