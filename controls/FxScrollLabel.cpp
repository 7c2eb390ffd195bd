/*
 * Drives the caption's x offset from a QTimer. Each timeout calls Tick, which moves the caption
 * one pixel left and wraps it past the picture's right edge.
 */
#include "controls/FxScrollLabel.h"
#include <algorithm>

namespace orrisel::controls {

// With width 200 and offset -200, the next offset -201 lies beyond -200, so the result is 200.
int NextScrollOffset(int offset, int pictureWidth) {
    --offset;
    return pictureWidth < -offset ? pictureWidth : offset;
}

TFxScrollLabel::TFxScrollLabel(QWidget* parent) : TFxCustomLabel(parent) {
    timer_.callOnTimeout(this, [this] { Tick(); });
}

void TFxScrollLabel::SetActive(bool value) {
    if (value) savedOffSetX_ = OffSetX();
    else if (timer_.isActive()) SetOffSetX(savedOffSetX_);
    active_ = value;
    Restart();
}

void TFxScrollLabel::SetDelay(int ms) {
    delay_ = ms;
    Restart();
}

void TFxScrollLabel::Restart() {
    timer_.stop();
    if (active_) timer_.start(std::max(0, delay_));
}

void TFxScrollLabel::Tick() { SetOffSetX(NextScrollOffset(OffSetX(), Picture().Width())); }

}  // namespace orrisel::controls
