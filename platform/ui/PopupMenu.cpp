/*
 * Shifts the menu left by its whole or half hinted width, so paRight ends at x and paCenter
 * centres on it.
 */
#include "platform/ui/PopupMenu.h"

namespace orrisel::ui {

void TPopupMenu::Popup(int x, int y) {
    const int width = sizeHint().width();
    if (alignment_ == TPopupAlignment::paRight) x -= width;
    else if (alignment_ == TPopupAlignment::paCenter) x -= width / 2;
    exec(QPoint(x, y));
}

}  // namespace orrisel::ui
