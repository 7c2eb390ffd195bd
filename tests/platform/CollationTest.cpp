/*
 * Checks the Korean-locale collation of CP949 text in three modes: string sort, word sort (which
 * passes over hyphens and apostrophes but still breaks ties) and case-insensitive. Each pair is
 * checked in both orders, and the string and word sorts are checked to give one total order. The
 * tests also cover building locale ids, the locale-free Ansi* comparisons, and the AnsiSameText
 * shortcut. That shortcut must agree with AnsiCompareText on the given pairs and on every pair of
 * first bytes below 0x80.
 */
#include "platform/os/Collation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace orrisel::os {
namespace {

// Korean syllables ga, na, da and the Hanja "ga" (read like ga) in CP949.
const std::string Ga = "\xB0\xA1", Na = "\xB3\xAA", Da = "\xB4\xD9", HanjaGa = "\xCA\xA1";

using Compare = int (*)(Lcid, std::string_view, std::string_view);

TEST(Collation, OrdersPairs) {
    struct Case {
        const char* name;
        Compare compare;
        std::string a, b;
        // Must be exactly -1, 0 or 1, because the result is compared with == and negated for the
        // reversed call.
        int expected;
    } cases[] = {
        {"hangul", CompareStringSort, Ga, Na, -1},
        {"hangul", CompareStringSort, Da, Na, 1},
        {"latin before hangul", CompareStringSort, "z", Ga, -1},
        {"digits before letters", CompareStringSort, "9", "a", -1},
        {"punctuation before digits", CompareStringSort, "-", "0", -1},
        {"lower case first", CompareStringSort, "a", "A", -1},
        {"case is secondary to letters", CompareStringSort, "A", "b", -1},
        {"prefix first", CompareStringSort, "ab", "abc", -1},
        {"equal", CompareStringSort, Ga + "x", Ga + "x", 0},
        {"text ends at zero", CompareStringSort, std::string("ab\0x", 4), std::string("ab\0y", 4), 0},
        {"hanja beside its reading", CompareStringSort, HanjaGa, Na, -1},
        {"hanja after its hangul", CompareStringSort, Ga, HanjaGa, -1},
        {"full-width after half-width", CompareStringSort, "A", "\xA3\xC1", -1},
        {"string sort: hyphen counts", CompareStringSort, "co-op", "coop", -1},
        {"string sort: hyphen before letters", CompareStringSort, "co-op", "coa", -1},
        {"word sort: hyphen passed over", CompareWordSort, "co-op", "coa", 1},
        {"word sort: hyphen passed over", CompareWordSort, "co-op", "coq", -1},
        {"word sort: ties broken", CompareWordSort, "co-op", "coop", -1},
        {"word sort: apostrophe passed over", CompareWordSort, "it's", "itr", 1},
        {"ignore case: equal", CompareIgnoreCase, "Abc", "aBC", 0},
        {"ignore case: full-width equal", CompareIgnoreCase, "\xA3\xC1", "\xA3\xE1", 0},
        {"ignore case: greek equal", CompareIgnoreCase, "\xA5\xC1", "\xA5\xE1", 0},
        {"ignore case: still orders", CompareIgnoreCase, "ABC", "abd", -1},
        {"ignore case: width still counts", CompareIgnoreCase, "A", "\xA3\xC1", -1},
        {"ignore case: hangul", CompareIgnoreCase, Na, Ga, 1},
        {"invalid bytes still compare", CompareStringSort, "\x80", "\x81", -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.compare(LcidKorean, c.a, c.b), c.expected) << c.name << ": " << c.a << " vs " << c.b;
        // Swapping the arguments must flip the sign, so a one-sided ordering fails here.
        EXPECT_EQ(c.compare(LcidKorean, c.b, c.a), -c.expected) << c.name << " reversed";
    }
}

// Sorting a seeded jumble gives one order, whatever order the input had:
// the comparison is total and consistent (equal only for equal bytes).
TEST(Collation, OrderIsTotalAndDeterministic) {
    // The atoms mix case, punctuation, digits, a space, two-byte characters and a lone 0x80 byte,
    // so the words built from them meet every rule at once.
    const std::vector<std::string> atoms = {"a", "A", "-", "'", "1", " ", Ga, Na, HanjaGa, "\xA3\xC1", "\xA3\xE1",
                                            "\x81\x41", "b", "\x80"};
    // A fixed seed makes the words, and so any failure, reproducible.
    std::mt19937 rng(1042);
    std::vector<std::string> words;
    for (int i = 0; i < 300; ++i) {
        std::string w;
        // Each word is 1 to 4 atoms long.
        for (int n = static_cast<int>(rng() % 4) + 1; n > 0; --n) w += atoms[rng() % atoms.size()];
        words.push_back(w);
    }
    // CompareIgnoreCase is left out because it returns 0 for different bytes such as "Abc" and
    // "aBC", which the adjacency check below would reject.
    for (Compare compare : {CompareStringSort, CompareWordSort}) {
        auto less = [&](const std::string& x, const std::string& y) { return compare(LcidKorean, x, y) < 0; };
        std::vector<std::string> first = words, second = words;
        std::sort(first.begin(), first.end(), less);
        // The shuffle draws from the same generator, so the second copy starts from a different
        // order than the first.
        std::shuffle(second.begin(), second.end(), rng);
        std::sort(second.begin(), second.end(), less);
        // std::sort is not stable, but since only identical strings compare equal (checked next),
        // any valid sort of the same multiset gives the same sequence.
        EXPECT_EQ(first, second);
        for (std::size_t i = 0; i + 1 < first.size(); ++i)
            EXPECT_EQ(compare(LcidKorean, first[i], first[i + 1]) == 0, first[i] == first[i + 1]);
    }
}

TEST(Collation, LocalesAndSortIds) {
    // The sort id is placed above the 16-bit language: 1042 is 0x412, and adding 1 << 16 gives
    // 0x10412.
    EXPECT_EQ(MakeLocaleId(1042, 1), 0x10412u);
    EXPECT_TRUE(IsValidLocale(LcidKorean));
    EXPECT_TRUE(IsValidLocale(LcidUsEnglish));
    EXPECT_FALSE(IsValidLocale(0x7FFF));
    // The sort id does not change the order; an unknown language uses the root order.
    EXPECT_EQ(CompareStringSort(MakeLocaleId(1042, 1), Ga, Na), -1);
    // 0x7FFF was just refused as a locale, yet it still compares, placing "a" before "B" as the
    // root order does.
    EXPECT_EQ(CompareStringSort(0x7FFF, "a", "B"), -1);
}

TEST(Collation, UserLocaleComparisons) {
    // These take no locale argument; the leading space is compared like any other character.
    EXPECT_EQ(AnsiCompareText(" Name", " NAME"), 0);
    // Lower case sorts before upper case here, as in the Korean string-sort cases.
    EXPECT_EQ(AnsiCompareStr("secret", "Secret"), -1);
    EXPECT_EQ(AnsiCompareStr(Ga, Ga), 0);
    EXPECT_EQ(AnsiCompareText(Na, Ga), 1);
}

// The quick equality answers as the full comparison does, on both sides of
// its upper-case shortcut.
TEST(Collation, SameTextAgreesWithTheComparison) {
    struct Case {
        const char* name;
        std::string a, b;
        bool same;
    } cases[] = {
        {"identical", "Income", "Income", true},
        {"ascii case", "InSummary", "insummary", true},
        {"unlike names", "InSummary", "OutSummary", false},
        {"prefix", "Date", "Dates", false},
        {"ascii of one length", "Date", "Data", false},
        {"only letters have a case", "a[", "A{", false},
        {"ascii against double bytes", "AB", "\xA3\xC1", false},
        {"empty", "", "", true},
        {"empty against text", "", "a", false},
        {"full-width case", "\xA3\xC1", "\xA3\xE1", true},
        {"greek case", "\xA5\xC1", "\xA5\xE1", true},
        {"width counts", "A", "\xA3\xC1", false},
        {"hangul", Ga + "x", Ga + "X", true},
        {"unlike hangul", Ga, Na, false},
        {"hanja beside its reading", Ga, HanjaGa, false},
        {"text ends at zero", std::string("ab\0x", 4), std::string("AB\0y", 4), true},
        {"invalid bytes", "\x80", "\x81", false},
        {"first letters differ", "Bigo", "CDate", false},
        {"first letters differ in case only", "bigo", "BIGO", true},
        {"zero first on both", std::string("\0B", 2), std::string("\0C", 2), true},
        {"zero first on one", std::string("\0B", 2), "", true},
        {"ascii first against double bytes", "A", "\xA3\xC1", false},
    };
    // Symmetry and agreement with the full comparison are both required. With "zero first on one",
    // both texts end at their first zero byte, so "\0B" and "" count as the same empty text.
    for (const Case& c : cases) {
        EXPECT_EQ(AnsiSameText(c.a, c.b), c.same) << c.name;
        EXPECT_EQ(AnsiSameText(c.b, c.a), c.same) << c.name << " reversed";
        EXPECT_EQ(AnsiCompareText(c.a, c.b) == 0, c.same) << c.name << ": the comparison disagrees";
    }
}

// Every pair of first bytes below 0x80 (the quick answer's ground), before
// an empty, an ASCII and a double-byte rest: the quick answer must be the
// full comparison's, so a first byte taken as a letter of its own when it is
// not, or compared without its case, fails here.
TEST(Collation, SameTextOnEveryPairOfFirstBytesAgreesWithTheComparison) {
    // Each first byte is followed by nothing, by ASCII and by a two-byte character, so the
    // shortcut is tried against each kind of rest.
    const std::string rests[] = {"", "x", Ga};
    for (const std::string& rest : rests) {
        // This makes 128 × 128 × 3 = 49152 checks; ASSERT stops at the first mismatch instead of
        // reporting thousands.
        for (int x = 0; x < 0x80; ++x) {
            for (int y = 0; y < 0x80; ++y) {
                const std::string a = std::string(1, static_cast<char>(x)) + rest;
                const std::string b = std::string(1, static_cast<char>(y)) + rest;
                // Printing the rest's size (0, 1 or 2) identifies which rest failed without
                // printing the raw bytes.
                ASSERT_EQ(AnsiSameText(a, b), AnsiCompareText(a, b) == 0) << x << " " << y << " rest " << rest.size();
            }
        }
    }
}

}  // namespace
}  // namespace orrisel::os
