#pragma once
// Numbers and money to and from text under given format settings (or the
// run-time settings), built on std::to_chars/from_chars. Texts are CP949.
// Parsing accepts surrounding blanks; invalid text throws EConvertError
// ("'x' is not a valid integer value", "... floating point value") or gives
// false from the Try forms.
#include "platform/os/FormatSettings.h"
#include "platform/os/Money.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace orrisel::os {

std::string IntToStr(std::int64_t value);
// Upper-case hexadecimal, at least `minDigits` digits; a negative value
// gives its 64-bit two's complement.
std::string IntToHex(std::int64_t value, int minDigits);
// Decimal, with an optional sign; "$" or "0x" starts hexadecimal.
bool TryStrToInt(std::string_view text, std::int32_t& value);
bool TryStrToInt64(std::string_view text, std::int64_t& value);
std::int32_t StrToInt(std::string_view text);
std::int64_t StrToInt64(std::string_view text);

enum class TFloatFormat { ffGeneral, ffExponent, ffFixed, ffNumber, ffCurrency };

// General: `precision` significant digits, trailing zeros removed; scientific
// for values below 0.0001 or with more than `precision` integer digits (e.g.
// 1E15 at 15, 1.5E-7). Exponent: d.dddE+xx with `precision` digits and at
// least `digits` exponent digits. Fixed and Number: `digits` decimals, Number
// with thousand separators. Currency: as Number placed per the currency
// formats. NaN and infinities give "NAN", "INF", "-INF". Precision is 1..18.
std::string FloatToStrF(double value, TFloatFormat format, int precision, int digits,
                        const TFormatSettings& fs = FormatSettings());
// General format with 15 significant digits.
std::string FloatToStr(double value, const TFormatSettings& fs = FormatSettings());

// Patterns: sections for positive;negative;zero, `0` digit, `#` optional
// digit, `.` decimal point, `,` thousands, E+ E- e+ e- exponent, '...' and
// "..." literal text; any other character is copied.
std::string FormatFloat(std::string_view pattern, double value,
                        const TFormatSettings& fs = FormatSettings());
std::string FormatCurr(std::string_view pattern, Currency value,
                       const TFormatSettings& fs = FormatSettings());

// Decimal separator of the settings, optional sign and exponent.
bool TryStrToFloat(std::string_view text, double& value,
                   const TFormatSettings& fs = FormatSettings());
double StrToFloat(std::string_view text, const TFormatSettings& fs = FormatSettings());

// General text of a currency value (up to 4 decimals, trailing zeros removed).
std::string CurrToStr(Currency value, const TFormatSettings& fs = FormatSettings());
std::string CurrToStrF(Currency value, TFloatFormat format, int digits,
                       const TFormatSettings& fs = FormatSettings());
// A number with at most 4 decimals after rounding (half away from zero) that
// fits the currency range; thousand separators are not accepted.
bool TryStrToCurr(std::string_view text, Currency& value,
                  const TFormatSettings& fs = FormatSettings());
Currency StrToCurr(std::string_view text, const TFormatSettings& fs = FormatSettings());

}  // namespace orrisel::os
