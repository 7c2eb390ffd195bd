/*
 * Declares a label whose background is a banded gradient from StartColor to EndColor. Every setter
 * stores its value through Store, and paintEvent passes the four values to GradientFillRect.
 */
#pragma once
// A see-through label over a colour gradient.
#include "controls/FxUtils.h"
#include "platform/ui/Label.h"

namespace orrisel::controls {

class TFxGradLabel : public ui::TLabel {
public:
    explicit TFxGradLabel(QWidget* parent = nullptr);

    ui::TColor StartColor() const { return startColor_; }
    void SetStartColor(ui::TColor value) { Store(startColor_, value); }
    ui::TColor EndColor() const { return endColor_; }
    void SetEndColor(ui::TColor value) { Store(endColor_, value); }
    unsigned char Colors() const { return colors_; }
    void SetColors(unsigned char value) { Store(colors_, value); }
    TFillDirection FillDirection() const { return fillDirection_; }
    void SetFillDirection(TFillDirection value) { Store(fillDirection_, value); }

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    // Uses repaint rather than update, so the new gradient is already shown when the setter
    // returns.
    template <typename T>
    void Store(T& field, const T& value) {
        field = value;
        repaint();
    }

    ui::TColor startColor_ = ui::clWhite, endColor_ = ui::clBlack;
    // The most bands GradientBands may split the fill into; a value under 2 gives one band of the
    // start colour.
    unsigned char colors_ = 64;
    TFillDirection fillDirection_ = TFillDirection::fdLeftToRight;
};

}  // namespace orrisel::controls
