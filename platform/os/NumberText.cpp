/*
 * Converts integers, doubles and Currency values to and from text by way of a private Decimal
 * type: digit strings with a power-of-ten exponent that are rounded and laid out as text, so no
 * formatting step does binary floating-point arithmetic. Doubles first become their shortest
 * round-trip digits, and Currency values become their exact scaled digits. RoundAt then cuts them
 * to the places a format or pattern asks for, and text builders such as GeneralText, PlacedText or
 * Render lay them out with the separators of the given settings. Parsing runs the other way:
 * ParseDecimal checks the text and builds a Decimal, which is turned into a double by
 * std::from_chars or into a scaled integer for Currency.
 */
#include "platform/os/NumberText.h"

#include "platform/os/ConvertError.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <optional>
#include <vector>

namespace orrisel::os {
namespace {

// A decimal number: 0.digits x 10^exponent, digits without leading or
// trailing zeros; no digits is zero.
struct Decimal {
    // The sign is kept even when digits are empty, so a rounded-away negative value can still
    // carry it; text builders test negative && !IsZero() before writing a minus.
    bool negative = false;
    std::string digits;
    int exponent = 0;

    bool IsZero() const { return digits.empty(); }
};

// Moves leading zeros into the exponent and drops trailing zeros, e.g. digits "00120" with
// exponent 5 become "12" with exponent 3; all zeros become the canonical zero (no digits, exponent
// 0).
void Normalize(Decimal& d) {
    std::size_t lead = d.digits.find_first_not_of('0');
    if (lead == std::string::npos) {
        d.digits.clear();
        d.exponent = 0;
        return;
    }
    d.digits.erase(0, lead);
    d.exponent -= static_cast<int>(lead);
    d.digits.erase(d.digits.find_last_not_of('0') + 1);
}

// The shortest digits that read back as the same double: the number as it
// was written, free of binary noise.
Decimal Shortest(double value) {
    Decimal d;
    // signbit rather than value < 0, so -0.0 keeps its sign here.
    d.negative = std::signbit(value);
    if (value == 0) return d;
    char buffer[64];
    // Without a precision, scientific to_chars gives the shortest digits that read back as the
    // same double, e.g. 123.45 gives "1.2345e+02".
    auto result = std::to_chars(buffer, buffer + sizeof buffer, std::fabs(value), std::chars_format::scientific);
    std::string_view text(buffer, static_cast<std::size_t>(result.ptr - buffer));
    std::size_t e = text.find('e');
    for (char c : text.substr(0, e))
        if (c != '.') d.digits += c;
    int exp10 = 0;
    // from_chars does not accept a leading '+', so it is skipped; "e+02" gives 2 and the 0.digits
    // form needs exponent 3.
    std::from_chars(text.data() + e + 1 + (text[e + 1] == '+'), text.data() + text.size(), exp10);
    d.exponent = exp10 + 1;
    Normalize(d);
    return d;
}

Decimal FromCurrency(Currency value) {
    Decimal d;
    d.negative = value.scaled < 0;
    // Negating in unsigned arithmetic keeps the most negative int64 from overflowing.
    std::uint64_t magnitude = d.negative ? 0 - static_cast<std::uint64_t>(value.scaled)
                                         : static_cast<std::uint64_t>(value.scaled);
    d.digits = std::to_string(magnitude);
    // The last four digits are the fraction: scaled 12345 gives digits "12345" with exponent 1,
    // that is 1.2345; scaled 5 gives exponent -3, that is 0.0005.
    d.exponent = static_cast<int>(d.digits.size()) - 4;
    Normalize(d);
    return d;
}

// Rounds half away from zero to `decimals` digits after the point.
void RoundAt(Decimal& d, int decimals) {
    // keep is how many leading digits survive; with nothing to cut the value is left alone.
    long keep = static_cast<long>(d.exponent) + decimals;
    if (d.IsZero() || keep >= static_cast<long>(d.digits.size())) return;
    // The first dropped digit sits above the first kept place, so the value rounds to zero, e.g.
    // 0.05 to 0 decimals.
    if (keep < 0) {
        d.digits.clear();
        Normalize(d);
        return;
    }
    // Only the first dropped digit decides; with keep 0 a leading '5' still rounds up, so 0.5 to 0
    // decimals becomes 1.
    bool up = d.digits[static_cast<std::size_t>(keep)] >= '5';
    d.digits.resize(static_cast<std::size_t>(keep));
    if (up) {
        // The carry runs left over nines; 9.96 to one decimal gives "99", then "00", then a new
        // leading '1' with exponent 2, which Normalize turns into 10.
        long i = keep - 1;
        while (i >= 0 && d.digits[static_cast<std::size_t>(i)] == '9') d.digits[static_cast<std::size_t>(i--)] = '0';
        if (i < 0) {
            d.digits.insert(d.digits.begin(), '1');
            ++d.exponent;
        } else {
            ++d.digits[static_cast<std::size_t>(i)];
        }
    }
    Normalize(d);
}

// The value with `precision` significant digits, halves away from zero.
Decimal FromDouble(double value, int precision) {
    Decimal d = Shortest(value);
    // precision - exponent decimals leaves exactly `precision` digits.
    RoundAt(d, precision - d.exponent);
    return d;
}

// Rounded to `decimals` places within `precision` significant digits.
Decimal FromDoubleAt(double value, int precision, int decimals) {
    Decimal d = Shortest(value);
    // The kept digit count is the smaller of `precision` and the integer digits plus `decimals`,
    // e.g. 123.456 at precision 15 with 2 decimals keeps 5 digits, giving 123.46.
    RoundAt(d, std::min(precision, d.exponent + decimals) - d.exponent);
    return d;
}

std::string IntegerPart(const Decimal& d) {
    // Values below 1 have no integer digits; digits shorter than the exponent are padded, so "12"
    // with exponent 4 gives "1200".
    if (d.exponent <= 0) return "0";
    std::string s = d.digits.substr(0, static_cast<std::size_t>(d.exponent));
    s.resize(static_cast<std::size_t>(d.exponent), '0');
    return s;
}

// Fraction digits, at most `count` (count < 0: all).
std::string FractionPart(const Decimal& d) {
    if (d.IsZero()) return {};
    if (d.exponent >= 0)
        return d.exponent < static_cast<int>(d.digits.size()) ? d.digits.substr(static_cast<std::size_t>(d.exponent))
                                                              : std::string();
    // A negative exponent puts zeros between the point and the digits: "5" with exponent -2 gives
    // "005", that is 0.005.
    return std::string(static_cast<std::size_t>(-d.exponent), '0') + d.digits;
}

std::string WithThousands(const std::string& integer, char separator) {
    std::string out;
    for (std::size_t i = 0; i < integer.size(); ++i) {
        // A separator goes before each position with a multiple of three digits left, so "1234567"
        // gives "1,234,567".
        if (i > 0 && (integer.size() - i) % 3 == 0) out += separator;
        out += integer[i];
    }
    return out;
}

std::string ExponentText(int exponent, bool alwaysSign, int minDigits) {
    std::string digits = std::to_string(std::abs(exponent));
    if (static_cast<int>(digits.size()) < minDigits) digits.insert(0, static_cast<std::size_t>(minDigits) - digits.size(), '0');
    return (exponent < 0 ? "-" : alwaysSign ? "+" : "") + digits;
}

std::string GeneralText(const Decimal& d, int precision, const TFormatSettings& fs) {
    if (d.IsZero()) return "0";
    std::string sign = d.negative ? "-" : "";
    // Scientific when the integer digits exceed `precision` or the value is below 0.0001: 0.0001
    // has exponent -3 and stays plain, while 1.5E-7 (digits "15", exponent -6) does not.
    if (d.exponent > precision || d.exponent < -3) {
        std::string mantissa(1, d.digits[0]);
        if (d.digits.size() > 1) mantissa += fs.DecimalSeparator + d.digits.substr(1);
        return sign + mantissa + "E" + ExponentText(d.exponent - 1, false, 1);
    }
    std::string fraction = FractionPart(d);
    return sign + IntegerPart(d) + (fraction.empty() ? "" : fs.DecimalSeparator + fraction);
}

std::string ExponentFormText(const Decimal& d, int precision, int digits, const TFormatSettings& fs) {
    std::string mantissa = d.digits;
    // The mantissa always shows `precision` digits, padded with zeros, so zero at precision 4
    // gives "0.000E+00" and 1234.5 gives "1.235E+03".
    mantissa.resize(static_cast<std::size_t>(precision), '0');
    std::string text = (d.negative && !d.IsZero() ? "-" : "") + mantissa.substr(0, 1);
    if (precision > 1) text += fs.DecimalSeparator + mantissa.substr(1);
    return text + "E" + ExponentText(d.IsZero() ? 0 : d.exponent - 1, true, std::clamp(digits, 0, 4));
}

// The number with `digits` decimals (and thousand separators for Number and
// Currency), without a sign.
std::string FixedText(const Decimal& d, TFloatFormat format, int digits, const TFormatSettings& fs) {
    std::string integer = IntegerPart(d);
    // Only Fixed goes without thousand separators; this is reached for Fixed, Number and Currency.
    if (format != TFloatFormat::ffFixed) integer = WithThousands(integer, fs.ThousandSeparator);
    if (digits <= 0) return integer;
    std::string fraction = FractionPart(d);
    // The fraction is already rounded to at most `digits` places and is padded with zeros to
    // exactly that many.
    fraction.resize(static_cast<std::size_t>(digits), '0');
    return integer + fs.DecimalSeparator + fraction;
}

std::string PlaceCurrency(const std::string& amount, bool negative, const TFormatSettings& fs) {
    const std::string& c = fs.CurrencyString;
    if (!negative) {
        // Format codes above 3 fall back to code 0.
        switch (fs.CurrencyFormat) {
        case 1: return amount + c;
        case 2: return c + " " + amount;
        case 3: return amount + " " + c;
        default: return c + amount;
        }
    }
    // Codes 0 and any value outside 1..15 put the amount and symbol in parentheses.
    switch (fs.NegCurrFormat) {
    case 1: return "-" + c + amount;
    case 2: return c + "-" + amount;
    case 3: return c + amount + "-";
    case 4: return "(" + amount + c + ")";
    case 5: return "-" + amount + c;
    case 6: return amount + "-" + c;
    case 7: return amount + c + "-";
    case 8: return "-" + amount + " " + c;
    case 9: return "-" + c + " " + amount;
    case 10: return amount + " " + c + "-";
    case 11: return c + " " + amount + "-";
    case 12: return c + " -" + amount;
    case 13: return amount + "- " + c;
    case 14: return "(" + c + " " + amount + ")";
    case 15: return "(" + amount + " " + c + ")";
    default: return "(" + c + amount + ")";
    }
}

// Fixed, Number and Currency text of an already rounded number.
std::string PlacedText(const Decimal& d, TFloatFormat format, int digits, const TFormatSettings& fs) {
    std::string amount = FixedText(d, format, digits, fs);
    bool negative = d.negative && !d.IsZero();
    if (format == TFloatFormat::ffCurrency) return PlaceCurrency(amount, negative, fs);
    return negative ? "-" + amount : amount;
}

// ---- Format patterns -------------------------------------------------------

std::vector<std::string_view> SplitSections(std::string_view pattern) {
    // At most three sections: once two are split off, later semicolons stay in the third section,
    // and semicolons inside quotes never split.
    std::vector<std::string_view> sections;
    std::size_t start = 0;
    char quote = 0;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        char c = pattern[i];
        if (quote) {
            if (c == quote) quote = 0;
        } else if (c == '\'' || c == '"') {
            quote = c;
        } else if (c == ';' && sections.size() < 2) {
            sections.push_back(pattern.substr(start, i - start));
            start = i + 1;
        }
    }
    sections.push_back(pattern.substr(start));
    return sections;
}

// What a section asks of the number.
struct Section {
    std::string_view text;
    int intPlaces = 0;       // 0 and # before the point
    int intRequired = 0;     // places from the first 0 to the point
    int fracRequired = 0;    // 0 after the point
    int fracPlaces = 0;      // 0 and # after the point
    bool thousands = false;
    bool scientific = false;
    bool expAlwaysSign = false;
    int expDigits = 0;
    bool hasDigits = false;
};

// Reads one section's placeholders, e.g. "#0.0#" gives intPlaces 2, intRequired 1, fracPlaces 2
// and fracRequired 1.
Section Analyse(std::string_view text) {
    Section s;
    s.text = text;
    bool afterPoint = false;
    bool seenZero = false;
    char quote = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (quote) {
            if (c == quote) quote = 0;
            continue;
        }
        // After E+ or E-, only '0' characters count, as the minimum number of exponent digits;
        // other characters are left for Render to copy.
        if (s.scientific) {
            if (c == '0') ++s.expDigits;
            continue;
        }
        switch (c) {
        case '\'':
        case '"': quote = c; break;
        case '0':
        case '#':
            s.hasDigits = true;
            if (afterPoint) {
                ++s.fracPlaces;
                // fracRequired is the position of the last '0' after the point, so ".0#0#"
                // requires 3 of its 4 places.
                if (c == '0') s.fracRequired = s.fracPlaces;
            } else {
                ++s.intPlaces;
                if (c == '0') seenZero = true;
                if (seenZero) ++s.intRequired;
            }
            break;
        case '.': afterPoint = true; break;
        case ',': s.thousands = true; break;
        case 'E':
        case 'e':
            // An E counts as an exponent only when a sign follows and a digit placeholder came
            // before it; otherwise it is copied as text.
            if (i + 1 < text.size() && (text[i + 1] == '+' || text[i + 1] == '-') && s.hasDigits) {
                s.scientific = true;
                s.expAlwaysSign = text[i + 1] == '+';
                ++i;
            }
            break;
        default: break;
        }
    }
    return s;
}

