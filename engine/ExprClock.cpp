#include "engine/ExprClock.h"

#include <chrono>
#include <ctime>

#include "engine/ExprValueForms.h"

namespace orrisel::engine {

// Builds the value from the local calendar date and time. The whole part counts days from the
// date-time epoch, and the fraction is the elapsed part of the day.
TDateTime SystemNow() {
    using namespace std::chrono;
    const auto now = system_clock::now();
    const std::time_t secs = system_clock::to_time_t(now);
    std::tm local{};
    localtime_r(&secs, &local);
    // Milliseconds come from the clock itself, since std::tm stops at seconds.
    const auto ms = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
    const std::int32_t day =
        DayNumberFromCivil(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
    const double fraction =
        (local.tm_hour * 3600.0 + local.tm_min * 60.0 + local.tm_sec + ms / 1000.0) / 86400.0;
    return static_cast<double>(day - kDayNumberOffset) + fraction;
}

}  // namespace orrisel::engine
