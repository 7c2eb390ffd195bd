#pragma once
// Whether the pointer is over a control, as the speed button and the shadow
// label track it: only an enabled control in an active window of this
// program counts as hovered, and a control the left button holds is not
// left until the button is released.
#include <QObject>

#include "platform/ui/Events.h"

namespace orrisel::controls {

class TMouseHover {
public:
    virtual ~TMouseHover() = default;

    bool MouseInControl() const { return mouseInControl_; }
    // Re-evaluates from whether the pointer is over the control.
    void UpdateMouseInControl(bool pointerOver);
    // The pointer came in or went out.
    void MouseEntered();
    void MouseLeft();

    ui::TNotifyEvent OnMouseEnter, OnMouseLeave;

protected:
    virtual bool HoverEnabled() const = 0;
    virtual bool HoverHeld() const = 0;
    virtual bool ActiveWindowInThread() const;
    virtual QObject* HoverSender() { return nullptr; }
    // Runs after a change, before the events fire.
    virtual void HoverChanged(bool /*entered*/) {}
    virtual void DoMouseEnter();
    virtual void DoMouseLeave();
    // Marks without events (a press marks the control it lands on).
    void SetMouseInControl(bool value) { mouseInControl_ = value; }

private:
    void Change(bool entered);

    bool mouseInControl_ = false;
};

}  // namespace orrisel::controls
