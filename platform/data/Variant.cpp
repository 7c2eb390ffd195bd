/*
 * Each conversion switches on the kind held in the std::variant, returns directly where the kinds
 * match, and otherwise routes through AsFloat or the os text parsers. A kind that has no route
 * ends in CannotConvert. Null converts only to a string, and booleans convert to numbers as -1 or
 * 0.
 */
#include "platform/data/Variant.h"

#include "platform/os/Collation.h"
#include "platform/os/DateText.h"
#include "platform/os/NumberText.h"

#include <cmath>
#include <limits>

namespace orrisel::data {

namespace {

[[noreturn]] void CannotConvert(TVarType from, const char* to) {
    throw EVariantError(std::string("Could not convert variant of type (") + VarTypeName(from) +
                        ") into type (" + to + ")");
}

// Scales and rounds to the nearest unit; the bound is just under the int64 limit, and NaN also
// fails the comparison and raises.
Currency CurrencyFromDouble(double v) {
    const double scaled = std::nearbyint(v * Currency::Scale);
    if (!(std::fabs(scaled) < 9.2e18)) throw EVariantError("Invalid variant operation: currency overflow");
    return Currency::FromScaled(static_cast<std::int64_t>(scaled));
}

double CurrencyToDouble(Currency c) { return static_cast<double>(c.scaled) / Currency::Scale; }

}  // namespace

const char* VarTypeName(TVarType type) {
    switch (type) {
        case TVarType::varNull: return "Null";
        case TVarType::varInteger: return "Integer";
        case TVarType::varDouble: return "Double";
        case TVarType::varCurrency: return "Currency";
        case TVarType::varBoolean: return "Boolean";
        case TVarType::varString: return "String";
        case TVarType::varDate: return "Date";
        case TVarType::varBytes: return "Array of Byte";
    }
    return "Unknown";
}

std::int64_t Variant::AsInt64() const {
    switch (VarType()) {
        case TVarType::varInteger: return std::get<std::int64_t>(value_);
        // A true boolean gives -1, not 1.
        case TVarType::varBoolean: return std::get<bool>(value_) ? -1 : 0;
        case TVarType::varDouble:
        case TVarType::varCurrency:
        case TVarType::varDate: {
            // Rounds to the nearest whole number under the current rounding mode.
            const double d = std::nearbyint(AsFloat());
            if (!(std::fabs(d) < 9.2e18)) CannotConvert(VarType(), "Int64");
            return static_cast<std::int64_t>(d);
        }
        case TVarType::varString: {
            std::int64_t v = 0;
            // Integer text is tried first so large whole numbers keep every digit; then float text
            // such as "3.7" is rounded, giving 4.
            if (os::TryStrToInt64(std::get<std::string>(value_), v)) return v;
            double d = 0;
            if (os::TryStrToFloat(std::get<std::string>(value_), d)) return Variant(d).AsInt64();
            CannotConvert(VarType(), "Int64");
        }
        default: CannotConvert(VarType(), "Int64");
    }
}

std::int32_t Variant::AsInteger() const {
    const std::int64_t v = AsInt64();
    if (v < std::numeric_limits<std::int32_t>::min() || v > std::numeric_limits<std::int32_t>::max())
        throw EVariantError("Invalid variant operation: " + os::IntToStr(v) + " is out of the integer range");
    return static_cast<std::int32_t>(v);
}

double Variant::AsFloat() const {
    switch (VarType()) {
        case TVarType::varInteger: return static_cast<double>(std::get<std::int64_t>(value_));
        case TVarType::varDouble: return std::get<double>(value_);
        case TVarType::varCurrency: return CurrencyToDouble(std::get<Currency>(value_));
        case TVarType::varBoolean: return std::get<bool>(value_) ? -1.0 : 0.0;
        case TVarType::varDate: return std::get<VarDate>(value_).value;
        case TVarType::varString: {
            double d = 0;
            if (os::TryStrToFloat(std::get<std::string>(value_), d)) return d;
            CannotConvert(VarType(), "Double");
        }
        default: CannotConvert(VarType(), "Double");
    }
}

Currency Variant::AsCurrency() const {
    switch (VarType()) {
        case TVarType::varCurrency: return std::get<Currency>(value_);
        case TVarType::varInteger: {
            const std::int64_t v = std::get<std::int64_t>(value_);
            // The bounds are checked by dividing the int64 limits, so the scaled product FromUnits
            // makes cannot overflow.
            if (v > std::numeric_limits<std::int64_t>::max() / Currency::Scale ||
                v < std::numeric_limits<std::int64_t>::min() / Currency::Scale)
                CannotConvert(VarType(), "Currency");
            return Currency::FromUnits(v);
        }
        case TVarType::varString: {
            Currency c;
            if (os::TryStrToCurr(std::get<std::string>(value_), c)) return c;
            CannotConvert(VarType(), "Currency");
        }
        // Null and bytes raise here with the Currency name instead of reaching the AsFloat
        // fallback.
        case TVarType::varNull:
        case TVarType::varBytes: CannotConvert(VarType(), "Currency");
        // Double, boolean and date values go through AsFloat and are rounded to currency units, so
        // true becomes -1.
        default: return CurrencyFromDouble(AsFloat());
    }
}

bool Variant::AsBoolean() const {
    switch (VarType()) {
        case TVarType::varBoolean: return std::get<bool>(value_);
        case TVarType::varInteger: return std::get<std::int64_t>(value_) != 0;
        case TVarType::varDouble: return std::get<double>(value_) != 0;
        case TVarType::varCurrency: return std::get<Currency>(value_).scaled != 0;
        case TVarType::varString: {
            const std::string& s = std::get<std::string>(value_);
            // Only "True" or "False" as os::AnsiCompareText matches them, then any float text: "0"
            // is false and "2.5" is true.
            if (os::AnsiCompareText(s, "True") == 0) return true;
            if (os::AnsiCompareText(s, "False") == 0) return false;
            double d = 0;
            if (os::TryStrToFloat(s, d)) return d != 0;
            CannotConvert(VarType(), "Boolean");
        }
        // Null, date and bytes values raise.
        default: CannotConvert(VarType(), "Boolean");
    }
}

std::string Variant::AsString() const {
    switch (VarType()) {
        case TVarType::varNull: return {};
        case TVarType::varInteger: return os::IntToStr(std::get<std::int64_t>(value_));
        case TVarType::varDouble: return os::FloatToStr(std::get<double>(value_));
        case TVarType::varCurrency: return os::CurrToStr(std::get<Currency>(value_));
        case TVarType::varBoolean: return std::get<bool>(value_) ? "True" : "False";
        case TVarType::varString: return std::get<std::string>(value_);
        case TVarType::varDate: return os::DateTimeToStr(std::get<VarDate>(value_).value);
        case TVarType::varBytes: {
            const TBytes& b = std::get<TBytes>(value_);
            // The bytes become string characters one for one.
            return std::string(b.begin(), b.end());
        }
    }
    // Reached only for a kind value outside the enumeration.
    return {};
}

TDateTime Variant::AsDateTime() const {
    switch (VarType()) {
        case TVarType::varDate: return std::get<VarDate>(value_).value;
        case TVarType::varString: {
            TDateTime d = 0;
            if (os::TryStrToDateTime(std::get<std::string>(value_), d)) return d;
            CannotConvert(VarType(), "Date");
        }
        case TVarType::varNull:
        case TVarType::varBoolean:
        case TVarType::varBytes: CannotConvert(VarType(), "Date");
        // Integer, double and currency values count as days, so integer 2 gives 2.0; booleans
        // raise here although AsFloat accepts them.
        default: return AsFloat();
    }
}

TBytes Variant::AsBytes() const {
    switch (VarType()) {
        case TVarType::varBytes: return std::get<TBytes>(value_);
        case TVarType::varString: {
            const std::string& s = std::get<std::string>(value_);
            return TBytes(s.begin(), s.end());
        }
        default: CannotConvert(VarType(), "Array of Byte");
    }
}

}  // namespace orrisel::data
