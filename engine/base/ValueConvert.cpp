/*
 * Converts field values between text and the engine's binary forms, and between field types in
 * place in a record buffer. Dates are day counts with DateDelta added, times milliseconds of the
 * day, timestamps a double of date value times MillisecondsPerDay plus time, and BCD values the
 * signed digit count times ten plus the decimals. ConvertFieldValue reads the source form, picks a
 * From routine by source type, and each writes the target form, mostly through Target, whose
 * methods report a value out of range as false. The sortable encoders write big-endian bytes whose
 * byte order follows numeric order.
 */
#include "engine/base/ValueConvert.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>

#include "platform/os/Calendar.h"
#include "platform/os/ConvertError.h"
#include "platform/os/Cp949.h"
#include "platform/os/Cp949Map.h"
#include "platform/os/DateText.h"
#include "platform/os/NumberText.h"

namespace orrisel::engine {

namespace ft = fieldtype;

// Adds DateDelta to the day count, so DateValueToDateTime subtracts it to go back.
std::int32_t DateTimeToDateValue(TDateTime value) {
    return os::DateToDays(value) + DateDelta;
}

TDateTime DateValueToDateTime(std::int32_t days) {
    return static_cast<TDateTime>(std::int64_t{days} - DateDelta);
}

std::int32_t DateTimeToTimeValue(TDateTime value) {
    return os::TimeToMilliseconds(value);
}

TDateTime TimeValueToDateTime(std::int32_t milliseconds) {
    return milliseconds / MillisecondsPerDay;
}

double DateTimeToTimestamp(TDateTime value) {
    return DateTimeToDateValue(value) * MillisecondsPerDay + DateTimeToTimeValue(value);
}

TDateTime TimestampToDateTime(double timestamp) {
    // Floor, not truncation, so a timestamp before the zero day still splits into an earlier day
    // and a non-negative time of day.
    const double days = std::floor(timestamp / MillisecondsPerDay);
    const double ms = timestamp - days * MillisecondsPerDay;
    return os::DateTimeFromParts(static_cast<std::int32_t>(days - DateDelta), static_cast<std::int32_t>(ms));
}

namespace {

constexpr std::int64_t kPow10[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000, 1000000000};
// The largest digit count that still leaves room for digits * 10 + 9 in an int64.
constexpr std::int64_t kMaxBcdDigits = (std::numeric_limits<std::int64_t>::max() - 9) / 10;

void CheckDecimals(int decimals) {
    // The decimals sit in one decimal digit of the BCD form, hence 0 to 9.
    if (decimals < 0 || decimals > 9) throw os::EConvertError("Invalid BCD decimals " + std::to_string(decimals));
}

// Sign and digits (without the decimals digit) joined into the BCD form.
std::int64_t JoinBcd(bool negative, double digits, int decimals, double shown) {
    // A non-finite count, or one too large to take the decimals digit, raises the conversion error
    // showing the original value.
    if (!std::isfinite(digits) || digits > static_cast<double>(kMaxBcdDigits))
        throw os::EConvertError("'" + os::FloatToStr(shown) + "' is not a valid BCD value");
    // The sign covers the whole form: 4 at 2 decimals gives digits 400 and 4002; -2.5 at 0
    // decimals gives -30.
    const std::int64_t bcd = static_cast<std::int64_t>(digits) * 10 + decimals;
    return negative ? -bcd : bcd;
}

// Splits a BCD value into sign, digits and decimals.
void SplitBcd(std::int64_t bcd, bool& negative, std::uint64_t& digits, int& decimals) {
    negative = bcd < 0;
    // Negated as unsigned so the most negative int64 still yields its magnitude.
    const std::uint64_t magnitude = negative ? 0 - static_cast<std::uint64_t>(bcd) : static_cast<std::uint64_t>(bcd);
    decimals = static_cast<int>(magnitude % 10);
    digits = magnitude / 10;
}

}  // namespace

std::int64_t FloatToBcdValue(int decimals, double value) {
    CheckDecimals(decimals);
    // Zero maps to 0 without a decimals digit, whatever decimals asks for.
    if (value == 0) return 0;
    // Half away from zero at d decimals, as value / 0.1^d + 0.5.
    const double digits = std::trunc(std::fabs(value) / std::pow(0.1, decimals) + 0.5);
    return JoinBcd(value < 0, digits, decimals, value);
}

double BcdValueToFloat(std::int64_t bcd) {
    bool negative;
    std::uint64_t digits;
    int decimals;
    SplitBcd(bcd, negative, digits, decimals);
    // 4002 splits into 400 and 2 decimals and gives 400 / 100 = 4; -30 gives -3.
    const double value = static_cast<double>(digits) / static_cast<double>(kPow10[decimals]);
    return negative ? -value : value;
}

std::int64_t CurrencyToBcdValue(int decimals, Currency value) {
    CheckDecimals(decimals);
    // scaled is read here as a count of 10^-4 units, so more decimals are capped at four, and the
    // decimals digit stored says four.
    decimals = std::min(decimals, 4);
    const std::uint64_t scaled = value.scaled < 0 ? 0 - static_cast<std::uint64_t>(value.scaled)
                                                  : static_cast<std::uint64_t>(value.scaled);
    const std::uint64_t unit = static_cast<std::uint64_t>(kPow10[4 - decimals]);
    // Half up on the magnitude: scaled 12345 at 2 decimals gives unit 100, (12345 + 50) / 100 =
    // 123, and BCD 1232.
    const std::uint64_t digits = (scaled + unit / 2) / unit;  // half away from zero
    // A value that rounds to nothing returns 0, sign and decimals dropped.
    if (digits == 0) return 0;
    if (digits > static_cast<std::uint64_t>(kMaxBcdDigits))
        throw os::EConvertError("'" + os::CurrToStr(value) + "' is not a valid BCD value");
    const std::int64_t bcd = static_cast<std::int64_t>(digits) * 10 + decimals;
    return value.scaled < 0 ? -bcd : bcd;
}

Currency BcdValueToCurrency(std::int64_t bcd) {
    bool negative;
    std::uint64_t digits;
    int decimals;
    SplitBcd(bcd, negative, digits, decimals);
    std::uint64_t scaled;
    // Up to four decimals scale up exactly after the overflow test: 1232 gives 123 * 100 = 12300.
    if (decimals <= 4) {
        const auto factor = static_cast<std::uint64_t>(kPow10[4 - decimals]);
        if (digits > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) / factor)
            throw os::EConvertError("BCD value " + std::to_string(bcd) + " is out of the currency range");
        scaled = digits * factor;
    } else {
        // More than four decimals divide down, half up: 123456 at six decimals gives (123456 + 50)
        // / 100 = 1235.
        const auto unit = static_cast<std::uint64_t>(kPow10[decimals - 4]);
        scaled = (digits + unit / 2) / unit;
    }
    const auto s = static_cast<std::int64_t>(scaled);
    return Currency::FromScaled(negative ? -s : s);
}

