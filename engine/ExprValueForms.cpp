/*
 * Converts between the engine's value forms: day numbers counted from 1 January 0001, date-time
 * values counted in days from 1899-12-30, BCD values and currency scaled by 10000, and US date,
 * time and number texts. The literal parsers share ReadDate and ReadTime, which consume from a
 * string_view they advance. The public parsers then only check that nothing is left over.
 */
#include "engine/ExprValueForms.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string_view>

namespace orrisel::engine {

namespace {
// Days from 1970-01-01 of a civil date and back (proleptic Gregorian).
long DaysFromCivil(long y, unsigned m, unsigned d) {
    y -= m <= 2;
    const long era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // Example 1970-01-01: y becomes 1969, era 4, yoe 369, doy 306 and doe 135080, and 4 * 146097 +
    // 135080 - 719468 = 0.
    return era * 146097 + static_cast<long>(doe) - 719468;
}

// Day number of 1970-01-01.
constexpr long kUnixEpochDayNumber = 25569 + kDayNumberOffset;

std::int64_t Pow10(int n) {
    std::int64_t p = 1;
    while (n-- > 0) p *= 10;
    return p;
}

// Rounds a / b half away from zero (b > 0).
std::int64_t DivRound(std::int64_t a, std::int64_t b) {
    const std::int64_t q = a / b, r = a % b;
    // Example: 25 / 10 gives q 2 and r 5, and 2 * 5 >= 10, so the result is 3; -25 / 10 gives -3.
    if (2 * std::llabs(r) >= b) return q + (a < 0 ? -1 : 1);
    return q;
}

std::string_view Trim(std::string_view s) {
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    return s;
}

// Reads 1..maxDigits digits.
bool ReadNumber(std::string_view& s, int maxDigits, int& out) {
    int n = 0, digits = 0;
    while (!s.empty() && s.front() >= '0' && s.front() <= '9' && digits < maxDigits) {
        n = n * 10 + (s.front() - '0');
        s.remove_prefix(1);
        ++digits;
    }
    out = n;
    return digits > 0;
}

bool Expect(std::string_view& s, char c) {
    if (s.empty() || s.front() != c) return false;
    s.remove_prefix(1);
    return true;
}

bool IsLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int DaysInMonth(int y, int m) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && IsLeap(y) ? 29 : kDays[m - 1];
}

bool ReadDate(std::string_view& s, std::int32_t& dayNumber) {
    int m = 0, d = 0, y = 0;
    if (!ReadNumber(s, 2, m) || !Expect(s, '/') || !ReadNumber(s, 2, d) || !Expect(s, '/'))
        return false;
    const std::size_t yearStart = s.size();
    if (!ReadNumber(s, 4, y)) return false;
    // A year of one or two digits is pivoted: "1/2/49" gives 2049 and "1/2/50" gives 1950. Three
    // or four digits are taken as written.
    if (yearStart - s.size() <= 2) y += y < 50 ? 2000 : 1900;
    // The day is checked against the month's length, leap years included, so 2/29/2023 is refused.
    if (y < 1 || m < 1 || m > 12 || d < 1 || d > DaysInMonth(y, m)) return false;
    dayNumber = DayNumberFromCivil(y, m, d);
    return true;
}

bool ReadTime(std::string_view& s, std::int32_t& ms) {
    int h = 0, mi = 0, sec = 0, milli = 0;
    if (!ReadNumber(s, 2, h) || !Expect(s, ':') || !ReadNumber(s, 2, mi)) return false;
    if (Expect(s, ':')) {
        if (!ReadNumber(s, 2, sec)) return false;
        if (Expect(s, '.') && !ReadNumber(s, 3, milli)) return false;
    }
    // This consumes the spaces before an AM/PM suffix and any trailing spaces, so callers see an
    // empty rest when the time ends cleanly.
    s = Trim(s);
    if (!s.empty()) {
        const bool pm = s == "PM" || s == "pm";
        if (!pm && s != "AM" && s != "am") return false;
        if (h < 1 || h > 12) return false;
        // 12 AM becomes 0, 12 PM stays 12, and 1 PM becomes 13.
        h = h % 12 + (pm ? 12 : 0);
        s = {};
    }
    if (h > 23 || mi > 59 || sec > 59) return false;
    ms = ((h * 60 + mi) * 60 + sec) * 1000 + milli;
    return true;
}
}  // namespace

std::int32_t DayNumberFromCivil(int year, int month, int day) {
    return static_cast<std::int32_t>(
        DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) +
        kUnixEpochDayNumber);
}

