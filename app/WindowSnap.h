#pragma once
// The main window holds to the edges of the screen's work area: an edge
// that comes within 9 pixels of the work area's edge snaps onto it, and the
// window lets go again once the pointer is more than 20 pixels away from
// where it would hold the window unsnapped. SnapWindowRect is the arithmetic;
// TWindowSnapper applies it where the desktop lets a program place its own
// window, once a move of the window has come to rest (desktops move windows
// themselves while they are dragged, and many ignore a program's moves then).
#include <QObject>
#include <QTimer>

#include "platform/ui/Geometry.h"

class QWidget;

namespace orrisel::app {

// The window's rectangle for a move to `proposed` (right and bottom
// excluded, the window's size kept), with the pointer at `cursor` and held
// at `grab` from the window's top-left corner when the drag began.
ui::TRect SnapWindowRect(const ui::TRect& proposed, const ui::TRect& workArea, ui::TPoint cursor, ui::TPoint grab);

// Watches a top-level window's moves and snaps it when a move has rested.
class TWindowSnapper : public QObject {
public:
    explicit TWindowSnapper(QWidget& window);

    // Snaps the window to the work area of its screen now; true when it moved.
    bool SnapToWorkArea();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget& window_;
    QTimer rest_;
    bool snapping_ = false;
};

}  // namespace orrisel::app
