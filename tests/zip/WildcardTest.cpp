/*
 * Tests IsMatch against a table of patterns and names. The table covers * and ?, case-insensitive
 * matching, backslash paths, bracketed classes with ranges in either order, negation by ! or ^,
 * malformed classes, and double-byte characters. A pattern that backtracks heavily must still end
 * in no match, and HasWildcards is checked for each wildcard character.
 */
#include "zip/Wildcard.h"

#include <gtest/gtest.h>

namespace orrisel::zip {
namespace {

TEST(WildcardTest, MatchTable) {
    struct Case {
        const char* pattern;
        const char* text;
        bool match;
    };
    // *.* needs a literal dot, so readme fails. An empty or unclosed class matches nothing, and ?
    // stands for exactly one character.
    const Case cases[] = {
        {"*", "anything", true},
        {"*.*", "readme", false},
        {"*.*", "readme.txt", true},
        {"*.dat", "DATA\\MAINDB.DAT", true},
        {"data\\*.idx", "Data\\MainDb.Idx", true},
        {"c:\\data\\*.dat", "Data\\MainDb.Dat", false},
        {"<a-c>x", "Bx", true},
        {"<c-a>x", "bx", true},
        {"<!a-c>x", "bx", false},
        {"<^a-c>x", "dx", true},
        {"<>x", "x", false},
        {"<a-", "a", false},
        {"<ab", "a", false},
        {"ab", "abc", false},
        {"abc*", "abc", true},
        {"a?c", "abc", true},
        {"a?c", "ac", false},
        {"*a*a*a*a*a*a*a*a*b", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", false},
        // A double-byte character is one character, and its trail byte 'A' is no letter.
        {"?.txt", "\xB0\xA1.txt", true},
        {"*a.txt", "\x81\x41.txt", false},
        {"*A.TXT", "\x81\x41.txt", false},
    };
    for (const Case& c : cases) EXPECT_EQ(IsMatch(c.pattern, c.text), c.match) << c.pattern << " / " << c.text;
}

TEST(WildcardTest, WildcardCharacters) {
    for (const char* w : {"a*", "a?", "<a>", "a|b"}) EXPECT_TRUE(HasWildcards(w)) << w;
    EXPECT_FALSE(HasWildcards("Data\\MainDb.Dat"));
}

}  // namespace
}  // namespace orrisel::zip
