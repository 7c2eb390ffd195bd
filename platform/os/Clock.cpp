/*
 * Now() reads the local wall clock as a TDateTime, or calls a replacement function that a
 * ClockOverride installed; Date() and Time() split its result. Each override swaps its function in
 * under clockMutex and swaps the previous one back when destroyed, so overlapping overrides must
 * end in reverse order of creation.
 */
#include "platform/os/Clock.h"

#include "platform/os/Calendar.h"

#include <cmath>
#include <ctime>
#include <mutex>

namespace orrisel::os {
namespace {

TDateTime SystemNow() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    tm local{};
    localtime_r(&ts.tv_sec, &local);
    TDateTime date = EncodeDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
    // A leap second (tm_sec 60) counts as the last millisecond of the minute.
    int second = local.tm_sec > 59 ? 59 : local.tm_sec;
    // Nanoseconds truncated to whole milliseconds, 0..999.
    int ms = static_cast<int>(ts.tv_nsec / 1000000);
    return date + EncodeTime(local.tm_hour, local.tm_min, second, ms);
}

std::mutex clockMutex;
std::function<TDateTime()> replacement;  // empty: the system clock

std::function<TDateTime()> Exchange(std::function<TDateTime()> next) {
    std::lock_guard lock(clockMutex);
    std::swap(replacement, next);
    return next;
}

}  // namespace

TDateTime Now() {
    std::function<TDateTime()> current;
    {
        std::lock_guard lock(clockMutex);
        current = replacement;
    }
    // The function is copied under the lock and called after it is released.
    return current ? current() : SystemNow();
}

TDateTime Date() { return std::trunc(Now()); }

TDateTime Time() {
    TDateTime now = Now();
    // fabs keeps a negative value's fraction as time after midnight: -1.25 gives 0.25 (06:00).
    return std::fabs(now - std::trunc(now));
}

ClockOverride::ClockOverride(TDateTime fixedNow) : ClockOverride([fixedNow] { return fixedNow; }) {}

ClockOverride::ClockOverride(std::function<TDateTime()> clockFn) : previous_(Exchange(std::move(clockFn))) {}

ClockOverride::~ClockOverride() { Exchange(std::move(previous_)); }

}  // namespace orrisel::os
