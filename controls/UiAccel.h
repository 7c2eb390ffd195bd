#pragma once
// The Alt+letter shortcut of a caption's accelerator ("&Name").
#include <string>

class QWidget;

namespace orrisel::controls {

// Drops the widget's shortcut `oldId` and registers the caption's; the new
// id, 0 when the caption has no accelerator.
int UpdateAccelerator(QWidget& widget, int oldId, const std::string& caption);

}  // namespace orrisel::controls
