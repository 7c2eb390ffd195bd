#pragma once
// "Now" and "today" for the whole program, from the system clock in local
// time unless a test fixes it.
#include "platform/os/Money.h"

#include <functional>

namespace orrisel::os {

TDateTime Now();   // local date and time, to the millisecond
TDateTime Date();  // today at midnight
TDateTime Time();  // the time of day of Now()

// Replaces the clock while it lives; the previous clock comes back after it.
class ClockOverride {
public:
    explicit ClockOverride(TDateTime fixedNow);
    explicit ClockOverride(std::function<TDateTime()> clock);
    ~ClockOverride();
    ClockOverride(const ClockOverride&) = delete;
    ClockOverride& operator=(const ClockOverride&) = delete;

private:
    std::function<TDateTime()> previous_;
};

}  // namespace orrisel::os
