/*
 * Turns a text into a date-time or a range-checked integer, picked by a field type code. Date-time
 * texts are matched against the keywords without regard to letter case before any parsing is
 * tried. Integer texts are read as 32-bit values and then bounded by the type.
 */
#include "engine/table/FieldValueText.h"

#include <limits>

#include "engine/base/ValueConvert.h"
#include "platform/os/Clock.h"
#include "platform/os/ConvertError.h"
#include "platform/os/Cp949Map.h"
#include "platform/os/DateText.h"
#include "platform/os/NumberText.h"

namespace orrisel::engine {

namespace {

bool KeywordIs(std::string_view text, std::string_view keyword) {
    return os::AsciiUpperCase(text) == keyword;
}

}  // namespace

TDateTime ReadDateTimeText(std::string_view text, std::uint8_t type) {
    const bool timestamp = type == fieldtype::Timestamp;
    // Date and Time fields each accept only their own keyword, while a timestamp accepts "DATE",
    // "TIME" and "NOW".
    if ((type == fieldtype::Date || timestamp) && KeywordIs(text, "DATE")) return os::Date();
    if ((type == fieldtype::Time || timestamp) && KeywordIs(text, "TIME")) return os::Time();
    if (timestamp && KeywordIs(text, "NOW")) return os::Now();
    if (type == fieldtype::Date) return os::StrToDate(text);
    if (type == fieldtype::Time) return os::StrToTime(text);
    TDateTime value = 0;
    // The full date-time form is tried first, then a date alone, then a time alone; the first one
    // that reads gives the value.
    if (os::TryStrToDateTime(text, value) || os::TryStrToDate(text, value) || os::TryStrToTime(text, value)) {
        return value;
    }
    throw os::EConvertError::NotValid(text, "date and time");
}

std::int32_t ReadIntegerText(std::string_view text, std::uint8_t type) {
    const std::int32_t value = os::StrToInt(text);
    std::int32_t low = std::numeric_limits<std::int32_t>::min();
    std::int32_t high = std::numeric_limits<std::int32_t>::max();
    // Example: "40000" for an Int16 reads as 40000, which is above 32767 and throws, while any
    // other type keeps the full 32-bit range.
    if (type == fieldtype::Int16) low = -32768, high = 32767;
    if (type == fieldtype::UInt16) low = 0, high = 65535;
    if (value < low || value > high) throw os::EConvertError::NotValid(text, "integer value");
    return value;
}

}  // namespace orrisel::engine
