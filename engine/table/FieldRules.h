#pragma once
// The required, minimum and maximum rules of a field, checked against a
// value before a record is written.
#include <cstdint>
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
    // Raises as CheckFieldRules.
    void Check(const std::uint8_t* value, bool isNull, const TFieldRuleTable& table) const;

private:
    int Compare(const std::uint8_t* value, const std::optional<double>& read, std::string_view text,
                const TFieldRuleTable& table) const;

    const EngineFieldDescriptor* field_;
    std::optional<double> minimum_;
    std::optional<double> maximum_;
};

}  // namespace orrisel::engine
