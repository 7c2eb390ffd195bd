#include "platform/os/Cp949.h"
#include "platform/os/Cp949Map.h"

#include <gtest/gtest.h>
#include <unicode/uchar.h>

#include <map>

namespace orrisel::os {
namespace {

TEST(Cp949Map, CaseMappingLeavesTrailBytesAlone) {
    // 0x81 0x61 and 0x81 0x41 are two different syllables whose trail bytes
    // look like 'a' and 'A'.
    struct Case {
        std::string text, upper, lower, asciiUpper;
    } cases[] = {
        {"abcXYZ", "ABCXYZ", "abcxyz", "ABCXYZ"},
        {"\x81\x61z", "\x81\x61Z", "\x81\x61z", "\x81\x61Z"},
        {"\x81\x41q", "\x81\x41Q", "\x81\x41q", "\x81\x41Q"},
        {"\xA3\xE1\xA3\xC2", "\xA3\xC1\xA3\xC2", "\xA3\xE1\xA3\xE2", "\xA3\xE1\xA3\xC2"},  // full-width a, B
        {"\xA5\xE1", "\xA5\xC1", "\xA5\xE1", "\xA5\xE1"},  // Greek alpha
        {"\xAC\xD1", "\xAC\xA1", "\xAC\xD1", "\xAC\xD1"},  // Cyrillic a
        {"x\xC7", "X\xC7", "x\xC7", "X\xC7"},               // lone lead byte at the end
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Cp949UpperCase(c.text), c.upper);
        EXPECT_EQ(Cp949LowerCase(c.text), c.lower);
        EXPECT_EQ(AsciiUpperCase(c.text), c.asciiUpper);
        EXPECT_EQ(AsciiLowerCase(c.asciiUpper), AsciiLowerCase(c.text));
    }
}

TEST(Cp949Map, HalfWidthMapsFullWidthForms) {
    struct Case {
        std::string text, half;
    } cases[] = {
        {"\xA3\xC1\xA3\xE2\xA3\xB1", "Ab1"},  // full-width A b 1
        {"\xA1\xA1", " "},                      // ideographic space
        {"\xA3\xDC", "\\"},                     // full-width won sign
        {"\xA2\xA6", "~"},
        {"\xA1\xAC", "\\"},                     // full-width backslash
        {"\xC7\xD1x", "\xC7\xD1x"},             // Hangul stays
        {"\x81\x41", "\x81\x41"},
    };
    for (const Case& c : cases) EXPECT_EQ(Cp949HalfWidth(c.text), c.half);
}

// Every double-byte character: our tables agree with Unicode's simple case
// mapping wherever the partner exists in CP949 (the ohm sign maps down to
// omega in Unicode but is a symbol of its own in CP949, so it stays).
TEST(Cp949Map, TablesAgreeWithUnicode) {
    std::map<char16_t, std::string> cp949Of;
    for (unsigned lead = 0x81; lead <= 0xFE; ++lead) {
        for (unsigned trail = 0x41; trail <= 0xFE; ++trail) {
            const std::string ch{static_cast<char>(lead), static_cast<char>(trail)};
            std::u16string u = Cp949ToUtf16Lenient(ch);
            if (u.size() == 1) cp949Of[u[0]] = ch;
        }
    }
    for (const auto& [unit, ch] : cp949Of) {
        for (bool toUpper : {true, false}) {
            auto mapped = static_cast<char16_t>(toUpper ? u_toupper(unit) : u_tolower(unit));
            auto partner = cp949Of.find(mapped);
            std::string expected = partner != cp949Of.end() && unit != 0x2126 ? partner->second : ch;
            EXPECT_EQ(toUpper ? Cp949UpperCase(ch) : Cp949LowerCase(ch), expected) << std::hex << static_cast<unsigned>(unit);
        }
        std::string half = unit >= 0xFF01 && unit <= 0xFF5E ? std::string(1, static_cast<char>(unit - 0xFEE0))
                           : unit == 0x3000                  ? " "
                           : unit == 0xFFE6                  ? "\\"
                                                             : ch;
        EXPECT_EQ(Cp949HalfWidth(ch), half) << std::hex << static_cast<unsigned>(unit);
    }
}

}  // namespace
}  // namespace orrisel::os
