/*
 * Drives the locale text routines through tables of cases. LocaleCompareStr is checked for the
 * sign of its result, the length limit and case folding, under locale 0 and under 1042.
 * LocaleUpperCase and LocaleLowerCase are checked for mapping and output length. SameFileName is
 * checked in both argument orders and against the collating comparison of the blank-trimmed names.
 * Each row's inputs go into the failure message, so a failing row names itself.
 */
#include <gtest/gtest.h>

#include "engine/base/BaseRoutines.h"
#include "engine/base/LocaleText.h"
#include "platform/os/Collation.h"

namespace orrisel::engine {
namespace {

TEST(LocaleTextTest, PlainComparison) {
    struct Case {
        const char* a;
        const char* b;
        std::size_t length;
        bool ignoreCase;
        int expected;
    };
    // Results are only -1, 0 or 1. A length of 0 compares the whole strings, and a positive length
    // compares only that many leading bytes, so "abX" and "abY" with length 2 compare equal.
    const Case cases[] = {
        {"ab", "abc", 0, false, -1}, {"abc", "ab", 0, false, 1},  {"abc", "abc", 0, false, 0},
        {"abc", "ABC", 0, false, 1}, {"abc", "ABC", 0, true, 0},  {"abX", "abY", 2, false, 0},
        {"b", "a", 1, false, 1},     {"", "", 0, false, 0},
        // Trail byte 0x61 ('a') of a double-byte character is not upper-cased.
        {"\x81\x61", "\x81\x41", 0, true, 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(LocaleCompareStr(0, 0, c.a, c.b, c.length, c.ignoreCase), c.expected) << c.a << " / " << c.b;
    }
}

// The arrays are writable on purpose: if a case-insensitive compare folded the text in place, the
// STREQ checks below would catch it.
TEST(LocaleTextTest, IgnoringCaseLeavesTheCallersBuffers) {
    char a[] = "abc", b[] = "ABD";
    EXPECT_EQ(LocaleCompareStr(0, 0, a, b, 0, true), -1);
    EXPECT_STREQ(a, "abc");
    EXPECT_STREQ(b, "ABD");
}

TEST(LocaleTextTest, KoreanLocale) {
    // 가 (B0A1) before 나 (B3AA); case folded only when asked.
    EXPECT_EQ(LocaleCompareStr(1042, 0, "\xB0\xA1", "\xB3\xAA", 0, false), -1);
    EXPECT_EQ(LocaleCompareStr(1042, 0, "abc", "ABC", 0, true), 0);
    // Without folding, lower case must differ from upper case. Only inequality is asserted, not
    // the sign.
    EXPECT_NE(LocaleCompareStr(1042, 0, "abc", "ABC", 0, false), 0);
    EXPECT_EQ(LocaleCompareStr(1042, 0, "abX", "abY", 2, false), 0);
}

TEST(LocaleTextTest, CaseMapping) {
    EXPECT_EQ(LocaleUpperCase(0, 0, "ab\x81\x61z"), "AB\x81\x61Z");
    EXPECT_EQ(LocaleLowerCase(0, 0, "AB\x81\x41Z"), "ab\x81\x41z");
    EXPECT_EQ(LocaleUpperCase(1042, 0, "abc"), "ABC");
    // A 300-byte input comes back as 250 upper-case bytes, so the output under 1042 is capped at
    // 250 bytes.
    EXPECT_EQ(LocaleUpperCase(1042, 0, std::string(300, 'a')), std::string(250, 'A'));
    // 0x10412 is the second argument shifted left 16 bits (0x10000) joined with 1042, which is
    // 0x412.
    EXPECT_EQ(MakeLocaleId(1042, 1), 0x10412u);
}

TEST(LocaleTextTest, SameFileName) {
    struct Case {
        const char* a;
        const char* b;
        bool same;
    };
    const Case cases[] = {
        {" /d/MainDb.Dat ", "/d/MAINDB.DAT", true},
        {"/d/a.dat", "/d/b.dat", false},
        {"/d/a.dat", "/d/a.dat2", false},
        {"/d/a-b.dat", "/d/ab.dat", false},  // a word order passes over the hyphen
        {"/d/a_b.DAT", "/D/A_B.dat", true},
        {"/d/\xC7\xD1.dat", "/D/\xC7\xD1.DAT", true},
        {"/d/\xC7\xD1.dat", "/d/\xB1\xDB.dat", false},
        {"/d/\xA3\xC1.dat", "/d/\xA3\xE1.dat", true},  // full-width A and a
        {"/d/\xA3\xC1.dat", "/d/A.dat", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SameFileName(c.a, c.b), c.same) << c.a << " / " << c.b;
        // Both orders are run, so the answer must not depend on which name comes first.
        EXPECT_EQ(SameFileName(c.b, c.a), c.same) << c.b << " / " << c.a;
        // Always the answer of the collating comparison.
        EXPECT_EQ(os::AnsiCompareText(TrimChar(c.a, ' '), TrimChar(c.b, ' ')) == 0, c.same) << c.a << " / " << c.b;
    }
}

}  // namespace
}  // namespace orrisel::engine
