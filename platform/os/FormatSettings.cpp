/*
 * Gives format settings and locale strings for two built-in locales, Korean and US English, from
 * fixed tables rather than from the system. FromLocale turns a LocaleData table into
 * TFormatSettings, while GetLocaleInfo hands out the table's raw strings by item. The process
 * settings start as the Korean ones; FormatSettings reads whichever settings PutFormatSettings
 * last installed, and PutFormatSettings stores only the address it is given.
 */
#include "platform/os/FormatSettings.h"

#include <string>
#include <utility>

namespace orrisel::os {
namespace {

// What a Windows locale reports, one value per locale item (CP949).
struct LocaleData {
    // The tables below fill these fields by position in aggregate initializers, so the field order
    // must match them.
    std::string currency, currencyFormat, negCurrencyFormat, thousand, decimal, currencyDigits;
    std::string dateSeparator, shortDate, longDate, timeSeparator, am, pm;
    std::string hourLeadingZero, timeFormat24;
    bool timeMarkerLeads;  // the AM/PM string stands before the time
    std::array<std::string, 12> shortMonths, longMonths;
    std::array<std::string, 7> shortDays, longDays;
};

const std::array<std::string, 12> EnglishShortMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
const std::array<std::string, 12> EnglishLongMonths = {"January", "February", "March",     "April",
                                                       "May",     "June",     "July",      "August",
                                                       "September", "October", "November", "December"};
const std::array<std::string, 7> EnglishShortDays = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
const std::array<std::string, 7> EnglishLongDays = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                                    "Thursday", "Friday", "Saturday"};

// Korean words in CP949.
#define KO_MONTH "\xBF\xF9"  // "wol", month
#define KO_DAY "\xC0\xCF"    // "il", day; also Sunday
#define KO_YEAR "\xB3\xE2"   // "nyeon", year
#define KO_WEEKDAY "\xBF\xE4" KO_DAY

// Example: suffix "" gives "1" to "12", the Korean short month names; KO_MONTH appended gives the
// long ones.
std::array<std::string, 12> KoreanMonths(const char* suffix) {
    std::array<std::string, 12> names;
    for (int m = 0; m < 12; ++m) names[m] = std::to_string(m + 1) + suffix;
    return names;
}

const LocaleData& Korean() {
    static const LocaleData data{
        "\\", "0", "1", ",", ".", "0", "-", "yyyy-MM-dd",
        "yyyy'" KO_YEAR "' M'" KO_MONTH "' d'" KO_DAY "' dddd", ":",
        "\xBF\xC0\xC0\xFC",  // "ojeon", morning
        "\xBF\xC0\xC8\xC4",  // "ohu", afternoon
        "0", "0", true, KoreanMonths(""), KoreanMonths(KO_MONTH),
        {KO_DAY, KO_MONTH, "\xC8\xAD", "\xBC\xF6", "\xB8\xF1", "\xB1\xDD", "\xC5\xE4"},
        {KO_DAY KO_WEEKDAY, KO_MONTH KO_WEEKDAY, "\xC8\xAD" KO_WEEKDAY, "\xBC\xF6" KO_WEEKDAY,
         "\xB8\xF1" KO_WEEKDAY, "\xB1\xDD" KO_WEEKDAY, "\xC5\xE4" KO_WEEKDAY},
    };
    return data;
}

const LocaleData& UsEnglish() {
    static const LocaleData data{
        "$", "0", "0", ",", ".", "2", "/", "M/d/yyyy", "dddd, MMMM d, yyyy", ":", "AM", "PM",
        "0", "0", false, EnglishShortMonths, EnglishLongMonths, EnglishShortDays, EnglishLongDays,
    };
    return data;
}

const LocaleData* DataFor(Lcid lcid) {
    // Only the low 16 bits are compared, so bits above them do not change which table answers.
    switch (lcid & 0xFFFF) {
    case LcidKorean: return &Korean();
    case LcidUsEnglish: return &UsEnglish();
    default: return nullptr;
    }
}

// std::stoi throws on text that does not start with a number; every table value passed here is a
// single digit.
unsigned char Digit(const std::string& s) { return static_cast<unsigned char>(std::stoi(s)); }

TFormatSettings FromLocale(const LocaleData& d) {
    TFormatSettings fs;
    fs.CurrencyString = d.currency;
    fs.CurrencyFormat = Digit(d.currencyFormat);
    fs.NegCurrFormat = Digit(d.negCurrencyFormat);
    // Separators keep only the first byte of the table string.
    fs.ThousandSeparator = d.thousand[0];
    fs.DecimalSeparator = d.decimal[0];
    fs.CurrencyDecimals = Digit(d.currencyDigits);
    fs.DateSeparator = d.dateSeparator[0];
    fs.ShortDateFormat = d.shortDate;
    fs.LongDateFormat = d.longDate;
    fs.TimeSeparator = d.timeSeparator[0];
    fs.TimeAMString = d.am;
    fs.TimePMString = d.pm;
    // Time formats as a Windows program derives them from the clock values.
    std::string hour = d.hourLeadingZero == "0" ? "h" : "hh";
    std::string prefix, suffix;
    if (d.timeFormat24 == "0") {
        if (d.timeMarkerLeads)
            prefix = "AMPM ";
        else
            suffix = " AMPM";
    }
    fs.ShortTimeFormat = prefix + hour + ":mm" + suffix;
    fs.LongTimeFormat = prefix + hour + ":mm:ss" + suffix;
    fs.ShortMonthNames = d.shortMonths;
    fs.LongMonthNames = d.longMonths;
    fs.ShortDayNames = d.shortDays;
    fs.LongDayNames = d.longDays;
    return fs;
}

}  // namespace

