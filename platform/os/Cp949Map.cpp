#include "platform/os/Cp949Map.h"

#include "platform/os/Cp949.h"

#include <cstdint>

namespace orrisel::os {
namespace {

// Double-byte letters with a case partner in CP949: `count` consecutive lower
// case codes from `lower` pair with upper case codes from `upper`.
struct CaseRun {
    std::uint16_t lower;
    std::uint16_t upper;
    std::uint16_t count;
};
constexpr CaseRun CaseRuns[] = {
    {0xA3E1, 0xA3C1, 26},  // full-width Latin
    {0xA5A1, 0xA5B0, 10},  // Roman numerals
    {0xA5E1, 0xA5C1, 24},  // Greek
    {0xA9A1, 0xA8A1, 1},   // ae
    {0xA9A3, 0xA8A2, 1},   // eth
    {0xA9A4, 0xA8A4, 1},   // h with stroke
    {0xA9A6, 0xA8A6, 1},   // ij
    {0xA9A8, 0xA8A8, 4},   // l with middle dot, l with stroke, o with stroke, oe
    {0xA9AD, 0xA8AD, 3},   // thorn, t with stroke, eng
    {0xACD1, 0xACA1, 33},  // Cyrillic
};

std::uint16_t MapDoubleByte(std::uint16_t code, bool toUpper) {
    for (const CaseRun& run : CaseRuns) {
        std::uint16_t from = toUpper ? run.lower : run.upper;
        std::uint16_t to = toUpper ? run.upper : run.lower;
        if (code >= from && code < from + run.count) return static_cast<std::uint16_t>(to + (code - from));
    }
    return code;
}

// Walks the text character by character; `single` maps a single byte,
// `dual` a double-byte code and returns its replacement as text.
template <typename Single, typename Dual>
std::string MapChars(std::string_view text, Single single, Dual dual) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        auto b = static_cast<unsigned char>(text[i]);
        if (IsCp949LeadByte(b) && i + 1 < text.size()) {
            auto code = static_cast<std::uint16_t>(b << 8 | static_cast<unsigned char>(text[i + 1]));
            out += dual(code);
            i += 2;
        } else {
            out += single(static_cast<char>(b));
            ++i;
        }
    }
    return out;
}

std::string CodeText(std::uint16_t code) {
    return {static_cast<char>(code >> 8), static_cast<char>(code & 0xFF)};
}

char AsciiUpper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }
char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

}  // namespace

std::string AsciiUpperCase(std::string_view cp949) {
    return MapChars(cp949, AsciiUpper, CodeText);
}

std::string AsciiLowerCase(std::string_view cp949) {
    return MapChars(cp949, AsciiLower, CodeText);
}

std::string Cp949UpperCase(std::string_view cp949) {
    return MapChars(cp949, AsciiUpper, [](std::uint16_t c) { return CodeText(MapDoubleByte(c, true)); });
}

std::string Cp949LowerCase(std::string_view cp949) {
    return MapChars(cp949, AsciiLower, [](std::uint16_t c) { return CodeText(MapDoubleByte(c, false)); });
}

std::string Cp949HalfWidth(std::string_view cp949) {
    return MapChars(cp949, [](char c) { return c; }, [](std::uint16_t c) -> std::string {
        if (c == 0xA1A1) return " ";        // ideographic space
        if (c == 0xA2A6) return "~";        // full-width tilde
        if (c == 0xA1AC) return "\\";       // full-width backslash
        if (c == 0xA3DC) return "\\";       // full-width won sign: 0x5C is the won sign
        if (c >= 0xA3A1 && c <= 0xA3FD) return std::string(1, static_cast<char>(0x21 + (c - 0xA3A1)));
        return CodeText(c);
    });
}

}  // namespace orrisel::os
