#pragma once
// The value-form arithmetic the expression modules need: day numbers, BCD
// values as currency, and reading date and time literals under the fixed US
// conventions SQL text uses. Kept here, small, until the engine base's
// conversions are in the tree.
#include <cstdint>
#include <string>

#include "platform/os/Exception.h"
#include "platform/os/Money.h"

namespace orrisel::engine {

// Day number of 1899-12-30 (date-time value 0); 1 January 0001 is day 1.
inline constexpr std::int32_t kDayNumberOffset = 693594;
inline constexpr double kMsPerDay = 86400000.0;

std::int32_t DayNumberFromCivil(int year, int month, int day);
// Year, month and day of a day number; day numbers below 1 give 0, 0, 0.
void CivilFromDayNumber(std::int32_t dayNumber, int& year, int& month, int& day);

// Day number and milliseconds of a date-time value.
std::int32_t DayNumberOf(TDateTime value);
double TimestampOf(TDateTime value);

// BCD value form: the digits followed by one digit holding the decimals.
std::int64_t BcdToScaled(std::int64_t bcd);             // currency, scaled by 10000
std::int64_t ScaledToBcd(int decimals, std::int64_t scaled);
double BcdToDouble(std::int64_t bcd);
std::int64_t DoubleToBcd(int decimals, double value);
int BcdDecimals(std::int64_t bcd);

// The conversion error of number texts the platform rejects.
class EExprConvertError : public Exception {
public:
    using Exception::Exception;
};

// Whole text as a 32-bit integer or a double; anything else raises EExprConvertError.
std::int32_t TextToInt32(const std::string& text);
double TextToFloat(const std::string& text);

// US literals: M/d/yyyy, h:mm[:ss[.zzz]] [AM|PM], and the two joined.
bool ParseUsDate(const std::string& text, std::int32_t& dayNumber);
bool ParseUsTime(const std::string& text, std::int32_t& ms);
bool ParseUsTimestamp(const std::string& text, double& ms);

}  // namespace orrisel::engine