void RoundFor(Decimal& d, const Section& s) {
    if (s.scientific) {
        // A scientific section rounds to significant digits, e.g. "0.00E+00" keeps 3; a plain
        // section rounds to its decimal places.
        int significant = std::max(s.intPlaces, 1) + s.fracPlaces;
        if (!d.IsZero()) RoundAt(d, significant - d.exponent);
    } else {
        RoundAt(d, s.fracPlaces);
    }
}

// Takes the Decimal by value because the scientific case moves its exponent, and writes no sign of
// its own.
std::string Render(Decimal d, const Section& s, const TFormatSettings& fs) {
    int shownExponent = 0;
    if (s.scientific && !d.IsZero()) {
        int places = std::max(s.intPlaces, 1);
        // Moves the point so the integer part fills the integer placeholders: 12345 rounded to
        // "123" (exponent 5) under "0.00E+00" shows 1.23 with exponent 4.
        shownExponent = d.exponent - places;
        d.exponent = places;
    }
    // No integer digits for values below 1, so "#.##" gives ".5" for 0.5 unless a '0' placeholder
    // asks for a zero.
    std::string integer = d.exponent > 0 ? IntegerPart(d) : "";
    if (static_cast<int>(integer.size()) < s.intRequired)
        integer.insert(0, static_cast<std::size_t>(s.intRequired) - integer.size(), '0');
    if (s.thousands) integer = WithThousands(integer, fs.ThousandSeparator);
    std::string fraction = FractionPart(d);
    if (static_cast<int>(fraction.size()) < s.fracRequired) fraction.resize(static_cast<std::size_t>(s.fracRequired), '0');

    std::string out;
    bool integerDone = false, afterPoint = false, inExponent = false;
    std::size_t fracIndex = 0;
    char quote = 0;
    // The whole integer text, with any separators, comes out at the first integer placeholder or
    // the point; later integer placeholders add nothing.
    auto emitInteger = [&] {
        if (!integerDone) out += integer;
        integerDone = true;
    };
    for (std::size_t i = 0; i < s.text.size(); ++i) {
        char c = s.text[i];
        if (quote) {
            if (c == quote)
                quote = 0;
            else
                out += c;
            continue;
        }
        if (c == '\'' || c == '"') {
            quote = c;
        } else if (inExponent) {
            // The exponent digits already came from ExponentText, so the section's '0's are
            // dropped here.
            if (c != '0') out += c;
        } else if ((c == '0' || c == '#') && !afterPoint) {
            emitInteger();
        } else if (c == '0' || c == '#') {
            if (fracIndex < fraction.size()) out += fraction[fracIndex];
            ++fracIndex;
        } else if (c == '.' && !afterPoint) {
            emitInteger();
            afterPoint = true;
            // The separator appears only when fraction digits follow; a second '.' falls through
            // and is copied as a literal.
            if (!fraction.empty()) out += fs.DecimalSeparator;
        } else if (c == ',') {
            // only switches thousand separators on
        } else if ((c == 'E' || c == 'e') && s.scientific && i + 1 < s.text.size() &&
                   (s.text[i + 1] == '+' || s.text[i + 1] == '-')) {
            emitInteger();
            out += c;
            out += ExponentText(shownExponent, s.expAlwaysSign, s.expDigits);
            inExponent = true;
            ++i;
        } else {
            out += c;
        }
    }
    return out;
}

