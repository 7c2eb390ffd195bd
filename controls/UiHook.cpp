#include "controls/UiHook.h"

#include <algorithm>
#include <vector>

namespace orrisel::controls {

// One per hooked widget, shared by its hooks; it lives as the widget's
// child, so it goes with the widget. The widget's own handler runs inside
// it, between the two rounds of hooks; filters installed on the widget
// before the first hook do not see the events the hooks pass on.
class THookRecord : public QObject {
public:
    explicit THookRecord(QWidget* control) : QObject(control), control_(control) {
        setObjectName(QStringLiteral("orrisel-window-hook"));
        control->installEventFilter(this);
    }

    static THookRecord* Of(QWidget* control, bool create) {
        auto* record = control->findChild<THookRecord*>(QStringLiteral("orrisel-window-hook"), Qt::FindDirectChildrenOnly);
        return record || !create ? record : new THookRecord(control);
    }

    void Add(TUiWindowHook* hook) {
        if (std::find(hooks_.begin(), hooks_.end(), hook) == hooks_.end()) hooks_.push_back(hook);
    }
    void Remove(TUiWindowHook* hook) { hooks_.erase(std::remove(hooks_.begin(), hooks_.end(), hook), hooks_.end()); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != control_ || delivering_ || hooks_.empty()) return false;
        bool handled = false;
        std::vector<TUiWindowHook*> hooks(hooks_.rbegin(), hooks_.rend());  // newest first
        for (TUiWindowHook* hook : hooks) {
            hook->DoBeforeMessage(event, handled);
            if (handled) break;
        }
        if (handled) return true;
        // The widget's own handling, between the two rounds of hooks.
        delivering_ = true;
        static_cast<QObject*>(control_)->event(event);
        delivering_ = false;
        handled = false;
        for (TUiWindowHook* hook : std::vector<TUiWindowHook*>(hooks_.rbegin(), hooks_.rend())) {
            hook->DoAfterMessage(event, handled);
            if (handled) break;
        }
        return true;
    }

private:
    QWidget* control_;
    std::vector<TUiWindowHook*> hooks_;
    bool delivering_ = false;
};

TUiWindowHook::TUiWindowHook(QObject* owner) : QObject(owner) {}

TUiWindowHook::~TUiWindowHook() { Unhook(); }

void TUiWindowHook::Hook() {
    if (active_ && control_) THookRecord::Of(control_, true)->Add(this);
}

void TUiWindowHook::Unhook() {
    if (!control_) return;
    if (THookRecord* record = THookRecord::Of(control_, false)) record->Remove(this);
}

void TUiWindowHook::SetActive(bool active) {
    if (active == active_) return;
    active_ = active;
    if (active_) Hook();
    else Unhook();
}

void TUiWindowHook::SetWinControl(QWidget* control) {
    if (control == control_) return;
    Unhook();
    control_ = control;
    Hook();
}

void TUiWindowHook::DoBeforeMessage(QEvent* event, bool& handled) {
    if (BeforeMessage) BeforeMessage(this, event, handled);
}

void TUiWindowHook::DoAfterMessage(QEvent* event, bool& handled) {
    if (AfterMessage) AfterMessage(this, event, handled);
}

}  // namespace orrisel::controls
