#pragma once
// Format settings of number, money, date and time texts, in the form of the
// Windows locale settings. Korean (1042) is the user's locale; US English
// (1033) is the fixed setting SQL text is read with. Nothing here reads the
// C library's locale.
#include "platform/os/Collation.h"

#include <array>
#include <optional>
#include <string>

namespace orrisel::os {

struct TFormatSettings {
    std::string CurrencyString;         // CP949; the Korean won sign is byte 0x5C
    unsigned char CurrencyFormat = 0;   // 0 "$1", 1 "1$", 2 "$ 1", 3 "1 $"
    unsigned char NegCurrFormat = 0;    // 0..15 as the Windows negative currency formats
    char ThousandSeparator = ',';
    char DecimalSeparator = '.';
    unsigned char CurrencyDecimals = 2;
    char DateSeparator = '/';
    std::string ShortDateFormat;        // pattern letters: d dd ddd dddd m mm mmm mmmm yy yyyy
    std::string LongDateFormat;
    char TimeSeparator = ':';
    std::string TimeAMString;
    std::string TimePMString;
    std::string ShortTimeFormat;        // h hh n nn s ss z zzz, AMPM am/pm a/p
    std::string LongTimeFormat;
    std::array<std::string, 12> ShortMonthNames;
    std::array<std::string, 12> LongMonthNames;
    std::array<std::string, 7> ShortDayNames;  // Sunday first
    std::array<std::string, 7> LongDayNames;

    friend bool operator==(const TFormatSettings&, const TFormatSettings&) = default;
};

// The fixed US settings ("M/d/yyyy", "h:mm:ss AMPM", "$", ".").
TFormatSettings UsFormatSettings();
// The Korean locale's settings ("yyyy-MM-dd", won sign, no currency decimals).
TFormatSettings KoreanFormatSettings();
// Settings built from the locale's values as a Windows program builds them;
// nullopt for a locale whose values are not known here.
std::optional<TFormatSettings> FormatSettingsForLocale(Lcid lcid);

// The locale values a Windows program reads one by one (GetLocaleInfo).
enum class LocaleItem {
    CurrencySymbol, CurrencyFormat, NegCurrencyFormat, ThousandSeparator,
    DecimalSeparator, CurrencyDigits, DateSeparator, ShortDate, LongDate,
    TimeSeparator, AmString, PmString,
    HourLeadingZero,  // "1" when hours take a leading zero
    TimeFormat24,     // "1" for the 24-hour clock, "0" for 12 hours
    ShortMonthName, LongMonthName,  // index 0..11
    ShortDayName, LongDayName,      // index 0..6, Sunday first
};
// The value as CP949 text; nullopt when the locale or the value is unknown.
std::optional<std::string> GetLocaleInfo(Lcid lcid, LocaleItem item, int index = 0);

// The settings in place, which the conversions use when no settings are
// passed: the process's own unless a caller has put others in place. Not
// thread-safe: the engine guards its changes with its own lock.
const TFormatSettings& FormatSettings();
// The process's own run-time settings; they start as the Korean settings.
// Changes show through FormatSettings() while no others are in place.
TFormatSettings& ProcessFormatSettings();
// Puts the settings in place (a pointer, nothing is copied) and returns the
// ones that were. The caller keeps them alive while they are in place.
const TFormatSettings& PutFormatSettings(const TFormatSettings& settings);

}  // namespace orrisel::os
