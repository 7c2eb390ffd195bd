/*
 * Tracks whether the pointer hovers a control through a subclass's HoverEnabled and HoverHeld
 * checks. mouseInControl_ changes only on a real transition, and HoverChanged then runs before the
 * enter or leave event fires. UpdateMouseInControl re-evaluates the state from scratch, while
 * MouseEntered and MouseLeft follow single pointer events.
 */
#include "controls/UiMouseHover.h"

#include "controls/UiUtils.h"

namespace orrisel::controls {

bool TMouseHover::ActiveWindowInThread() const { return IsActiveWindowInThread(); }

void TMouseHover::DoMouseEnter() { ui::Fire(OnMouseEnter, HoverSender()); }
void TMouseHover::DoMouseLeave() { ui::Fire(OnMouseLeave, HoverSender()); }

void TMouseHover::Change(bool entered) {
    mouseInControl_ = entered;
    HoverChanged(entered);
    if (entered) DoMouseEnter();
    else DoMouseLeave();
}

void TMouseHover::UpdateMouseInControl(bool pointerOver) {
    bool hovered = HoverEnabled() && pointerOver && ActiveWindowInThread();
    if (hovered != mouseInControl_) Change(hovered);
}

void TMouseHover::MouseEntered() {
    if (!mouseInControl_ && HoverEnabled() && ActiveWindowInThread()) Change(true);
}

void TMouseHover::MouseLeft() {
    // A held control stays hovered; a later UpdateMouseInControl clears the state.
    if (mouseInControl_ && HoverEnabled() && !HoverHeld()) Change(false);
}

}  // namespace orrisel::controls