bool StrToBoolean(std::string_view text) {
    // Only TRUE and FALSE in any letter case; anything else, 1 or YES included, throws.
    const std::string upper = os::AsciiUpperCase(text);
    if (upper == "TRUE") return true;
    if (upper == "FALSE") return false;
    throw os::EConvertError("'" + std::string(text) + "' is not a valid boolean value");
}

std::string BooleanToStr(bool value) {
    return value ? "True" : "False";
}

std::size_t ValueFormSize(std::uint16_t type) {
    switch (type) {
    case ft::Boolean:
    case ft::Int16:
    case ft::UInt16: return 2;
    case ft::Date:
    case ft::Int32:
    case ft::Time: return 4;
    case ft::Float:
    case ft::Bcd:
    case ft::Timestamp: return 8;
    // 0 for forms without a fixed width, such as strings and byte fields.
    default: return 0;
    }
}

namespace {

template <typename T>
T Load(const std::uint8_t* p) {
    T v;
    // memcpy reads and writes the forms at any alignment within a record buffer.
    std::memcpy(&v, p, sizeof v);
    return v;
}

template <typename T>
void Store(std::uint8_t* p, T v) {
    std::memcpy(p, &v, sizeof v);
}

std::optional<double> ParseDateTimeText(std::string_view text, std::uint16_t type) {
    TDateTime value = 0;
    bool ok = type == ft::Date ? os::TryStrToDate(text, value)
            : type == ft::Time ? os::TryStrToTime(text, value)
                               : os::TryStrToDateTime(text, value);
    if (!ok) return std::nullopt;
    return value;
}

std::string_view TextAt(const std::uint8_t* buffer, std::size_t limit) {
    const auto* text = reinterpret_cast<const char*>(buffer);
    // The text ends at the first zero byte or at limit, whichever comes first.
    return std::string_view(text, ::strnlen(text, limit));
}

bool StoreDateTime(std::uint8_t* out, std::uint16_t type, TDateTime value) {
    if (type == ft::Date) Store(out, DateTimeToDateValue(value));
    else if (type == ft::Time) Store(out, DateTimeToTimeValue(value));
    else Store(out, DateTimeToTimestamp(value));
    return true;
}

bool KeywordIs(std::string_view text, std::string_view keyword) {
    return os::AsciiUpperCase(text) == keyword;
}

}  // namespace

