/*
 * Maps case over single bytes only, stepping over the byte after each lead byte 0x81-0xFE. Also
 * packs a language id and a sort id into one 32-bit id.
 */
#include "engine/LocaleText.h"

namespace orrisel::engine {

namespace {

bool IsLeadByte(unsigned char c) {
    return c >= 0x81 && c <= 0xFE;
}

std::string MapCase(std::string_view text, char from, char to) {
    std::string result(text);
    for (std::size_t i = 0; i < result.size(); ++i) {
        auto c = static_cast<unsigned char>(result[i]);
        if (IsLeadByte(c)) {
            ++i;  // keep the trail byte as it is
        } else if (c >= static_cast<unsigned char>(from) && c <= static_cast<unsigned char>(from + 25)) {
            result[i] = static_cast<char>(c - from + to);
        }
    }
    return result;
}

}  // namespace

std::uint32_t MakeLocaleId(std::uint16_t languageId, std::uint16_t sortId) {
    // The sort id takes the high 16 bits: language 9 with sort 1 gives 0x00010009.
    return (std::uint32_t{sortId} << 16) | languageId;
}

std::string PlainUpperCase(std::string_view text) {
    return MapCase(text, 'a', 'A');
}

std::string PlainLowerCase(std::string_view text) {
    return MapCase(text, 'A', 'a');
}

}  // namespace orrisel::engine