std::string FormatDecimal(std::string_view pattern, const Decimal& value, const TFormatSettings& fs) {
    std::vector<std::string_view> sections = SplitSections(pattern);
    Section positive = Analyse(sections[0]);
    Decimal rounded = value;
    RoundFor(rounded, positive);
    // The zero section is chosen when the value rounds to zero under the positive section, before
    // the sign is looked at, so a small negative value can also take it.
    if (rounded.IsZero() && sections.size() == 3 && !sections[2].empty()) {
        Section zero = Analyse(sections[2]);
        Decimal z;
        return Render(z, zero, fs);
    }
    // A negative section writes no minus sign; any sign it shows comes from its literal text.
    if (value.negative && sections.size() >= 2 && !sections[1].empty()) {
        Section negative = Analyse(sections[1]);
        Decimal n = value;
        RoundFor(n, negative);
        return Render(n, negative, fs);
    }
    // A section without digit placeholders is pure text and gets no minus either.
    if (!positive.hasDigits) return Render(rounded, positive, fs);
    std::string text = Render(rounded, positive, fs);
    return rounded.negative && !rounded.IsZero() ? "-" + text : text;
}

// ---- Reading numbers -------------------------------------------------------

std::string_view Trim(std::string_view s) {
    // Only spaces and tabs count as blanks.
    std::size_t b = s.find_first_not_of(" \t");
    if (b == std::string_view::npos) return {};
    return s.substr(b, s.find_last_not_of(" \t") - b + 1);
}

