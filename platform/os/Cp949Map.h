#pragma once
// Letter case and width of CP949 text. Double-byte characters are taken
// whole: a trail byte is never mapped as if it were an ASCII letter.
#include <string>
#include <string_view>

namespace orrisel::os {

// Plain A-Z / a-z mapping of single-byte characters only.
std::string AsciiUpperCase(std::string_view cp949);
std::string AsciiLowerCase(std::string_view cp949);

// Locale casing: ASCII letters plus the double-byte letters that have a case
// partner in CP949 (full-width Latin, Greek, Cyrillic, Roman numerals).
std::string Cp949UpperCase(std::string_view cp949);
std::string Cp949LowerCase(std::string_view cp949);

// Full-width forms become their ASCII twins (the ideographic space a blank,
// the full-width won sign byte 0x5C); everything else is kept.
std::string Cp949HalfWidth(std::string_view cp949);

}  // namespace orrisel::os
