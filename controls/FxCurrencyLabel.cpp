/*
 * Keeps the amount and shows it as the caption through CurrencyToWonText.
 */
#include "controls/FxCurrencyLabel.h"

#include "controls/FxUtils.h"

namespace orrisel::controls {

void TFxCurrencyLabel::SetValue(Currency value) {
    value_ = value;
    SetCaption(CurrencyToWonText(value));
}

}  // namespace orrisel::controls