// Sign, digits with one decimal separator, optional exponent.
std::optional<Decimal> ParseDecimal(std::string_view text, char decimalSeparator) {
    text = Trim(text);
    Decimal d;
    std::size_t i = 0;
    // Both signs are taken here, since the digit loop and from_chars do not take them.
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) d.negative = text[i++] == '-';
    bool anyDigit = false, point = false;
    int pointAt = 0;
    for (; i < text.size(); ++i) {
        char c = text[i];
        if (c >= '0' && c <= '9') {
            d.digits += c;
            anyDigit = true;
        } else if (c == decimalSeparator && !point) {
            point = true;
            pointAt = static_cast<int>(d.digits.size());
        } else {
            break;
        }
    }
    // At least one digit is required: "5." and ".5" read, "." alone does not.
    if (!anyDigit) return std::nullopt;
    // The exponent is the digit count before the point, e.g. "12.5e3" gives digits "125" with
    // exponent 2, then 5 after the exponent part.
    d.exponent = point ? pointAt : static_cast<int>(d.digits.size());
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        bool negExp = false;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) negExp = text[i++] == '-';
        int exp = 0;
        auto r = std::from_chars(text.data() + i, text.data() + text.size(), exp);
        // The exponent needs at least one digit and is capped at 100000, which keeps the sum with
        // the digit count within int.
        if (r.ec != std::errc() || r.ptr == text.data() + i || exp > 100000) return std::nullopt;
        i = static_cast<std::size_t>(r.ptr - text.data());
        d.exponent += negExp ? -exp : exp;
    }
    // Anything left over, such as a second separator or trailing letters, rejects the text.
    if (i != text.size()) return std::nullopt;
    Normalize(d);
    return d;
}

