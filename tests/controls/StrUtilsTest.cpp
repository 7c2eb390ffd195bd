/*
 * Table-driven tests of the integer min/max helpers, the string helpers (replace, trim, repeat,
 * word extraction, character checks and file-name checks) and case-insensitive file lookup in a
 * temporary folder. Only spaces count as blanks. Word positions are 1-based, and a position of 0
 * means no such word.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "controls/FileUtil.h"
#include "controls/MaxMin.h"
#include "controls/StrUtils.h"

namespace orrisel::controls {
namespace {

TEST(MaxMin, SignedComparison) {
    EXPECT_EQ(MaxInteger(-1, 1), 1);
    // The smallest int is written as -2147483647 - 1 because 2147483648 does not fit in an int
    // literal.
    EXPECT_EQ(MinInteger(-2147483647 - 1, 0), -2147483647 - 1);
    EXPECT_EQ(MaxInteger(5, 5), 5);
}

// Inserted text is never searched again: "aaa" with a -> aa gives six a's, and removing "ab" from
// "aabb" leaves the newly joined "ab". An empty search string returns the input unchanged.
TEST(StrUtils, ReplaceAllTextNeverSearchesWhatItBroughtIn) {
    const std::tuple<std::string, std::string, std::string, std::string> cases[] = {
        {"aaa", "a", "aa", "aaaaaa"}, {"aabb", "ab", "", "ab"}, {"abc", "", "x", "abc"},
        {"1,234,567", ",", "", "1234567"}, {"", "a", "b", ""}, {"xyz", "q", "r", "xyz"},
        {"abab", "ab", "ba", "baba"},
    };
    for (const auto& [s, from, to, expected] : cases) EXPECT_EQ(ReplaceAllText(s, from, to), expected) << s;
}

TEST(StrUtils, BlankTrimmingAndRepeats) {
    EXPECT_EQ(DeleteChars("1,234,567", ','), "1234567");
    EXPECT_EQ(DeleteLeadingSpaces("  a b "), "a b ");
    EXPECT_EQ(DeleteTrailingSpaces("  a b "), "  a b");
    EXPECT_EQ(TrimOuterSpaces("\t x \t"), "\t x \t");  // tabs are not blanks
    EXPECT_EQ(TrimOuterSpaces("    "), "");
    EXPECT_EQ(TrimOuterSpaces(" x "), "x");
    EXPECT_EQ(RepeatChar('-', 3), "---");
    EXPECT_EQ(RepeatChar('-', 0), "");
    // A negative count gives an empty string, the same as 0.
    EXPECT_EQ(RepeatChar('-', -4), "");
}

// In " 12, 80 ,x", words start at 2, 6 and 10, and runs of blanks and commas count as a single
// break. A word number outside 1..3 gives position 0 and an empty word.
TEST(StrUtils, WordsSkipRunsOfDelimiters) {
    const TCharSet delims = CharSet(" ,");
    const std::string text = " 12, 80 ,x";
    const std::tuple<int, int, std::string> cases[] = {
        {1, 2, "12"}, {2, 6, "80"}, {3, 10, "x"}, {4, 0, ""}, {0, 0, ""}, {-1, 0, ""},
    };
    for (const auto& [n, position, word] : cases) {
        EXPECT_EQ(NthWordPosition(n, text, delims), position) << n;
        EXPECT_EQ(ExtractNthWord(n, text, delims), word) << n;
    }
    EXPECT_EQ(ExtractNthWord(1, "", delims), "");
    EXPECT_EQ(ExtractNthWord(1, " ,, ", delims), "");
    // Korean words: bytes of double-byte characters are never delimiters here.
    EXPECT_EQ(ExtractNthWord(2, "1,\xBD\xCA\xC0\xCF\xC1\xB6", CharSet(",")), "\xBD\xCA\xC0\xCF\xC1\xB6");
}

// The characters |, <, [ and " make a name invalid, and so does an empty name. Wildcards, drive
// colons, backslashes and spaces are accepted.
TEST(StrUtils, AnyCharAndValidFileNames) {
    EXPECT_TRUE(HasAnyChar("abc", "xc"));
    EXPECT_FALSE(HasAnyChar("abc", ""));
    EXPECT_FALSE(HasAnyChar("", "a"));
    const std::pair<std::string, bool> names[] = {
        {"", false}, {"a|b", false}, {"x<y", false}, {"[1]", false}, {"a\"b", false},
        {"C:\\Data\\MainDb.Dat", true}, {"*.dat", true}, {"file?.txt", true}, {"my file", true},
    };
    for (const auto& [name, valid] : names) EXPECT_EQ(IsValidFileName(name), valid) << name;
}

// Both lookups return the spelling on disk and match wildcards. A backslash separator is accepted,
// and a path ending in a slash, a missing name or a pattern that matches nothing returns an empty
// string.
TEST(FileUtil, NamesAndFoldersFoundWithoutRegardToCase) {
    namespace fs = std::filesystem;
    std::string pattern = (fs::temp_directory_path() / "orrisel-files-XXXXXX").string();
    std::string dir = mkdtemp(pattern.data());
    std::ofstream(dir + "/MainDb.Dat") << "x";
    fs::create_directory(dir + "/Data");
    const std::pair<std::string, std::string> cases[] = {
        {dir + "/maindb.dat", "MainDb.Dat"}, {dir + "/MAIN*.D?T", "MainDb.Dat"}, {dir + "/*.idx", ""},
        {dir + "/nothing", ""},              {dir + "\\DATA", "Data"},           {dir + "/", ""},
    };
    for (const auto& [name, expected] : cases) {
        EXPECT_EQ(GetLongFileName(name), expected) << name;
        EXPECT_EQ(GetShortFileName(name), expected) << name;
    }
    EXPECT_TRUE(DirExists(dir + "/data"));
    EXPECT_FALSE(DirExists(dir + "/MainDb.Dat"));
    EXPECT_FALSE(DirExists(dir + "/missing"));
    fs::remove_all(dir);
}

}  // namespace
}  // namespace orrisel::controls
