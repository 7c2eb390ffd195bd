#pragma once
// Date and time texts under format settings (or the run-time settings).
#include "platform/os/FormatSettings.h"
#include "platform/os/Money.h"

#include <string>
#include <string_view>

namespace orrisel::os {

// Pattern letters, not case-sensitive: c (short date and long time, the time
// left out at midnight), d dd ddd dddd ddddd (short date) dddddd (long date),
// m mm mmm mmmm (month; minutes right after an hour), yy yyyy, h hh, n nn,
// s ss, z zzz, t (short time) tt (long time), am/pm a/p ampm (12-hour clock
// with the settings' strings), / and : (the settings' separators), '...' and
// "..." literal text; other characters are copied.
std::string FormatDateTime(std::string_view pattern, TDateTime value,
                           const TFormatSettings& fs = FormatSettings());
std::string DateToStr(TDateTime value, const TFormatSettings& fs = FormatSettings());
std::string TimeToStr(TDateTime value, const TFormatSettings& fs = FormatSettings());
// Short date, plus the long time unless the time is midnight.
std::string DateTimeToStr(TDateTime value, const TFormatSettings& fs = FormatSettings());

// Reading follows the order of day, month and year in the short date format
// and the settings' date separator; the year may be left out (this year) or
// given with two digits (the year within 50 years of today's). Times are
// h[:m[:s[.z]]] with the time separator and the decimal separator, with an
// optional AM/PM string (the settings' or "AM"/"PM") before or after. Throw EConvertError "'x' is not a valid date" / "... time" /
// "... date and time"; the Try forms give false.
bool TryStrToDate(std::string_view text, TDateTime& value,
                  const TFormatSettings& fs = FormatSettings());
bool TryStrToTime(std::string_view text, TDateTime& value,
                  const TFormatSettings& fs = FormatSettings());
bool TryStrToDateTime(std::string_view text, TDateTime& value,
                      const TFormatSettings& fs = FormatSettings());
TDateTime StrToDate(std::string_view text, const TFormatSettings& fs = FormatSettings());
TDateTime StrToTime(std::string_view text, const TFormatSettings& fs = FormatSettings());
TDateTime StrToDateTime(std::string_view text, const TFormatSettings& fs = FormatSettings());

}  // namespace orrisel::os
