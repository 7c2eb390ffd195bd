#pragma once
// Locale-aware comparison and case mapping of engine texts. Locale id 0
// means plain bytes with A-Z casing; the trail byte of a double-byte
// character is never case-mapped.
#include <cstdint>
#include <string>
#include <string_view>

namespace orrisel::engine {

std::uint32_t MakeLocaleId(std::uint16_t languageId, std::uint16_t sortId);

// A-Z / a-z mapping that skips the byte after a lead byte 0x81-0xFE.
std::string PlainUpperCase(std::string_view text);
std::string PlainLowerCase(std::string_view text);

}  // namespace orrisel::engine
