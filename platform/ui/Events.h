#pragma once
// Component events: handlers that take the sender first.
#include <functional>

class QObject;

namespace orrisel::ui {

using TNotifyEvent = std::function<void(QObject* sender)>;

// Fires a handler when one is assigned.
template <typename Event, typename... Args>
void Fire(const Event& event, Args&&... args) {
    if (event) event(std::forward<Args>(args)...);
}

}  // namespace orrisel::ui
