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

}  // namespace
}  // namespace orrisel::engine