template <typename Int>
bool ParseInteger(std::string_view text, Int& value) {
    text = Trim(text);
    bool negative = false;
    // The sign comes before any hexadecimal prefix, as in "-$1".
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
        negative = text[0] == '-';
        text.remove_prefix(1);
    }
    int base = 10;
    if (text.starts_with('$')) {
        base = 16;
        text.remove_prefix(1);
    } else if (text.starts_with("0x") || text.starts_with("0X")) {
        base = 16;
        text.remove_prefix(2);
    }
    using Unsigned = std::make_unsigned_t<Int>;
    Unsigned magnitude = 0;
    auto r = std::from_chars(text.data(), text.data() + text.size(), magnitude, base);
    // Text must be non-empty and consumed to its end; from_chars into an unsigned type rejects a
    // second sign and reports values too wide for the type.
    if (text.empty() || r.ec != std::errc() || r.ptr != text.data() + text.size()) return false;
    constexpr auto max = static_cast<Unsigned>(std::numeric_limits<Int>::max());
    if (base == 16) {
        // Hexadecimal gives the bit pattern, as "$FFFFFFFF" is -1.
        Unsigned bits = negative ? static_cast<Unsigned>(0 - magnitude) : magnitude;
        value = static_cast<Int>(bits);
        return true;
    }
    // One more is allowed for a negative value, so "-2147483648" fits an int32.
    if (magnitude > max + (negative ? 1u : 0u)) return false;
    value = negative ? static_cast<Int>(0 - magnitude) : static_cast<Int>(magnitude);
    return true;
}

}  // namespace

