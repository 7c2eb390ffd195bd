#include "app/WindowSnap.h"

#include <QCursor>
#include <QEvent>
#include <QScreen>
#include <QWidget>

namespace orrisel::app {

namespace {

// How near an edge must come before it snaps, and how far the pointer may
// pull a snapped window before it lets go.
constexpr int SnapReach = 10;
constexpr int HoldReach = 20;
// A move that has not gone on for this long has come to rest.
constexpr int RestMs = 150;

// Moves the span [first, last) of `size` so that it starts at `start`.
void Place(int& first, int& last, int start, int size) {
    first = start;
    last = start + size;
}

}  // namespace

ui::TRect SnapWindowRect(const ui::TRect& proposed, const ui::TRect& workArea, ui::TPoint cursor, ui::TPoint grab) {
    const int width = proposed.Width();
    const int height = proposed.Height();
    ui::TRect r = proposed;
    if (workArea.Left - SnapReach < r.Left && r.Left < workArea.Left + SnapReach)
        Place(r.Left, r.Right, workArea.Left, width);
    if (workArea.Top - SnapReach < r.Top && r.Top < workArea.Top + SnapReach)
        Place(r.Top, r.Bottom, workArea.Top, height);
    if (const int gap = workArea.Right - r.Right; -SnapReach < gap && gap < SnapReach)
        Place(r.Left, r.Right, workArea.Right - width, width);
    if (const int gap = workArea.Bottom - r.Bottom; -SnapReach < gap && gap < SnapReach)
        Place(r.Top, r.Bottom, workArea.Bottom - height, height);
    // Where the pointer would hold the window unsnapped.
    const int freeLeft = cursor.X - grab.X;
    const int freeTop = cursor.Y - grab.Y;
    if (freeLeft - r.Left < -HoldReach || freeLeft - r.Left > HoldReach) Place(r.Left, r.Right, freeLeft, width);
    if (freeTop - r.Top < -HoldReach || freeTop - r.Top > HoldReach) Place(r.Top, r.Bottom, freeTop, height);
    return r;
}

TWindowSnapper::TWindowSnapper(QWidget& window) : QObject(&window), window_(window) {
    rest_.setSingleShot(true);
    rest_.setInterval(RestMs);
    rest_.callOnTimeout([this] { SnapToWorkArea(); });
    window_.installEventFilter(this);
}

bool TWindowSnapper::SnapToWorkArea() {
    QScreen* screen = window_.screen();
    if (!screen || !window_.isVisible() || window_.isMaximized() || window_.isFullScreen()) return false;
    const ui::TRect frame = ui::TRect::FromQRect(window_.frameGeometry());
    // The move has ended where the pointer put it: only the edges count.
    const QPoint cursor = QCursor::pos();
    const ui::TPoint grab{cursor.x() - frame.Left, cursor.y() - frame.Top};
    const ui::TRect snapped =
        SnapWindowRect(frame, ui::TRect::FromQRect(screen->availableGeometry()), {cursor.x(), cursor.y()}, grab);
    if (snapped == frame) return false;
    snapping_ = true;
    window_.move(snapped.Left, snapped.Top);
    snapping_ = false;
    return true;
}

bool TWindowSnapper::eventFilter(QObject* watched, QEvent* event) {
    if (watched == &window_ && event->type() == QEvent::Move && !snapping_ && window_.isVisible()) rest_.start();
    return QObject::eventFilter(watched, event);
}

}  // namespace orrisel::app