bool TextToDateTimeValue(void* buffer, std::size_t bufferSize, std::uint16_t type) {
    auto* bytes = static_cast<std::uint8_t*>(buffer);
    // The parsed value overwrites the text in the same buffer, which must hold the binary form.
    if (bufferSize < ValueFormSize(type)) return false;
    if (type != ft::Date && type != ft::Time && type != ft::Timestamp) return false;
    auto value = ParseDateTimeText(TextAt(bytes, bufferSize), type);
    return value && StoreDateTime(bytes, type, *value);
}

bool IsValidValueText(std::string_view text, std::uint16_t type) {
    // An empty text passes for every type.
    if (text.empty()) return true;
    std::int32_t i = 0;
    double f = 0;
    Currency c;
    switch (type) {
    case ft::Boolean: {
        const std::string upper = os::AsciiUpperCase(text);
        return upper == "TRUE" || upper == "FALSE";
    }
    // Each integer text is parsed as Int32 first, then held to the field's range: 65536 and -1
    // both fail UInt16.
    case ft::UInt16: return os::TryStrToInt(text, i) && i >= 0 && i <= 65535;
    case ft::Int16: return os::TryStrToInt(text, i) && i >= -32768 && i <= 32767;
    case ft::Int32: return os::TryStrToInt(text, i);
    case ft::Float: return os::TryStrToFloat(text, f);
    case ft::Bcd: return os::TryStrToCurr(text, c);
    case ft::Date: return KeywordIs(text, "DATE") || ParseDateTimeText(text, ft::Date).has_value();
    case ft::Time: return KeywordIs(text, "TIME") || ParseDateTimeText(text, ft::Time).has_value();
    case ft::Timestamp:
        // A timestamp also accepts the DATE, TIME and NOW keywords and a date or a time alone.
        return KeywordIs(text, "NOW") || KeywordIs(text, "DATE") || KeywordIs(text, "TIME") ||
               ParseDateTimeText(text, ft::Timestamp) || ParseDateTimeText(text, ft::Date) ||
               ParseDateTimeText(text, ft::Time);
    default: return true;
    }
}

namespace {

bool IsIntegerType(std::uint16_t t) {
    return t == ft::Int16 || t == ft::UInt16 || t == ft::Int32;
}

// The target of one conversion: where and how wide.
struct Target {
    std::uint16_t type;
    std::size_t size;
    int decimals;
    std::uint8_t* buffer;

