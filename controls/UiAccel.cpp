/*
 * Swaps the widget's window-wide shortcut for the Alt-letter mnemonic of a caption, releasing the
 * old id first so one stays registered.
 */
#include "controls/UiAccel.h"

#include <QKeySequence>
#include <QWidget>

#include "platform/ui/QtText.h"

namespace orrisel::controls {

int UpdateAccelerator(QWidget& widget, int oldId, const std::string& caption) {
    if (oldId != 0) widget.releaseShortcut(oldId);
    QKeySequence key = QKeySequence::mnemonic(ui::ToQString(caption));
    return key.isEmpty() ? 0 : widget.grabShortcut(key, Qt::WindowShortcut);
}

}  // namespace orrisel::controls
