#pragma once
// The required, minimum and maximum rules of a field, checked against a
// value before a record is written.
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "engine/format/EngineFieldDescriptor.h"

namespace orrisel::engine {

// The table a value belongs to: errors name its file; strings compare in
// its locale.
struct TFieldRuleTable {
    std::string_view fileName;  // the table's, which outlives every check
    std::uint16_t localeId = 0;
    std::uint16_t sortId = 0;
};

// -1, 0 or 1 for the value (stored form; a null value is its zero bytes)
// against the limit text, read in the field's type with the run-time format
// settings in force; 0 for booleans, BLOBs, bytes and other types without
// an order. Strings compare whole, case-sensitive, in the table's locale.
// A limit text that does not read raises os::EConvertError.
int CompareWithLimit(const EngineFieldDescriptor& field, const std::uint8_t* value, std::string_view limit,
                     const TFieldRuleTable& table);

// Raises the first rule the value breaks, naming the file and the field:
// 9732 required and null, 9730 below the minimum, 9731 above the maximum.
// A null value takes part in the limits as zero. A stored value unsound for
// its type is 8962 (CheckFieldValue).
void CheckFieldRules(const EngineFieldDescriptor& field, const std::uint8_t* value, bool isNull,
                     const TFieldRuleTable& table);

// One field's rules for checking many records: its number limits (integer,
// currency, BCD) are read once, in the format settings in force when it is
// made, so a check reads no limit text. Date and time limits (which may name
// today) and a limit that does not read stay texts, read at every check as
// CheckFieldRules reads them; ReadsText says so. Holds on to `field`.
class TFieldRuleCheck {
public:
    explicit TFieldRuleCheck(const EngineFieldDescriptor& field);
    const EngineFieldDescriptor& Field() const { return *field_; }
    bool ReadsText() const;
    // Raises as CheckFieldRules. A check runs for every rule of every row
    // written: what the rules decide on the stored bytes alone (required,
    // and the read limits of an integer or currency, whose every stored
    // value is sound) is decided here, the rest out of line.
    void Check(const std::uint8_t* value, bool isNull, const TFieldRuleTable& table) const {
        if (isNull && required_) RaiseRequired(table);
        if (!limited_) return;
        if (number_ == TNumber::None) return CheckLimits(value, isNull, table);
        // A null value takes part as zero, which its zero bytes read as.
        const double number = isNull ? 0.0 : LoadNumber(value);
        if (minimum_ && number < *minimum_) RaiseBeyond(false, table);
        if (maximum_ && *maximum_ < number) RaiseBeyond(true, table);
    }

private:
    // The stored forms whose limits are decided in line: None for the rest.
    enum class TNumber : std::uint8_t { None, Int16, UInt16, Int32, Float };

    int Compare(const std::uint8_t* value, const std::optional<double>& read, std::string_view text,
                const TFieldRuleTable& table) const;
    void CheckLimits(const std::uint8_t* value, bool isNull, const TFieldRuleTable& table) const;
    [[noreturn]] void RaiseRequired(const TFieldRuleTable& table) const;
    [[noreturn]] void RaiseBeyond(bool above, const TFieldRuleTable& table) const;
    // The stored value as CompareWithLimit reads it.
    double LoadNumber(const std::uint8_t* value) const {
        switch (number_) {
        case TNumber::Int16: return Load<std::int16_t>(value);
        case TNumber::UInt16: return Load<std::uint16_t>(value);
        case TNumber::Int32: return Load<std::int32_t>(value);
        default: return Load<double>(value);
        }
    }
    template <typename T>
    static T Load(const std::uint8_t* value) {
        T v;
        std::memcpy(&v, value, sizeof v);
        return v;
    }

    const EngineFieldDescriptor* field_;
    std::optional<double> minimum_;
    std::optional<double> maximum_;
    bool required_ = false;
    bool limited_ = false;        // a minimum or a maximum
    TNumber number_ = TNumber::None;  // an integer or currency whose every limit was read
};

}  // namespace orrisel::engine
