#pragma once
// Default, minimum and maximum value texts read in the type of their field,
// with the run-time format settings in force.
#include <cstdint>
#include <string_view>

#include "platform/os/Money.h"

namespace orrisel::engine {

// A date (2), time (10) or timestamp (11) text as a date-time. "DATE",
// "TIME" and, for timestamps, "NOW" (any letter case) mean today, the
// current time and now; a timestamp text may also be a date or a time
// alone. os::EConvertError when the text does not read.
TDateTime ReadDateTimeText(std::string_view text, std::uint8_t type);

// An integer text that the type (5, 6 or 12) holds; os::EConvertError when
// it does not read or does not fit.
std::int32_t ReadIntegerText(std::string_view text, std::uint8_t type);

}  // namespace orrisel::engine
