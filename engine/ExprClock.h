#pragma once
// Today and now for the DATE and NOW constants. The platform's replaceable
// clock is not in the tree yet; parsers take their clock from here, and tests
// hand a parser a fixed one.
#include <functional>

#include "platform/os/Money.h"

namespace orrisel::engine {

using ExprClock = std::function<TDateTime()>;

// The local date and time as a date-time value.
TDateTime SystemNow();

}  // namespace orrisel::engine