void CivilFromDayNumber(std::int32_t dayNumber, int& year, int& month, int& day) {
    if (dayNumber < 1) {
        year = month = day = 0;
        return;
    }
    // Example: day number 1 gives z 306, era 0, yoe 0, doy 306 and mp 10. That makes day 1, month
    // 1, year 1.
    const long z = dayNumber - kUnixEpochDayNumber + 719468;
    const long era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    year = static_cast<int>(static_cast<long>(yoe) + era * 400 + (month <= 2));
}

std::int32_t DayNumberOf(TDateTime value) {
    return static_cast<std::int32_t>(std::trunc(value)) + kDayNumberOffset;
}

double TimestampOf(TDateTime value) {
    const double days = std::trunc(value);
    // The fraction is taken as absolute: -1.25 gives days -1 and 21600000 ms, added to the
    // timestamp of day -1.
    const double ms = std::nearbyint(std::fabs(value - days) * kMsPerDay);
    return (days + kDayNumberOffset) * kMsPerDay + ms;
}

int BcdDecimals(std::int64_t bcd) { return static_cast<int>(std::llabs(bcd % 10)); }

std::int64_t BcdToScaled(std::int64_t bcd) {
    const int d = BcdDecimals(bcd);
    const std::int64_t digits = bcd / 10;
    // Example: 12342 (digits 1234, two decimals) gives 1234 * 100 = 123400. With six decimals,
    // 12345676 gives DivRound(1234567, 100) = 12346.
    if (d <= 4) return digits * Pow10(4 - d);
    return DivRound(digits, Pow10(d - 4));
}

std::int64_t ScaledToBcd(int decimals, std::int64_t scaled) {
    // More than four decimals keep four significant places, and the rounded digits are padded with
    // zeros up to the decimals asked for. Example: ScaledToBcd(2, 123456) rounds to 1235 and
    // returns 12352.
    const int kept = decimals > 4 ? 4 : decimals;
    std::int64_t digits = DivRound(scaled, Pow10(4 - kept));
    if (decimals > 4) digits *= Pow10(decimals - 4);
    // The decimals digit carries the sign of the digits, so -1235 with two decimals is -12352;
    // BcdDecimals still reads 2 through llabs.
    return digits * 10 + (digits < 0 ? -decimals : decimals);
}

double BcdToDouble(std::int64_t bcd) {
    return static_cast<double>(bcd / 10) / static_cast<double>(Pow10(BcdDecimals(bcd)));
}

std::int64_t DoubleToBcd(int decimals, double value) {
    // Rounds half away from zero: DoubleToBcd(1, -1.25) gives -13, and so -131.
    const double digits = std::trunc(value * static_cast<double>(Pow10(decimals)) +
                                     (value < 0 ? -0.5 : 0.5));
    const auto whole = static_cast<std::int64_t>(digits);
    return whole * 10 + (whole < 0 ? -decimals : decimals);
}

bool ParseUsDate(const std::string& text, std::int32_t& dayNumber) {
    std::string_view s = Trim(text);
    return ReadDate(s, dayNumber) && s.empty();
}

bool ParseUsTime(const std::string& text, std::int32_t& ms) {
    std::string_view s = Trim(text);
    return ReadTime(s, ms) && s.empty();
}

bool ParseUsTimestamp(const std::string& text, double& ms) {
    std::string_view s = Trim(text);
    std::int32_t day = 0, time = 0;
    if (!ReadDate(s, day)) return false;
    s = Trim(s);
    if (!s.empty() && !ReadTime(s, time)) return false;
    if (!s.empty()) return false;
    // Uses the same scale as TimestampOf: day number times milliseconds per day, plus the time. A
    // date alone gives midnight.
    ms = day * kMsPerDay + time;
    return true;
}

}  // namespace orrisel::engine

namespace orrisel::engine {

std::int32_t TextToInt32(const std::string& text) {
    std::int32_t v = 0;
    // std::from_chars accepts neither leading spaces nor a plus sign, and it reports overflow as
    // an error, so such texts raise.
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc{} || end != text.data() + text.size())
        throw EExprConvertError("'" + text + "' is not a valid integer value");
    return v;
}

double TextToFloat(const std::string& text) {
    double v = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    // Infinities and NaN that std::from_chars can read are refused by the finiteness check.
    if (ec != std::errc{} || end != text.data() + text.size() || !std::isfinite(v))
        throw EExprConvertError("'" + text + "' is not a valid floating point value");
    return v;
}

}  // namespace orrisel::engine