    bool Text(std::string_view text) const {
        std::string_view cut = os::CutCp949(text, size);
        // memmove, since the text may lie in the same buffer, as when a string is recut to another
        // width.
        std::memmove(buffer, cut.data(), cut.size());
        // Zeroes the slot from the text's end through buffer[size].
        std::memset(buffer + cut.size(), 0, size + 1 - cut.size());
        return true;
    }
    // A whole number; false when the target type cannot hold it.
    bool Integer(std::int64_t v) const {
        switch (type) {
        case ft::Int16:
            if (v < -32768 || v > 32767) return false;
            Store(buffer, static_cast<std::int16_t>(v));
            return true;
        case ft::UInt16:
            if (v < 0 || v > 65535) return false;
            Store(buffer, static_cast<std::uint16_t>(v));
            return true;
        case ft::Int32:
            if (v < std::numeric_limits<std::int32_t>::min() || v > std::numeric_limits<std::int32_t>::max()) return false;
            Store(buffer, static_cast<std::int32_t>(v));
            return true;
        default: return false;
        }
    }
    // Rounded to the nearest integer, ties to even.
    bool Rounded(double v) const {
        // Bounded before the int64 cast so a huge or non-finite value cannot overflow it; 4e9 lies
        // above every integer target's range, which Integer then checks.
        if (!std::isfinite(v) || std::fabs(v) > 4e9) return false;
        // Under the default rounding mode 2.5 gives 2 and 3.5 gives 4.
        return Integer(static_cast<std::int64_t>(std::nearbyint(v)));
    }
    bool Bcd(Currency c) const {
        try {
            Store(buffer, CurrencyToBcdValue(decimals, c));
            return true;
        } catch (const os::EConvertError&) {
            return false;
        }
    }
    bool Float(double v) const {
        Store(buffer, v);
        return true;
    }
};

std::optional<Currency> CurrencyOfFloat(double v) {
    const double scaled = std::nearbyint(v * Currency::Scale);
    // 9.2e18 stays below the int64 maximum, so the cast cannot overflow.
    if (!std::isfinite(scaled) || std::fabs(scaled) >= 9.2e18) return std::nullopt;
    return Currency::FromScaled(static_cast<std::int64_t>(scaled));
}

// Currency to a whole number, ties to even.
std::int64_t RoundCurrency(Currency c) {
    std::int64_t q = c.scaled / Currency::Scale, r = c.scaled % Currency::Scale;
    // The remainder's magnitude is doubled to compare with Scale: with exactly half a unit left,
    // 2.5 stays 2, 3.5 becomes 4 and -3.5 becomes -4.
    const std::int64_t twice = 2 * (r < 0 ? -r : r);
    if (twice > Currency::Scale || (twice == Currency::Scale && q % 2 != 0)) q += r < 0 ? -1 : 1;
    return q;
}

template <typename F>
bool Guarded(F&& f) {
    try {
        return f();
    } catch (const os::EConvertError&) {
        return false;
    }
}

bool FromString(std::string_view text, const Target& t) {
    std::int32_t i = 0;
    double f = 0;
    Currency c;
    switch (t.type) {
    case ft::Date:
    case ft::Time:
    case ft::Timestamp: {
        auto value = ParseDateTimeText(text, t.type);
        return value && StoreDateTime(t.buffer, t.type, *value);
    }
    // Stored as a 16-bit 0 or 1.
    case ft::Boolean: return Guarded([&] { Store(t.buffer, std::int16_t{StrToBoolean(text)}); return true; });
    case ft::Int16:
    case ft::UInt16:
    case ft::Int32: return os::TryStrToInt(text, i) && t.Integer(i);
    case ft::Float: return os::TryStrToFloat(text, f) && t.Float(f);
    case ft::Bcd: return os::TryStrToCurr(text, c) && t.Bcd(c);
    default: return false;
    }
}

bool FromInteger(std::uint16_t sourceType, std::int64_t v, const Target& t) {
    switch (t.type) {
    case ft::String: return t.Text(os::IntToStr(v));
    case ft::Float: return t.Float(static_cast<double>(v));
    case ft::Bcd: return t.Bcd(Currency::FromUnits(v));
    case ft::Boolean:
        // An Int32 never converts to Boolean; a 16-bit value keeps its unsigned bit pattern, so
        // Int16 -1 is stored as 65535.
        if (sourceType == ft::Int32) return false;
        Store(t.buffer, static_cast<std::uint16_t>(v));  // the number is kept: nonzero reads as true
        return true;
    // Date, Time and Timestamp targets reach Integer as well, which refuses them.
    default: return t.Integer(v);
    }
}

bool FromFloat(double v, const Target& t) {
    switch (t.type) {
    case ft::String: return t.Text(os::FloatToStr(v));
    case ft::Bcd: {
        auto c = CurrencyOfFloat(v);
        return c && t.Bcd(*c);
    }
    // A float converts only to text, BCD and the integer types; Boolean and the date types are
    // refused.
    default: return IsIntegerType(t.type) && t.Rounded(v);
    }
}

bool FromBcd(std::int64_t bcd, const Target& t) {
    return Guarded([&] {
        const Currency c = BcdValueToCurrency(bcd);
        switch (t.type) {
        case ft::String: return t.Text(os::CurrToStr(c));
        case ft::Float: return t.Float(static_cast<double>(c.scaled) / Currency::Scale);
        // Integers come from the currency rounded half to even.
        default: return IsIntegerType(t.type) && t.Integer(RoundCurrency(c));
        }
    });
}

bool FromBoolean(bool b, const Target& t) {
    if (t.type == ft::String) return t.Text(BooleanToStr(b));
    if (t.type == ft::Bcd) return t.Bcd(Currency::FromUnits(b ? 1 : 0));
    // True is 1 and false 0; a Float or date target is refused.
    return IsIntegerType(t.type) && t.Integer(b ? 1 : 0);
}

bool FromDate(std::int32_t days, const Target& t) {
    if (t.type == ft::String) return Guarded([&] { return t.Text(os::DateToStr(DateValueToDateTime(days))); });
    // The date value times MillisecondsPerDay is the timestamp of that day's start, as
    // DateTimeToTimestamp forms it.
    if (t.type == ft::Timestamp) return t.Float(days * MillisecondsPerDay);
    return false;
}

bool FromTime(std::int32_t ms, const Target& t) {
    if (t.type == ft::String) return Guarded([&] { return t.Text(os::TimeToStr(TimeValueToDateTime(ms))); });
    // A time alone lands on the day whose date value is DateDelta.
    if (t.type == ft::Timestamp) return t.Float(DateDelta * MillisecondsPerDay + ms);
    return false;
}

bool FromTimestamp(double ts, const Target& t) {
    if (!std::isfinite(ts)) return false;
    const double days = std::floor(ts / MillisecondsPerDay);
    // A day count beyond Int32 is refused before the casts below.
    if (std::fabs(days) > std::numeric_limits<std::int32_t>::max()) return false;
    switch (t.type) {
    case ft::String: return Guarded([&] { return t.Text(os::DateTimeToStr(TimestampToDateTime(ts))); });
    // A Date target takes the day count as its date value, a Time target the milliseconds past
    // that day's start.
    case ft::Date: Store(t.buffer, static_cast<std::int32_t>(days)); return true;
    case ft::Time: Store(t.buffer, static_cast<std::int32_t>(ts - days * MillisecondsPerDay)); return true;
    default: return false;
    }
}

bool IsRawTarget(std::uint16_t t) {
    return t == ft::Bytes || t == ft::VarBytes;
}

bool IsConvertingSource(std::uint16_t t) {
    switch (t) {
    case ft::String: case ft::Date: case ft::Boolean: case ft::Int16: case ft::Int32: case ft::Float:
    case ft::Bcd: case ft::Time: case ft::Timestamp: case ft::UInt16: return true;
    default: return false;
    }
}

// The bytes a value takes in the buffer: strings hold size + 1.
std::size_t SlotSize(std::uint16_t type, std::size_t size) {
    if (std::size_t form = ValueFormSize(type)) return form;
    // Strings take size + 1 bytes for the terminating zero; other forms without a fixed width take
    // size.
    return type == ft::String ? size + 1 : size;
}

}  // namespace

