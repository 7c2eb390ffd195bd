#pragma once
// A value of any of the kinds fields and parameters carry: null, integer,
// float, currency, boolean, CP949 string, date-time and bytes. Conversions
// between kinds follow the run-time format settings; a value that does not
// convert raises EVariantError.
#include "platform/os/Exception.h"
#include "platform/os/Money.h"

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace orrisel::data {

class EVariantError : public Exception {
public:
    using Exception::Exception;
};

enum class TVarType { varNull, varInteger, varDouble, varCurrency, varBoolean, varString, varDate, varBytes };

// A date-time kept apart from a plain double so the kind survives.
struct VarDate {
    TDateTime value = 0;
    friend bool operator==(VarDate, VarDate) = default;
};

using TBytes = std::vector<std::uint8_t>;

class Variant {
public:
    Variant() = default;
    Variant(std::int64_t v) : value_(v) {}
    Variant(int v) : value_(std::int64_t{v}) {}
    Variant(double v) : value_(v) {}
    Variant(Currency v) : value_(v) {}
    Variant(bool v) : value_(v) {}
    Variant(std::string v) : value_(std::move(v)) {}
    Variant(const char* v) : value_(std::string(v)) {}
    Variant(VarDate v) : value_(v) {}
    Variant(TBytes v) : value_(std::move(v)) {}

    static Variant Null() { return Variant(); }
    static Variant FromDateTime(TDateTime v) { return Variant(VarDate{v}); }

    TVarType VarType() const { return static_cast<TVarType>(value_.index()); }
    bool IsNull() const { return value_.index() == 0; }

    std::int64_t AsInt64() const;
    std::int32_t AsInteger() const;  // raises when out of the 32-bit range
    double AsFloat() const;
    Currency AsCurrency() const;
    bool AsBoolean() const;
    std::string AsString() const;  // null gives ""
    // The text a string value holds, without a copy; nullptr for any other kind.
    const std::string* StringIf() const { return std::get_if<std::string>(&value_); }
    TDateTime AsDateTime() const;
    TBytes AsBytes() const;

    // Same kind and same value; two nulls are equal.
    friend bool operator==(const Variant&, const Variant&) = default;

private:
    std::variant<std::monostate, std::int64_t, double, Currency, bool, std::string, VarDate, TBytes> value_;
};

// Name of a kind for messages: "Null", "Integer", "Double", "Currency", ...
const char* VarTypeName(TVarType type);

}  // namespace orrisel::data
