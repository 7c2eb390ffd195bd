#include "controls/UiConst.h"

#include "platform/ui/Cursors.h"
#include "platform/ui/Resources.h"

namespace orrisel::controls {

void RegisterUiCursors() {
    // Hot spots: the fingertip of the pointing hand, the palm of the grip.
    ui::ScreenCursors().Register(crHand, ui::LoadResourceCursor("UI_HANDCUR", 5, 1));
    ui::ScreenCursors().Register(crDragHand, ui::LoadResourceCursor("UI_DRAGCUR", 8, 8));
}

}  // namespace orrisel::controls
