#include <gtest/gtest.h>

#include "engine/expr/ExprText.h"

namespace orrisel::engine {
namespace {

struct TLikeCase {
    const char* value;
    const char* pattern;
    bool matches;
};

// Patterns that make a "%" take back what it first let go, CP949 double-byte
// characters (whose trail byte may look like a letter), and the ends.
TEST(ExprTextTest, LikeMatchesByCharacter) {
    const TLikeCase cases[] = {
        {"aXbXb", "%b", true},
        {"aXbXc", "%b", false},
        {"abcabd", "%ab_", true},
        {"mississippi", "%s%is%p%", true},
        {"mississippi", "m%ss%ppi_", false},
        {"aab", "%ab", true},
        {"ab", "a%%", true},
        {"a", "a%%", false},
        {"", "%", true},
        {"", "", true},
        {"", "_", false},
        {"abc", "", false},
        {"\xB1\xB3\xC8\xB8", "%\xC8\xB8", true},
        {"\xB1\xB3\xC8\xB8", "_\xC8\xB8", true},
        {"\xB1\xB3\xC8\xB8", "__", true},
        {"\xB1\xB3\xC8\xB8", "___", false},
        {"\xB1\x41", "%A", false},
        {"\xB1\x41", "_", true},
        {"x\xB1\x41y", "%\xB1\x41_", true},
    };
    for (const TLikeCase& c : cases)
        EXPECT_EQ(MatchLikeByCharacter(c.value, c.pattern), c.matches) << c.value << " LIKE " << c.pattern;
}

// Which patterns take the byte search: "%text%" with no other wildcard,
// read by character (a lead byte before "%" or "_" takes it as its trail).
TEST(ExprTextTest, ContainedTextOnlyForPercentTextPercent) {
    const struct {
        const char* pattern;
        const char* text;
    } cases[] = {
        {"%abc%", "abc"},
        {"%\xB0\xA8\xBB\xE7%", "\xB0\xA8\xBB\xE7"},
        {"%\xB1_%", "\xB1_"},      // "_" here is the trail byte of one character
        {"%\xA1%", ""},             // the last "%" is a trail byte: no closing wildcard
        {"%a_c%", ""},
        {"%a%c%", ""},
        {"%%", ""},
        {"%", ""},
        {"abc%", ""},
        {"%abc", ""},
        {"%abc%%", ""},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(ContainedLikeText(c.pattern), c.text) << c.pattern;
}

// The byte search agrees with the general matcher, above all where the
// pattern's bytes occur across two characters of the value.
TEST(ExprTextTest, ContainedTextSearchAgreesWithGeneralMatcher) {
    const TLikeCase cases[] = {
        {"abc", "%b%", true},
        {"abc", "%abc%", true},
        {"abc", "%abcd%", false},
        {"", "%a%", false},
        {"xxabxab", "%xab%", true},
        // 0xB0A1 0xB0A1: the bytes A1 B0 stand across the two characters.
        {"\xB0\xA1\xB0\xA1", "%\xA1\xB0%", false},
        // ... and once more on a character start later on.
        {"\xB0\xA1\xB0\xA1\xA1\xB0", "%\xA1\xB0%", true},
        {"a\xB0\xA1\xB0\xA1z", "%\xA1\xB0%", false},
        // "A" as a trail byte is no match, as a character of its own it is.
        {"\xB1\x41", "%A%", false},
        {"\xB1\x41\x41", "%A%", true},
        // At the value's very end: on a character start, then from a trail byte.
        {"\xB0\xA1\x41\x42", "%AB%", true},
        {"\xB0\x41\x42", "%AB%", false},
        {"\xB0\xA8\xBB\xE7\xC7\xE5\xB1\xDD", "%\xB0\xA8\xBB\xE7%", true},
        {"\xC1\xD6\xC1\xA4\xB0\xA8\xBB\xE7", "%\xB0\xA8\xBB\xE7%", true},
        {"\xC1\xD6\xC1\xA4\xB0\xA8", "%\xB0\xA8\xBB\xE7%", false},
        // A double-byte character whose trail byte is "_".
        {"a\xB0_", "%\xB0_%", true},
        {"a\xB0\xA1", "%\xB0_%", false},
        // A lone lead byte at the value's end is a character of its own.
        {"a\xB0", "%a%", true},
        {"\xB0", "%\xB0\xA1%", false},
        // Forms the byte search leaves to the general matcher.
        {"ab\xB0", "%\xB0%", false},
        {"abc", "%a_c%", true},
        {"abc", "%a%c%", true},
    };
    for (const TLikeCase& c : cases) {
        EXPECT_EQ(MatchLike(c.value, c.pattern), c.matches) << c.value << " LIKE " << c.pattern;
        EXPECT_EQ(MatchLikeByCharacter(c.value, c.pattern), c.matches) << c.value << " LIKE " << c.pattern;
    }
}

}  // namespace
}  // namespace orrisel::engine