// Converts in place: the source form is read from buffer and the target form written over it, so
// both slots must fit in bufferSize. The source's decimals are not used; a BCD value carries its
// own.
bool ConvertFieldValue(std::uint16_t sourceType, std::size_t sourceSize, int /*sourceDecimals*/,
                       std::uint16_t targetType, std::size_t targetSize, int targetDecimals,
                       std::uint8_t* buffer, std::size_t bufferSize) {
    const std::size_t sourceSlot = SlotSize(sourceType, sourceSize);
    const std::size_t targetSlot = SlotSize(targetType, targetSize);
    if (sourceSlot > bufferSize || targetSlot > bufferSize) return false;
    const Target target{targetType, targetSize, targetDecimals, buffer};

    // String to string only recuts the text to the target width.
    if (sourceType == targetType && sourceType == ft::String) return target.Text(TextAt(buffer, sourceSlot));
    // Any other same-type pair, Bcd included, is left as it stands.
    if (sourceType == targetType && !IsRawTarget(sourceType)) return true;
    if (IsRawTarget(targetType) || !IsConvertingSource(sourceType)) {
        // Raw bytes: the first min(source, target) bytes stay, the rest is cleared.
        const std::size_t kept = std::min(sourceSlot, targetSlot);
        // Int32 into an 8-byte Bytes field keeps 4 bytes and zeroes 4; a 10-byte string into 4
        // bytes keeps 4 and clears none.
        std::memset(buffer + kept, 0, targetSlot - kept);
        if (targetType == ft::String) buffer[targetSize] = 0;
        return true;
    }
    switch (sourceType) {
    case ft::String: return FromString(TextAt(buffer, sourceSlot), target);
    case ft::Int16: return FromInteger(sourceType, Load<std::int16_t>(buffer), target);
    case ft::UInt16: return FromInteger(sourceType, Load<std::uint16_t>(buffer), target);
    case ft::Int32: return FromInteger(sourceType, Load<std::int32_t>(buffer), target);
    case ft::Float: return FromFloat(Load<double>(buffer), target);
    case ft::Bcd: return FromBcd(Load<std::int64_t>(buffer), target);
    case ft::Boolean: return FromBoolean(Load<std::int16_t>(buffer) != 0, target);
    case ft::Date: return FromDate(Load<std::int32_t>(buffer), target);
    case ft::Time: return FromTime(Load<std::int32_t>(buffer), target);
    // Timestamp is the only converting source left.
    default: return FromTimestamp(Load<double>(buffer), target);
    }
}

