/*
 * Paints a gradient across the whole label, then lets the base label draw its text over it.
 */
#include "controls/FxGradLabel.h"

namespace orrisel::controls {

TFxGradLabel::TFxGradLabel(QWidget* parent) : ui::TLabel(parent) { SetTransparent(true); }

void TFxGradLabel::paintEvent(QPaintEvent* e) {
    {
        ui::TCanvas canvas(this);
        GradientFillRect(canvas, {0, 0, width(), height()}, startColor_, endColor_, fillDirection_, colors_);
    }
    ui::TLabel::paintEvent(e);
}

}  // namespace orrisel::controls