std::string IntToStr(std::int64_t value) { return std::to_string(value); }

std::string IntToHex(std::int64_t value, int minDigits) {
    char buffer[17];
    // Converting to uint64 gives the two's complement of a negative value; 16 hex digits fit the
    // buffer.
    auto r = std::to_chars(buffer, buffer + sizeof buffer, static_cast<std::uint64_t>(value), 16);
    std::string hex(buffer, r.ptr);
    // to_chars writes lower-case a..f, which become upper case here.
    std::transform(hex.begin(), hex.end(), hex.begin(), [](char c) { return c >= 'a' ? static_cast<char>(c - 32) : c; });
    if (static_cast<int>(hex.size()) < minDigits) hex.insert(0, static_cast<std::size_t>(minDigits) - hex.size(), '0');
    return hex;
}

bool TryStrToInt(std::string_view text, std::int32_t& value) { return ParseInteger(text, value); }
bool TryStrToInt64(std::string_view text, std::int64_t& value) { return ParseInteger(text, value); }

std::int32_t StrToInt(std::string_view text) {
    std::int32_t v = 0;
    if (!TryStrToInt(text, v)) throw EConvertError::NotValid(text, "integer value");
    return v;
}

std::int64_t StrToInt64(std::string_view text) {
    std::int64_t v = 0;
    if (!TryStrToInt64(text, v)) throw EConvertError::NotValid(text, "integer value");
    return v;
}

std::string FloatToStrF(double value, TFloatFormat format, int precision, int digits, const TFormatSettings& fs) {
    if (std::isnan(value)) return "NAN";
    if (std::isinf(value)) return value < 0 ? "-INF" : "INF";
    // Precision outside 1..18 and digits outside 0..18 are clamped silently.
    precision = std::clamp(precision, 1, 18);
    digits = std::clamp(digits, 0, 18);
    switch (format) {
    case TFloatFormat::ffGeneral: return GeneralText(FromDouble(value, precision), precision, fs);
    case TFloatFormat::ffExponent: return ExponentFormText(FromDouble(value, precision), precision, digits, fs);
    default: break;
    }
    Decimal d = FromDoubleAt(value, precision, digits);
    // More integer digits than `precision` cannot be shown in fixed form, so the General text is
    // given instead, e.g. 1E20 at precision 15.
    if (d.exponent > precision) return GeneralText(FromDouble(value, precision), precision, fs);
    return PlacedText(d, format, digits, fs);
}

std::string FloatToStr(double value, const TFormatSettings& fs) {
    return FloatToStrF(value, TFloatFormat::ffGeneral, 15, 0, fs);
}

std::string FormatFloat(std::string_view pattern, double value, const TFormatSettings& fs) {
    if (std::isnan(value)) return "NAN";
    if (std::isinf(value)) return value < 0 ? "-INF" : "INF";
    if (pattern.empty()) return FloatToStr(value, fs);
    // The double is first rounded to 15 significant digits before the pattern rounds it further.
    return FormatDecimal(pattern, FromDouble(value, 15), fs);
}

