/*
 * Unit tests of the engine's base routines: text padding and trimming, file-name pieces, name
 * characters, byte comparison, LIKE matching, key byte edits, bitmaps and pointer sorting. The
 * faster routines are checked against plain reference loops over exhaustive or random inputs:
 * ReferenceLike for LIKE, byte-by-byte counts for key prefixes and zeros, and bit-by-bit walks for
 * bitmap searches. Each random generator has a fixed seed, so every failing input comes back on
 * the next run.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "engine/base/BaseRoutines.h"

namespace orrisel::engine {
namespace {

TEST(BaseRoutinesTest, TextRoutines) {
    EXPECT_EQ(PadLeft("7", 3, '0'), "007");
    // PadLeft never shortens a text already longer than the width.
    EXPECT_EQ(PadLeft("1234", 3, '0'), "1234");
    EXPECT_EQ(PadRight("ab", 4, '.'), "ab..");
    EXPECT_EQ(Replicate("ab", 3), "ababab");
    EXPECT_EQ(LeftChars("abcdef", 2), "ab");
    EXPECT_EQ(RightChars("abcdef", 2), "ef");
    EXPECT_EQ(RightChars("ab", 5), "ab");
    // Positions count from 1 and 0 means absent: the last "ab" in "abcab" starts at index 3, which
    // is position 4.
    EXPECT_EQ(LastPos("ab", "abcab"), 4u);
    EXPECT_EQ(LastPos("x", "abc"), 0u);
    EXPECT_EQ(TrimChar("  a b  ", ' '), "a b");
    EXPECT_EQ(TrimCharLeft("xxaxx", 'x'), "axx");
    EXPECT_EQ(TrimCharRight("xxaxx", 'x'), "xxa");
    EXPECT_EQ(TrimChar("    ", ' '), "");
    // TrimmedChar must give what TrimChar gives, for empty and all-space texts too.
    for (const char* text : {"  a b  ", "a", " a", "a ", "", "    "})
        EXPECT_EQ(TrimmedChar(text, ' '), TrimChar(text, ' ')) << '"' << text << '"';
    EXPECT_EQ(CountChar('a', "banana"), 3u);
    EXPECT_EQ(StripLineBreaks("a\r\nb\nc"), "abc");
    char text[] = "abc   ";
    StrTrimTrailingSpaces(text);
    EXPECT_STREQ(text, "abc");
}

TEST(BaseRoutinesTest, FileNamePieces) {
    struct Case {
        const char* path;
        const char* stripped;
        const char* base;
    };
    // Dots inside folder names are not taken as an extension, and only the last dot of a name is
    // removed, so "a.b.c" keeps "a.b".
    const Case cases[] = {
        {"C:\\Ledger\\Data\\MainDb.Dat", "C:\\Ledger\\Data\\MainDb", "MainDb"},
        {"/home/u/v1.2/Data/MainDb.Dat", "/home/u/v1.2/Data/MainDb", "MainDb"},
        {"/home/u/v1.2/MainDb", "/home/u/v1.2/MainDb", "MainDb"},
        {"C:\\dir.x\\Name", "C:\\dir.x\\Name", "Name"},
        {"a.b.c", "a.b", "a.b"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(StripFileExtension(c.path), c.stripped) << c.path;
        EXPECT_EQ(ExtractBaseName(c.path), c.base) << c.path;
    }
    EXPECT_EQ(AddTrailingBackslash("  /tmp/x "), "/tmp/x/");
    EXPECT_EQ(AddTrailingBackslash("C:\\x\\"), "C:\\x\\");
    // A text of spaces alone trims to empty and gets no separator.
    EXPECT_EQ(AddTrailingBackslash("   "), "");
    // The text trimmed as a copy would be, then a separator unless one ends it.
    for (const char* text : {"", " ", "/", " / ", "a", " a", "a ", "/tmp/x", "/tmp/x/", "C:\\x", " C:\\x\\ ",
                             "/a long folder name past any short string's room/"}) {
        std::string general = TrimChar(text, ' ');
        // The separator appended is always '/', even after a backslash path: " C:\\x" becomes
        // "C:\\x/".
        if (!general.empty() && general.back() != '/' && general.back() != '\\') general += '/';
        EXPECT_EQ(AddTrailingBackslash(text), general) << '"' << text << '"';
    }
    // An empty text, a drive with a colon and any text holding a separator all count as qualified;
    // only a bare name does not.
    EXPECT_TRUE(IsPathQualified(""));
    EXPECT_TRUE(IsPathQualified("C:x"));
    EXPECT_TRUE(IsPathQualified("Data\\x"));
    EXPECT_TRUE(IsPathQualified("/tmp/x"));
    EXPECT_FALSE(IsPathQualified("MainDb"));
}

TEST(BaseRoutinesTest, NameCharacters) {
    EXPECT_TRUE(IsNameLetter('a'));
    EXPECT_TRUE(IsNameLetter('Z'));
    // Bytes 0x81 to 0xFE count as letters, while 0x80, 0xFF, '_' and digits do not.
    EXPECT_TRUE(IsNameLetter('\x81'));
    EXPECT_TRUE(IsNameLetter('\xFE'));
    EXPECT_FALSE(IsNameLetter('\xFF'));
    EXPECT_FALSE(IsNameLetter('\x80'));
    EXPECT_FALSE(IsNameLetter('_'));
    EXPECT_FALSE(IsNameLetter('5'));
    EXPECT_TRUE(IsNameLetterOrDigit('5'));
    EXPECT_TRUE(IsDigitChar('0'));
    EXPECT_FALSE(IsDigitChar('a'));
}

TEST(BaseRoutinesTest, CompareBytesIsUnsignedAndCanBeReversed) {
    // The result is -1, 0 or 1, and the reverse flag flips its sign. A length of 0 compares equal,
    // and the bytes are unsigned, so 0x80 sorts above 0x7F.
    EXPECT_EQ(CompareBytes("AB", "AC", 2), -1);
    EXPECT_EQ(CompareBytes("AB", "AC", 2, true), 1);
    EXPECT_EQ(CompareBytes("AB", "AC", 1), 0);
    EXPECT_EQ(CompareBytes("A", "B", 0), 0);
    EXPECT_EQ(CompareBytes("\x80", "\x7F", 1), 1);
}

// The plain backtracking rules, as reference for the table-driven matcher.
bool ReferenceLike(std::string_view v, std::string_view p) {
    if (p == "%") return true;
    // An empty value matches only an empty pattern or a single %, so "" against "%%" is false, as
    // the table below expects.
    if (v.empty()) return p.empty();
    if (p.empty()) return false;
    // A % either matches nothing or takes one more byte of the value and stays in place.
    if (p[0] == '%') return ReferenceLike(v, p.substr(1)) || ReferenceLike(v.substr(1), p);
    // An _ takes any one byte; other bytes must be equal, case included, so "abc" does not match
    // "A%".
    if (p[0] == '_' || p[0] == v[0]) return ReferenceLike(v.substr(1), p.substr(1));
    return false;
}

TEST(BaseRoutinesTest, LikePatterns) {
    struct Case {
        const char* value;
        const char* pattern;
        bool match;
    };
    const Case cases[] = {
        {"abc", "a_c", true},    {"abc", "A%", false},   {"a", "a%", true},
        {"", "%", true},         {"", "%%", false},      {"", "", true},
        {"abc", "%c", true},     {"abc", "%b", false},   {"abc", "a%b%c", true},
        {"abc", "ab", false},    {"ab", "abc", false},   {"abc", "___", true},
        {"abc", "____", false},  {"xaay", "%a%a%", true}, {"\xB0\xA1", "_\xA1", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(MatchLikePattern(c.value, c.pattern), c.match) << c.value << " LIKE " << c.pattern;
    }
}

TEST(BaseRoutinesTest, LikeAgreesWithBacktrackingOnRandomTexts) {
    // The two-letter value alphabet and short patterns make matches and mismatches both common
    // across 3000 random pairs.
    std::mt19937 rng(20261212);
    auto text = [&](const char* alphabet, int maxLen) {
        std::string s(rng() % (maxLen + 1), ' ');
        for (char& c : s) c = alphabet[rng() % std::strlen(alphabet)];
        return s;
    };
    for (int i = 0; i < 3000; ++i) {
        std::string v = text("ab", 8), p = text("ab%_", 6);
        ASSERT_EQ(MatchLikePattern(v, p), ReferenceLike(v, p)) << v << " LIKE " << p;
    }
}

TEST(BaseRoutinesTest, LikeStaysFastOnManyPercents) {
    // Exponential with backtracking; a few million steps with the table.
    std::string value(3000, 'a');
    std::string pattern = std::string(40, '%') + "b";
    // The pattern becomes "a%" twenty times, then forty % signs, then "b". The value holds no b,
    // so it fails until a b is appended.
    for (int i = 0; i < 20; ++i) pattern.insert(0, "a%");
    EXPECT_FALSE(MatchLikePattern(value, pattern));
    EXPECT_TRUE(MatchLikePattern(value + "b", pattern));
}

using Bytes = std::vector<std::uint8_t>;

TEST(BaseRoutinesTest, KeyIncrementAndDecrement) {
    struct Case {
        Bytes in, up, down;
    };
    const Case cases[] = {
        {{0x00, 0xFF}, {0x01, 0x00}, {0x00, 0xFE}},
        {{0xFF, 0xFF}, {0xFF, 0xFF}, {0xFF, 0xFE}},
        {{0x00, 0x00}, {0x00, 0x01}, {0x00, 0x00}},
        {{0x01, 0x00}, {0x01, 0x01}, {0x00, 0xFF}},
    };
    for (const auto& c : cases) {
        Bytes up = c.in, down = c.in;
        IncrementKey(up.data(), up.size());
        DecrementKey(down.data(), down.size());
        EXPECT_EQ(up, c.up);
        EXPECT_EQ(down, c.down);
    }
}

TEST(BaseRoutinesTest, KeyByteRoutines) {
    Bytes key{1, 2, 3, 4, 5};
    // The fills take a half-open range of indexes: (2, 4) sets bytes 2 and 3, and (1, 3) clears
    // bytes 1 and 2. InvertBytes flips the first two bytes, 1 to 0xFE and 0 to 0xFF.
    FillKeyHigh(key.data(), 2, 4);
    EXPECT_EQ(key, (Bytes{1, 2, 0xFF, 0xFF, 5}));
    FillKeyLow(key.data(), 1, 3);
    EXPECT_EQ(key, (Bytes{1, 0, 0, 0xFF, 5}));
    InvertBytes(key.data(), 2);
    EXPECT_EQ(key, (Bytes{0xFE, 0xFF, 0, 0xFF, 5}));
    const Bytes a{1, 2, 3, 0, 0}, b{1, 2, 9, 0, 0};
    EXPECT_EQ(CountEqualPrefix(a.data(), b.data(), 5), 2u);
    // The count starts at a pointer to the last byte and goes backward: a ends 3, 0, 0, which
    // gives 2.
    EXPECT_EQ(CountTrailingZeroBytes(&a[4], 5), 2u);
    const Bytes zeros(3, 0);
    EXPECT_EQ(CountTrailingZeroBytes(&zeros[2], 3), 3u);
    ClearBytes(key.data(), 5);
    EXPECT_EQ(key, Bytes(5, 0));
}

// The counts taken several bytes a step agree with a byte at a time: every
// length up to a few steps, every place of the first difference (or of the
// last non-zero byte) and none, at every alignment of the bytes.
TEST(BaseRoutinesTest, KeyByteCountsAgreeWithByteByByte) {
    const auto equalPrefix = [](const std::uint8_t* a, const std::uint8_t* b, std::size_t length) {
        std::size_t i = 0;
        while (i < length && a[i] == b[i]) ++i;
        return i;
    };
    const auto trailingZeros = [](const std::uint8_t* last, std::size_t length) {
        std::size_t n = 0;
        while (n < length && *(last - n) == 0) ++n;
        return n;
    };
    constexpr std::size_t Longest = 40;
    for (std::size_t align = 0; align < 8; ++align) {
        for (std::size_t length = 0; length <= Longest; ++length) {
            // place == length: equal throughout, zero throughout
            for (std::size_t place = 0; place <= length; ++place) {
                for (const std::uint8_t mark : {std::uint8_t{0x01}, std::uint8_t{0x80}, std::uint8_t{0xFF}}) {
                    // The marks 0x01, 0x80 and 0xFF flip the low bit, the high bit and all bits.
                    // When place equals length, the bytes stay equal throughout.
                    Bytes a(align + Longest + 8, 0x5A), b(a);
                    if (place < length) b[align + place] ^= mark;
                    EXPECT_EQ(CountEqualPrefix(&a[align], &b[align], length),
                              equalPrefix(&a[align], &b[align], length))
                        << align << " " << length << " " << place;
                    // The bytes end at `last`; a mark at `place` from the end, nonzero bytes before the span.
                    Bytes z(align + Longest + 8, 0);
                    std::fill_n(z.begin(), align, std::uint8_t{7});
                    if (place < length) z[align + length - 1 - place] = mark;
                    // With length 0, last would point before the span, and before the buffer when
                    // align is 0, so the zero count is skipped.
                    if (length == 0) continue;
                    const std::uint8_t* last = &z[align + length - 1];
                    EXPECT_EQ(CountTrailingZeroBytes(last, length), trailingZeros(last, length))
                        << align << " " << length << " " << place;
                }
            }
        }
    }
}

// Searches over long sparse bitmaps, which pass over empty stretches whole,
// agree with testing every bit in turn, at every starting point and bound.
TEST(BaseRoutinesTest, BitmapSearchAgreesWithBitByBit) {
    // 301 bytes hold bits 1 to 2408. The set bits sit on byte edges (8 and 9), on word edges (64
    // and 65) and on the map's last bit.
    Bytes map(301, 0);
    for (std::uint32_t bit : {1u, 8u, 9u, 64u, 65u, 700u, 1601u, 2400u, 2408u}) BitmapSetBit(bit, map.data());
    const auto size = static_cast<std::uint32_t>(map.size() * 8);
    // Bounds are the whole map, one below the last set bit, and exactly on set bit 700.
    for (std::uint32_t highest : {size, 2407u, 700u}) {
        for (std::uint32_t from = 0; from <= size + 2; ++from) {
            std::uint32_t next = 0, prior = 0;
            // The expected next bit lies strictly after from and at most at the bound; the
            // expected prior bit lies strictly before from, and a from past the map starts at its
            // last bit.
            for (std::uint32_t b = from + 1; b <= std::min(highest, size) && next == 0; ++b)
                if (BitmapTestBit(b, map.data())) next = b;
            for (std::uint32_t b = std::min(from, size + 1); b-- > 1 && prior == 0;)
                if (BitmapTestBit(b, map.data())) prior = b;
            std::uint32_t n = from;
            EXPECT_EQ(BitmapFindNext(map.data(), map.size(), highest, n), next != 0) << from;
            // When nothing is found, n must be left as it was.
            EXPECT_EQ(n, next != 0 ? next : from) << from;
            n = from;
            EXPECT_EQ(BitmapFindPrior(map.data(), map.size(), n), prior != 0) << from;
            EXPECT_EQ(n, prior != 0 ? prior : from) << from;
        }
    }
}

// Every set bit's number read a word at a time is what searching bit after
// bit finds: maps of every length to ten words (a last word cut short,
// bytes past the map never read), full, empty, sparse and dense, with empty
// stretches ahead of their bits that the walk passes over whole, bounded
// before, inside and past their bits, and the numbers appended after those
// already held.
TEST(BaseRoutinesTest, SetBitNumbersAgreeWithTheSearch) {
    std::mt19937 random(7);
    for (std::size_t length = 0; length <= 80; ++length) {
        for (const unsigned density : {0u, 1u, 4u, 16u, 31u, 32u}) {
            for (const std::size_t blank : {std::size_t{0}, std::size_t{31}, std::size_t{32}, std::size_t{40}}) {
                // One byte more than the map holds: a read past its end shows as a number.
                Bytes map(length + 1, 0xFF);
                for (std::size_t i = 0; i < length; ++i) {
                    map[i] = 0;
                    // Each bit is set with chance density/32, so 0 gives an empty map and 32 a
                    // full one; the first `blank` bytes stay zero.
                    for (int bit = 0; bit < 8 && i >= blank; ++bit)
                        if (random() % 32 < density) map[i] |= static_cast<std::uint8_t>(1u << bit);
                }
                const auto size = static_cast<std::uint32_t>(length * 8);
                for (const std::uint32_t highest : {0u, 1u, size / 2 + 3, size > 0 ? size - 1 : 0, size, size + 9}) {
                    // Both lists start with 7, so numbers must be appended after what a list
                    // already holds.
                    std::vector<std::uint32_t> searched{7};
                    for (std::uint32_t n = 0; BitmapFindNext(map.data(), length, highest, n);) searched.push_back(n);
                    std::vector<std::uint32_t> numbers{7};
                    BitmapSetNumbers(map.data(), length, highest, numbers);
                    EXPECT_EQ(numbers, searched) << length << " bytes, " << blank << " blank, density " << density
                                                 << ", up to " << highest;
                }
            }
        }
    }
}

TEST(BaseRoutinesTest, BitmapCountsAndSearch) {
    Bytes map(4, 0);
    for (std::uint32_t bit : {1u, 5u, 9u, 32u}) BitmapSetBit(bit, map.data());
    // Bit n is bit (n - 1) % 8 of byte (n - 1) / 8: bits 1 and 5 give 0x11, bit 9 gives 0x01 in
    // byte 1, and bit 32 gives 0x80 in byte 3.
    EXPECT_EQ(map, (Bytes{0x11, 0x01, 0x00, 0x80}));
    struct Case {
        std::uint32_t n, highest, countUpTo;
    };
    // Each case counts the set bits at or below both n and the bound: n = 9 counts 1, 5 and 9; a
    // bound of 31 leaves out 32; n = 100 counts all four.
    const Case cases[] = {{9, 32, 3}, {8, 32, 2}, {32, 32, 4}, {32, 31, 3}, {0, 32, 0}, {100, 100, 4}};
    for (const auto& c : cases) {
        EXPECT_EQ(BitmapCountUpTo(c.n, map.data(), map.size(), c.highest), c.countUpTo) << c.n;
    }
    EXPECT_EQ(BitmapCount(map.data(), map.size(), 31), 3u);
    EXPECT_EQ(BitmapCount(map.data(), map.size(), 1000), 4u);

    // The search looks strictly after n and advances n to each bit it finds: 9, then 32, then
    // nothing.
    std::uint32_t n = 5;
    ASSERT_TRUE(BitmapFindNext(map.data(), map.size(), 32, n));
    EXPECT_EQ(n, 9u);
    ASSERT_TRUE(BitmapFindNext(map.data(), map.size(), 32, n));
    EXPECT_EQ(n, 32u);
    EXPECT_FALSE(BitmapFindNext(map.data(), map.size(), 32, n));
    // Under a bound of 31 nothing follows 9, so n stays 9 and the prior search from it finds 5.
    n = 9;
    EXPECT_FALSE(BitmapFindNext(map.data(), map.size(), 31, n));
    ASSERT_TRUE(BitmapFindPrior(map.data(), map.size(), n));
    EXPECT_EQ(n, 5u);
    n = 1;
    EXPECT_FALSE(BitmapFindPrior(map.data(), map.size(), n));
    n = 1000;  // beyond the map: starts from its last bit
    ASSERT_TRUE(BitmapFindPrior(map.data(), map.size(), n));
    EXPECT_EQ(n, 32u);

    BitmapClearBit(32, map.data());
    EXPECT_FALSE(BitmapTestBit(32, map.data()));
    EXPECT_TRUE(BitmapTestBit(9, map.data()));
}

TEST(BaseRoutinesTest, BitmapLogic) {
    const Bytes a{0b1100, 0xF0};
    Bytes d{0b1010, 0xFF};
    // The first map is combined into the second, which takes the result; BitmapNot writes the
    // inverse of a: ~0b1100 is 0xF3 and ~0xF0 is 0x0F.
    BitmapAnd(a.data(), d.data(), 2);
    EXPECT_EQ(d, (Bytes{0b1000, 0xF0}));
    BitmapOr(Bytes{0b0001, 0x0F}.data(), d.data(), 2);
    EXPECT_EQ(d, (Bytes{0b1001, 0xFF}));
    BitmapNot(a.data(), d.data(), 2);
    EXPECT_EQ(d, (Bytes{0xF3, 0x0F}));
    BitmapSetAll(d.data(), 2);
    EXPECT_EQ(d, (Bytes{0xFF, 0xFF}));
    BitmapClearAll(d.data(), 2);
    EXPECT_EQ(d, (Bytes{0, 0}));
}

TEST(BaseRoutinesTest, QuickSortOrdersPointers) {
    std::mt19937 rng(7);
    std::vector<int> values(500);
    for (int& v : values) v = static_cast<int>(rng() % 50);
    std::vector<void*> items;
    for (int& v : values) items.push_back(&v);
    // The bounds are inclusive, 0 to size - 1. The values lie in 0 to 49, so their differences
    // cannot overflow, and the 500 values include many duplicates.
    QuickSortPointers(items.data(), 0, static_cast<int>(items.size()) - 1, [](const void* a, const void* b) {
        return *static_cast<const int*>(a) - *static_cast<const int*>(b);
    });
    for (std::size_t i = 1; i < items.size(); ++i)
        ASSERT_LE(*static_cast<int*>(items[i - 1]), *static_cast<int*>(items[i]));
}

}  // namespace
}  // namespace orrisel::engine
