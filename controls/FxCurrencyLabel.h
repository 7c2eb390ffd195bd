#pragma once
// A lite label showing a money amount as right-aligned won text.
#include "controls/FxLiteLabel.h"
#include "platform/os/Money.h"

namespace orrisel::controls {

class TFxCurrencyLabel : public TFxLiteLabel {
public:
    using TFxLiteLabel::TFxLiteLabel;

    Currency Value() const { return value_; }
    // Also sets the caption to the amount's won text.
    void SetValue(Currency value);

private:
    Currency value_;
};

}  // namespace orrisel::controls