std::string FormatCurr(std::string_view pattern, Currency value, const TFormatSettings& fs) {
    if (pattern.empty()) return CurrToStr(value, fs);
    // Currency goes through its exact scaled digits, not through a double.
    return FormatDecimal(pattern, FromCurrency(value), fs);
}

bool TryStrToFloat(std::string_view text, double& value, const TFormatSettings& fs) {
    std::optional<Decimal> d = ParseDecimal(text, fs.DecimalSeparator);
    if (!d) return false;
    if (d->IsZero()) {
        // A zero keeps its sign, so "-0" gives -0.0.
        value = d->negative ? -0.0 : 0.0;
        return true;
    }
    // The checked digits are rebuilt as plain "0.<digits>e<exponent>" text so that from_chars does
    // the exact binary rounding, e.g. "1,5" with a ',' separator becomes "0.15e1".
    std::string canonical = "0." + d->digits + "e" + std::to_string(d->exponent);
    double parsed = 0;
    auto r = std::from_chars(canonical.data(), canonical.data() + canonical.size(), parsed);
    if (r.ec != std::errc() || !std::isfinite(parsed)) return false;  // too large (or too small) for a double
    value = d->negative ? -parsed : parsed;
    return true;
}

double StrToFloat(std::string_view text, const TFormatSettings& fs) {
    double v = 0;
    if (!TryStrToFloat(text, v, fs)) throw EConvertError::NotValid(text, "floating point value");
    return v;
}

std::string CurrToStr(Currency value, const TFormatSettings& fs) {
    Decimal d = FromCurrency(value);
    // All four scaled places, with trailing zeros dropped and no thousand separators: scaled 15000
    // gives "1.5".
    std::string fraction = FractionPart(d);
    std::string text = (d.negative ? "-" : "") + IntegerPart(d);
    return fraction.empty() ? text : text + fs.DecimalSeparator + fraction;
}

std::string CurrToStrF(Currency value, TFloatFormat format, int digits, const TFormatSettings& fs) {
    digits = std::clamp(digits, 0, 4);
    switch (format) {
    // General ignores `digits`.
    case TFloatFormat::ffGeneral: return CurrToStr(value, fs);
    case TFloatFormat::ffExponent:
        // Exponent form goes through a double; the asked precision of 19 is clamped to 18 by
        // FloatToStrF.
        return FloatToStrF(static_cast<double>(value.scaled) / Currency::Scale, format, 19, digits, fs);
    default: break;
    }
    Decimal d = FromCurrency(value);
    // The other forms round the exact decimal to `digits` places, half away from zero.
    RoundAt(d, digits);
    return PlacedText(d, format, digits, fs);
}

bool TryStrToCurr(std::string_view text, Currency& value, const TFormatSettings& fs) {
    std::optional<Decimal> d = ParseDecimal(text, fs.DecimalSeparator);
    if (!d) return false;
    // Rounding comes first, so "12.345678" becomes 12.3457 and "0.00001" becomes zero.
    RoundAt(*d, 4);
    if (d->IsZero()) {
        value = Currency{};
        return true;
    }
    // After rounding, the digits never exceed exponent + 4, so padding with zeros gives the scaled
    // integer; 12.3457 has 6 places, giving scaled 123457.
    int places = d->exponent + 4;  // digits of the scaled integer
    // More than 19 digits cannot fit an int64.
    if (places > 19) return false;
    std::string scaled = d->digits;
    scaled.resize(static_cast<std::size_t>(places), '0');
    std::uint64_t magnitude = 0;
    auto r = std::from_chars(scaled.data(), scaled.data() + scaled.size(), magnitude);
    constexpr auto max = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    // The magnitude may reach one past the int64 maximum only when negative.
    if (r.ec != std::errc() || magnitude > max + (d->negative ? 1u : 0u)) return false;
    value.scaled = d->negative ? static_cast<std::int64_t>(0 - magnitude) : static_cast<std::int64_t>(magnitude);
    return true;
}

Currency StrToCurr(std::string_view text, const TFormatSettings& fs) {
    Currency v;
    // Invalid or out-of-range text is reported as "floating point value", as for StrToFloat.
    if (!TryStrToCurr(text, v, fs)) throw EConvertError::NotValid(text, "floating point value");
    return v;
}

}  // namespace orrisel::os
