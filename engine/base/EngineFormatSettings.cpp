/*
 * Builds the format settings the engine puts in place around its conversions, and swaps them in
 * and out of the process under the engine's format lock. LocaleReader reads each value from an OS
 * locale and falls back to a fixed US text when the locale has none or no locale is given. Read
 * fills a whole set that way, and BuildFormatSettings keeps each distinct set in a map for the
 * rest of the program. TFormatSettingsScope puts one set in place for a block and restores the one
 * it found. SaveFormatSettings and ApplyFormatSettings copy or replace the process's own set.
 */
#include "engine/base/EngineFormatSettings.h"

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <utility>

#include "engine/base/DbSession.h"
#include "platform/os/Collation.h"
#include "platform/os/NumberText.h"

namespace orrisel::engine {

namespace {

using os::LocaleItem;

constexpr const char* kShortMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
constexpr const char* kLongMonths[12] = {"January", "February", "March",     "April",   "May",      "June",
                                         "July",    "August",   "September", "October", "November", "December"};
constexpr const char* kShortDays[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr const char* kLongDays[7] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};

// Reads locale values with the fallbacks used when the locale has none.
class LocaleReader {
public:
    explicit LocaleReader(os::Lcid lcid) : lcid_(lcid) {}

    std::string Text(LocaleItem item, const char* fallback, int index = 0) const {
        // With a zero locale id the OS is never asked and every value is its fallback; that is how
        // Read produces the fixed US settings.
        auto value = lcid_ ? os::GetLocaleInfo(lcid_, item, index) : std::nullopt;
        return value ? *value : fallback;
    }
    // Only the first byte of the locale's text is kept; an absent or empty value gives the
    // fallback character.
    char Char(LocaleItem item, char fallback) const {
        std::string value = Text(item, "");
        return value.empty() ? fallback : value[0];
    }
    unsigned char Byte(LocaleItem item, const char* fallback) const {
        std::int32_t n = 0;
        // If the locale's text is not a number, the fallback text is parsed instead. The result is
        // narrowed to a byte, so 300 would come out as 44.
        if (!os::TryStrToInt(Text(item, fallback), n)) os::TryStrToInt(fallback, n);
        return static_cast<unsigned char>(n);
    }

private:
    os::Lcid lcid_;
};

TEngineFormatSettings Read(const LocaleReader& locale) {
    TEngineFormatSettings s;
    s.CurrencyString = locale.Text(LocaleItem::CurrencySymbol, "$");
    s.CurrencyFormat = locale.Byte(LocaleItem::CurrencyFormat, "0");
    s.NegCurrFormat = locale.Byte(LocaleItem::NegCurrencyFormat, "0");
    s.ThousandSeparator = locale.Char(LocaleItem::ThousandSeparator, ',');
    s.DecimalSeparator = locale.Char(LocaleItem::DecimalSeparator, '.');
    s.CurrencyDecimals = locale.Byte(LocaleItem::CurrencyDigits, "0");
    s.DateSeparator = locale.Char(LocaleItem::DateSeparator, '/');
    s.ShortDateFormat = locale.Text(LocaleItem::ShortDate, "M/d/yyyy");
    s.LongDateFormat = locale.Text(LocaleItem::LongDate, "dddd, MMMM dd, yyyy");
    s.TimeSeparator = locale.Char(LocaleItem::TimeSeparator, ':');
    s.TimeAMString = locale.Text(LocaleItem::AmString, "AM");
    s.TimePMString = locale.Text(LocaleItem::PmString, "PM");
    for (int i = 0; i < 12; ++i) {
        s.ShortMonthNames[i] = locale.Text(LocaleItem::ShortMonthName, kShortMonths[i], i);
        s.LongMonthNames[i] = locale.Text(LocaleItem::LongMonthName, kLongMonths[i], i);
    }
    for (int i = 0; i < 7; ++i) {
        s.ShortDayNames[i] = locale.Text(LocaleItem::ShortDayName, kShortDays[i], i);
        s.LongDayNames[i] = locale.Text(LocaleItem::LongDayName, kLongDays[i], i);
    }
    // With the fallbacks "0" and "0" the hour has no leading zero and the clock is 12-hour, giving
    // "h:mm AMPM" and "h:mm:ss AMPM". A locale with a leading zero and a 24-hour clock gives
    // "hh:mm" and "hh:mm:ss".
    const std::string hour = locale.Byte(LocaleItem::HourLeadingZero, "0") != 0 ? "hh" : "h";
    const std::string suffix = locale.Byte(LocaleItem::TimeFormat24, "0") == 0 ? " AMPM" : "";
    s.ShortTimeFormat = hour + ":mm" + suffix;
    s.LongTimeFormat = hour + ":mm:ss" + suffix;
    return s;
}

}  // namespace

namespace {

// The thread-locale flag wins over a language id. Only when neither is given are the plain
// fallbacks used, with CurrencyDecimals raised from the fallback 0 to 2.
TEngineFormatSettings ReadFormatSettings(bool useThreadLocale, std::uint16_t languageId, std::uint16_t sortId) {
    if (useThreadLocale) return Read(LocaleReader(os::LcidKorean));
    if (languageId != 0) return Read(LocaleReader(os::MakeLocaleId(languageId, sortId)));
    // The fixed US settings: the fallbacks with two currency decimals and a 12-hour clock.
    TEngineFormatSettings s = Read(LocaleReader(0));
    s.CurrencyDecimals = 2;
    return s;
}

}  // namespace

const TEngineFormatSettings& BuildFormatSettings(bool useThreadLocale, std::uint16_t languageId,
                                                 std::uint16_t sortId) {
    // The locale tables never change while the program runs, and every
    // statement and table check asks for the same few sets: each is read once.
    static std::map<std::uint64_t, TEngineFormatSettings> read;
    // Each case gets its own key: bit 33 for the thread locale, bit 32 plus sort id and language
    // id for a given locale, and 0 for the US set. Language 9 with sort 1 gives (1 << 32) | (1 <<
    // 16) | 9; bit 32 keeps such keys apart from 0 and from each other's fields.
    const std::uint64_t key = useThreadLocale ? std::uint64_t{1} << 33
                              : languageId != 0 ? (std::uint64_t{1} << 32) | (std::uint32_t{sortId} << 16) | languageId
                                                : 0;
    // The same lock guards the map, so two threads asking for a new set at once read it only once.
    std::lock_guard lock(EngineFormatLock());
    auto found = read.find(key);
    if (found == read.end()) found = read.emplace(key, ReadFormatSettings(useThreadLocale, languageId, sortId)).first;
    // Nodes of a std::map never move and none is erased, so this reference stays valid for the
    // program even as later sets are added; TFormatSettingsScope relies on that.
    return found->second;
}

// The copy is taken under the lock, so it is never read while a scope swaps the settings.
TEngineFormatSettings SaveFormatSettings() {
    std::lock_guard lock(EngineFormatLock());
    return os::FormatSettings();
}

void ApplyFormatSettings(const TEngineFormatSettings& settings) {
    std::lock_guard lock(EngineFormatLock());
    os::ProcessFormatSettings() = settings;
}

// A statement opens several scopes; each moves a pointer, no text.
TFormatSettingsScope::TFormatSettingsScope(const TEngineFormatSettings& settings) {
    std::lock_guard lock(EngineFormatLock());
    // PutFormatSettings hands back the settings that were in place. Only their address is kept, so
    // nothing is copied.
    saved_ = &os::PutFormatSettings(settings);
}

// The set found at construction is put back, so scopes that end in the reverse order of their
// start each leave what they found.
TFormatSettingsScope::~TFormatSettingsScope() {
    std::lock_guard lock(EngineFormatLock());
    (void)os::PutFormatSettings(*saved_);  // the settings put in place by this scope are dropped
}

}  // namespace orrisel::engine