namespace {

void BigEndian(std::uint64_t bits, int bytes, std::uint8_t* out) {
    // Lowest byte last: 0x1234 over 2 bytes gives 12 34, so byte order equals numeric order.
    for (int i = bytes - 1; i >= 0; --i) {
        out[i] = static_cast<std::uint8_t>(bits);
        bits >>= 8;
    }
}

}  // namespace

void EncodeSortableInt16(std::int16_t value, std::uint8_t* out) {
    // Flipping the sign bit puts negatives first: -1 gives 7F FF, 0 gives 80 00, 1 gives 80 01.
    BigEndian(static_cast<std::uint16_t>(value) ^ 0x8000u, 2, out);
}

void EncodeSortableUInt16(std::uint16_t value, std::uint8_t* out) {
    BigEndian(value, 2, out);
}

void EncodeSortableInt32(std::int32_t value, std::uint8_t* out) {
    BigEndian(static_cast<std::uint32_t>(value) ^ 0x80000000u, 4, out);
}

void EncodeSortable64(std::int64_t value, std::uint8_t* out) {
    BigEndian(static_cast<std::uint64_t>(value) ^ 0x8000000000000000ull, 8, out);
}

void EncodeSortableFloat(double value, std::uint8_t* out) {
    const auto bits = std::bit_cast<std::uint64_t>(value);
    // Negatives have every bit inverted so a larger magnitude sorts lower, and the rest get the
    // sign bit set to sort above them: -1.0 gives 40 0F FF FF FF FF FF FF, 1.0 gives BF F0 00 00
    // 00 00 00 00, and both zeros give 80 followed by zeros.
    BigEndian(value < 0 ? ~bits : bits | 0x8000000000000000ull, 8, out);
}

}  // namespace orrisel::engine