TFormatSettings UsFormatSettings() {
    TFormatSettings fs = FromLocale(UsEnglish());
    // The two-digit day exists only here; FormatSettingsForLocale and GetLocaleInfo keep the
    // table's "d".
    fs.LongDateFormat = "dddd, MMMM dd, yyyy";
    return fs;
}

TFormatSettings KoreanFormatSettings() { return FromLocale(Korean()); }

std::optional<TFormatSettings> FormatSettingsForLocale(Lcid lcid) {
    const LocaleData* d = DataFor(lcid);
    if (!d) return std::nullopt;
    return FromLocale(*d);
}

std::optional<std::string> GetLocaleInfo(Lcid lcid, LocaleItem item, int index) {
    const LocaleData* d = DataFor(lcid);
    if (!d) return std::nullopt;
    // The index matters only for the name lists; a negative or too large index gives nullopt, and
    // the other items ignore it.
    auto pick = [index](const auto& names) -> std::optional<std::string> {
        if (index < 0 || static_cast<std::size_t>(index) >= names.size()) return std::nullopt;
        return names[static_cast<std::size_t>(index)];
    };
    switch (item) {
    case LocaleItem::CurrencySymbol: return d->currency;
    case LocaleItem::CurrencyFormat: return d->currencyFormat;
    case LocaleItem::NegCurrencyFormat: return d->negCurrencyFormat;
    case LocaleItem::ThousandSeparator: return d->thousand;
    case LocaleItem::DecimalSeparator: return d->decimal;
    case LocaleItem::CurrencyDigits: return d->currencyDigits;
    case LocaleItem::DateSeparator: return d->dateSeparator;
    case LocaleItem::ShortDate: return d->shortDate;
    case LocaleItem::LongDate: return d->longDate;
    case LocaleItem::TimeSeparator: return d->timeSeparator;
    case LocaleItem::AmString: return d->am;
    case LocaleItem::PmString: return d->pm;
    case LocaleItem::HourLeadingZero: return d->hourLeadingZero;
    case LocaleItem::TimeFormat24: return d->timeFormat24;
    case LocaleItem::ShortMonthName: return pick(d->shortMonths);
    case LocaleItem::LongMonthName: return pick(d->longMonths);
    case LocaleItem::ShortDayName: return pick(d->shortDays);
    case LocaleItem::LongDayName: return pick(d->longDays);
    }
    // Reached only for an item value outside the named enumerators.
    return std::nullopt;
}

TFormatSettings& ProcessFormatSettings() {
    // Built on first call and returned as a mutable reference, so changes made through it are seen
    // by every later caller.
    static TFormatSettings settings = KoreanFormatSettings();
    return settings;
}

namespace {

const TFormatSettings*& InPlace() {
    // Starts pointing at the process settings until PutFormatSettings replaces the pointer.
    static const TFormatSettings* settings = &ProcessFormatSettings();
    return settings;
}

}  // namespace

const TFormatSettings& FormatSettings() { return *InPlace(); }

const TFormatSettings& PutFormatSettings(const TFormatSettings& settings) {
    // Only the address is kept, so `settings` must outlive its use; the previous settings are
    // returned so a caller can put them back the same way.
    return *std::exchange(InPlace(), &settings);
}

}  // namespace orrisel::os
