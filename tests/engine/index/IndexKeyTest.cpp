#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "../IndexTestSupport.h"
#include "engine/base/CollationKeys.h"
#include "engine/index/IndexBuild.h"

namespace orrisel::engine {
namespace {

using Bytes = std::vector<std::uint8_t>;

template <typename T>
Bytes Le(T v) {
    Bytes b(sizeof v);
    std::memcpy(b.data(), &v, sizeof v);
    return b;
}

Bytes Text(const std::string& s, std::size_t width) {
    Bytes b(width, 0);
    std::memcpy(b.data(), s.data(), std::min(s.size(), width));
    return b;
}

// The key segment (flag byte and value) of one field holding `value`
// (std::nullopt for null) under the given index settings.
Bytes SegmentKey(std::uint16_t type, std::uint16_t width, const std::optional<Bytes>& value, bool caseInsensitive = false,
                 bool descending = false, std::uint16_t locale = 0) {
    TTestIndexTable table;
    table.localeId = locale;
    table.AddField(1, type, width);
    TIndexDescriptor d = MakeDescriptor(table, {1});
    d.caseInsensitive = caseInsensitive;
    d.fieldDescending[0] = descending;
    TKeyLayout layout;
    EXPECT_TRUE(MakeKeyLayout(d, 0, table, layout));
    Bytes record(9 + 1 + width, 0);
    if (value) {
        record[9] = 1;
        std::memcpy(&record[10], value->data(), std::min<std::size_t>(value->size(), width));
    }
    Bytes key(layout.keySize);
    EXPECT_TRUE(BuildRecordKey(layout, record, key.data()));
    return key;
}

TEST(IndexKeyTest, KeyFormOfEveryFieldType) {
    struct Case {
        const char* name;
        std::uint16_t type, width;
        std::optional<Bytes> value;
        Bytes expected;
        bool caseInsensitive = false;
    };
    const Case cases[] = {
        {"string", fieldtype::String, 6, Text("aBc", 6), {1, 'a', 'B', 'c', 0, 0, 0}},
        {"string, no case", fieldtype::String, 6, Text("aBc", 6), {1, 'A', 'B', 'C', 0, 0, 0}, true},
        {"date", fieldtype::Date, 4, Le<std::int32_t>(738000), {1, 0x80, 0x0B, 0x42, 0xD0}},
        {"int32 negative", fieldtype::Int32, 4, Le<std::int32_t>(-1), {1, 0x7F, 0xFF, 0xFF, 0xFF}},
        {"time", fieldtype::Time, 4, Le<std::int32_t>(1000), {1, 0x80, 0x00, 0x03, 0xE8}},
        {"boolean", fieldtype::Boolean, 2, Le<std::uint16_t>(1), {1, 0x00, 0x01}},
        {"uint16", fieldtype::UInt16, 2, Le<std::uint16_t>(0x1234), {1, 0x12, 0x34}},
        {"int16", fieldtype::Int16, 2, Le<std::int16_t>(-2), {1, 0x7F, 0xFE}},
        {"float", fieldtype::Float, 8, Le<double>(1.5), {1, 0xBF, 0xF8, 0, 0, 0, 0, 0, 0}},
        {"float negative", fieldtype::Float, 8, Le<double>(-1.5), {1, 0x40, 0x07, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
        {"timestamp", fieldtype::Timestamp, 8, Le<double>(0.0), {1, 0x80, 0, 0, 0, 0, 0, 0, 0}},
        {"bcd", fieldtype::Bcd, 8, Le<std::int64_t>(12342), {1, 0x80, 0, 0, 0, 0, 0, 0x30, 0x36}},
        {"bytes", fieldtype::Bytes, 3, Bytes{9, 8, 7}, {1, 9, 8, 7}},
        {"null", fieldtype::Int32, 4, std::nullopt, {0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SegmentKey(c.type, c.width, c.value, c.caseInsensitive), c.expected) << c.name;
    }
}

TEST(IndexKeyTest, NumbersOfAnotherWidthKeepTheirFormCutOrPadded) {
    // A number field as wide as its key form is written straight over the
    // key; any other width reads the value's first bytes (zeros past its
    // width) and keeps as much of that form as fits, zeros after it.
    struct Number {
        std::uint16_t type, formSize;
    };
    const Number numbers[] = {{fieldtype::Date, 4},    {fieldtype::Int32, 4},  {fieldtype::Time, 4},
                              {fieldtype::Boolean, 2}, {fieldtype::UInt16, 2}, {fieldtype::Int16, 2},
                              {fieldtype::Float, 8},   {fieldtype::Timestamp, 8}, {fieldtype::Bcd, 8}};
    const Bytes values[] = {{0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A},
                            {0xFF, 0xFE, 0xFD, 0xFC, 0xFB, 0xFA, 0xF9, 0xF8, 0xF7, 0xF6},
                            {0, 0, 0, 0x80, 0, 0, 0, 0x80, 0x55, 0xAA}};
    for (const Number& n : numbers) {
        for (const Bytes& value : values) {
            for (std::uint16_t width = 1; width <= 10; ++width) {
                Bytes stored(value.begin(), value.begin() + std::min<std::size_t>(width, n.formSize));
                stored.resize(n.formSize, 0);
                const Bytes form = SegmentKey(n.type, n.formSize, stored);
                Bytes expected(form.begin(), form.begin() + 1 + std::min<std::size_t>(width, n.formSize));
                expected.resize(1u + width, 0);
                EXPECT_EQ(SegmentKey(n.type, width, value), expected) << "type " << n.type << " width " << width;
            }
        }
    }
}

TEST(IndexKeyTest, DescendingSegmentsWithoutLocaleAreComplemented) {
    EXPECT_EQ(SegmentKey(fieldtype::Int16, 2, Le<std::int16_t>(-2), false, true), (Bytes{0xFE, 0x80, 0x01}));
    // A string keeps its last byte (the terminator's place) uncomplemented.
    EXPECT_EQ(SegmentKey(fieldtype::String, 3, Text("a", 3), false, true), (Bytes{0xFE, 0x9E, 0xFF, 0x00}));
    // Under a locale the bytes stay ascending.
    EXPECT_EQ(SegmentKey(fieldtype::Int16, 2, Le<std::int16_t>(-2), false, true, 1042), (Bytes{1, 0x7F, 0xFE}));
}

TEST(IndexKeyTest, CasingWithAndWithoutLocale) {
    const std::string fullWidthA = "\xA3\xE1";  // full-width small a
    EXPECT_EQ(SegmentKey(fieldtype::String, 4, Text(fullWidthA, 4), true), (Bytes{1, 0xA3, 0xE1, 0, 0}));
    // Under a locale it becomes half-width first, then upper case.
    EXPECT_EQ(SegmentKey(fieldtype::String, 4, Text(fullWidthA, 4), true, false, 1042), (Bytes{1, 'A', 0, 0, 0}));
    // A trail byte that looks like a letter is never cased.
    const std::string hangul = "\xB0\x61";
    EXPECT_EQ(SegmentKey(fieldtype::String, 4, Text(hangul, 4), true), (Bytes{1, 0xB0, 0x61, 0, 0}));
}

// A text that fills its field keeps a byte for the terminator and never
// ends on half a double-byte character, whatever the casing and locale.
TEST(IndexKeyTest, TextsFillingTheFieldAreCutBetweenCharacters) {
    const std::string filled = "ab\xB0\xA1";  // "ab" and a Hangul syllable: four bytes
    const std::string cutInside = "abc\xB0";   // the lead byte alone in the last place
    for (const std::uint16_t locale : {std::uint16_t{0}, std::uint16_t{1042}}) {
        SCOPED_TRACE(locale);
        EXPECT_EQ(SegmentKey(fieldtype::String, 4, Text(filled, 4), false, false, locale), (Bytes{1, 'a', 'b', 0, 0}));
        EXPECT_EQ(SegmentKey(fieldtype::String, 4, Text(filled, 4), true, false, locale), (Bytes{1, 'A', 'B', 0, 0}));
        EXPECT_EQ(SegmentKey(fieldtype::String, 4, Text(cutInside, 4), false, false, locale),
                  (Bytes{1, 'a', 'b', 'c', 0}));
        EXPECT_EQ(SegmentKey(fieldtype::String, 5, Text(filled, 5), false, false, locale),
                  (Bytes{1, 'a', 'b', 0xB0, 0xA1, 0}));
    }
    // A full-width character past the room: the locale's half-width form
    // fits where the stored one does not, so the cut is made after the
    // whole text is converted.
    const std::string fullWidthLast = "ab\xA3\xC1";  // "ab" and a full-width "A"
    EXPECT_EQ(SegmentKey(fieldtype::String, 4, Text(fullWidthLast, 4), false, false, 1042),
              (Bytes{1, 'a', 'b', 'A', 0}));
    EXPECT_EQ(SegmentKey(fieldtype::String, 4, Text(fullWidthLast, 4), false, false, 0), (Bytes{1, 'a', 'b', 0, 0}));
}

TEST(IndexKeyTest, LocaleMapsFullWidthToHalfWidth) {
    const std::string fullWidth = "\xA3\xC1\xA3\xC2";  // "ＡＢ"
    EXPECT_EQ(SegmentKey(fieldtype::String, 8, Text(fullWidth, 8), false, false, 1042),
              SegmentKey(fieldtype::String, 8, Text("AB", 8), false, false, 1042));
    EXPECT_NE(SegmentKey(fieldtype::String, 8, Text(fullWidth, 8)), SegmentKey(fieldtype::String, 8, Text("AB", 8)));
    // Full-width forms anywhere in the text, and trail bytes that only look
    // like their lead bytes.
    const struct {
        std::string text, keyForm;
    } cases[] = {
        {"\xB0\xA1\xA3\xC1", "\xB0\xA1" "A"},  // after a Hangul syllable whose trail byte is 0xA1
        {"a\xA1\xA1" "b", "a b"},
        {"\xA2\xA6\xA1\xAC", "~\\"},
        {"\xB0\xA3\xC1\xA1", "\xB0\xA3\xC1\xA1"},
        {"\xB0\xA2\xB3\xAA", "\xB0\xA2\xB3\xAA"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SegmentKey(fieldtype::String, 8, Text(c.text, 8), false, false, 1042),
                  SegmentKey(fieldtype::String, 8, Text(c.keyForm, 8), false, false, 0))
            << c.text;
}

TEST(IndexKeyTest, NonUniqueSecondaryKeysEndWithTheIdentity) {
    TTestIndexTable table;
    table.AddField(1, fieldtype::String, 11);
    TKeyLayout layout;
    ASSERT_TRUE(MakeKeyLayout(MakeDescriptor(table, {1}, "ByName", false), 2, table, layout));
    EXPECT_EQ(layout.keySize, 1u + 11 + 4);
    Bytes record(9 + 12, 0);
    record[5] = 7;  // identity 7
    Bytes key(layout.keySize);
    ASSERT_TRUE(BuildRecordKey(layout, record, key.data()));
    EXPECT_EQ(Bytes(key.end() - 4, key.end()), (Bytes{0x80, 0, 0, 7}));
    // A record too short for its fields is refused, not read past.
    EXPECT_FALSE(BuildRecordKey(layout, std::span<const std::uint8_t>(record.data(), 12), key.data()));
    // Fields whose widths do not add up to the stored key size are refused.
    TIndexDescriptor wrong = MakeDescriptor(table, {1}, "ByName", false);
    ++wrong.keySize;
    EXPECT_FALSE(MakeKeyLayout(wrong, 2, table, layout));
}

// A record change that keeps the bytes of the key's fields keeps the key;
// one in a key field, its null flag or the identity the key ends with does
// not; a record too short for a field is never taken for the same key.
TEST(IndexKeyTest, SameRecordKeyOnlyWhereTheKeyBytesAreEqual) {
    TTestIndexTable table;
    table.AddField(1, fieldtype::Int32, 4);  // flag at 9, value 10..13
    table.AddField(2, fieldtype::String, 6);  // flag at 14, value 15..20
    table.AddField(3, fieldtype::String, 5);  // not in the key: 21..26
    TKeyLayout layout;
    ASSERT_TRUE(MakeKeyLayout(MakeDescriptor(table, {2, 1}, "ByNameNumber", false), 2, table, layout));
    ASSERT_TRUE(layout.identitySuffix);
    Bytes base(27, 0);
    base[5] = 3;  // identity
    base[9] = base[14] = base[21] = 1;
    base[10] = 42;
    std::memcpy(&base[15], "abc", 3);
    std::memcpy(&base[22], "memo", 4);
    const struct {
        const char* change;
        std::size_t at;
        std::uint8_t value;
        std::size_t size;
        bool same;
    } cases[] = {
        {"nothing", 0, 0, 27, true},
        {"a field outside the key", 23, 'x', 27, true},
        {"a record byte before the identity", 2, 9, 27, true},
        {"the number's value", 12, 1, 27, false},
        {"the text's last byte", 20, 'z', 27, false},
        {"the text's null flag", 14, 0, 27, false},
        {"the identity", 8, 1, 27, false},
        {"a record cut inside the text", 0, 0, 18, false},
    };
    for (const auto& c : cases) {
        Bytes changed = base;
        if (c.at != 0) changed[c.at] = c.value;
        changed.resize(c.size);
        EXPECT_EQ(SameRecordKey(layout, base, changed), c.same) << c.change;
        EXPECT_EQ(SameRecordKey(layout, changed, base), c.same) << c.change;
        Bytes a(layout.keySize), b(layout.keySize);
        if (c.same) {
            ASSERT_TRUE(BuildRecordKey(layout, base, a.data()) && BuildRecordKey(layout, changed, b.data()));
            EXPECT_EQ(a, b) << c.change;
        }
    }
    // The system index's keys are not made from fields.
    TKeyLayout system = layout;
    system.system = true;
    EXPECT_FALSE(SameRecordKey(system, base, base));
}

// A key built from a row before its identity was given, completed with the
// identity, is the key built from the row that has it: an identity segment
// (first or last, ascending, descending, in a descending index), the suffix
// of a secondary index, beside null and cased texts under a locale; a key
// that reads no identity stays as built. No system key, no short record.
TEST(IndexKeyTest, AKeyBuiltBeforeItsIdentityIsCompletedAsBuiltAfter) {
    TTestIndexTable table;
    table.localeId = 1042;
    table.AddField(2, fieldtype::String, 6);                       // flag at 9, value 10..15
    table.AddField(3, fieldtype::Int32, 4);                        // flag at 16, value 17..20
    table.fields[1] = TKeyFieldInfo{fieldtype::Int32, 4, 5, true};  // the identity, as an auto-increment field
    const struct {
        const char* name;
        std::vector<std::uint16_t> fields;
        bool unique, descending, caseInsensitive, firstDescending;
        int slot;
    } layouts[] = {
        {"identity last", {2, 1}, true, false, false, false, 0},
        {"identity last, index descending", {2, 1}, true, true, false, false, 0},
        {"identity first, descending", {1, 2}, true, false, false, true, 0},
        {"identity first, case-blind", {1, 3, 2}, true, false, true, false, 0},
        {"identity suffix", {3, 2}, false, false, false, false, 2},
        {"identity suffix, index descending", {2}, false, true, true, false, 2},
        {"no identity", {3, 2}, true, false, false, false, 2},
    };
    Bytes base(21, 0);
    base[9] = base[16] = 1;
    std::memcpy(&base[10], "kIm", 3);
    base[17] = 42;
    Bytes nullText = base;
    nullText[9] = 0;
    for (const auto& l : layouts) {
        SCOPED_TRACE(l.name);
        TIndexDescriptor d = MakeDescriptor(table, l.fields, l.slot == 0 ? "" : "Second", l.unique);
        d.descending = l.descending;
        d.caseInsensitive = l.caseInsensitive;
        d.fieldDescending[0] = l.firstDescending;
        TKeyLayout layout;
        ASSERT_TRUE(MakeKeyLayout(d, l.slot, table, layout));
        for (const Bytes& row : {base, nullText}) {
            for (const std::uint32_t identity : {1u, 7u, 0x01020304u, 0x80000001u}) {
                Bytes given = row;
                std::memcpy(&given[5], &identity, 4);
                Bytes early(layout.keySize), completed(layout.keySize), expected(layout.keySize);
                ASSERT_TRUE(BuildRecordKey(layout, row, early.data()));
                completed = early;
                ASSERT_TRUE(PutRecordIdentity(layout, given, completed.data()));
                ASSERT_TRUE(BuildRecordKey(layout, given, expected.data()));
                EXPECT_EQ(completed, expected) << identity;
                // An identity the key reads changes it: the completion is no no-op.
                const bool readsIdentity = l.slot == 2 ? !l.unique : true;
                EXPECT_EQ(completed != early, readsIdentity) << identity;
            }
        }
    }
    TKeyLayout system;
    system.system = true;
    system.keySize = idx::SystemKeySize;
    Bytes key(idx::SystemKeySize);
    EXPECT_FALSE(PutRecordIdentity(system, base, key.data()));
    TKeyLayout layout;
    ASSERT_TRUE(MakeKeyLayout(MakeDescriptor(table, {2, 1}), 0, table, layout));
    Bytes longKey(layout.keySize);
    EXPECT_FALSE(PutRecordIdentity(layout, Bytes(8, 0), longKey.data()));
}

TEST(IndexKeyTest, ComparisonUnderALocale) {
    TTestIndexTable table;
    table.localeId = 1042;
    table.AddField(1, fieldtype::String, 6);
    table.AddField(2, fieldtype::Int32, 4);
    TIndexDescriptor d = MakeDescriptor(table, {1, 2});
    TKeyLayout layout;
    ASSERT_TRUE(MakeKeyLayout(d, 0, table, layout));
    auto key = [](const char* text, std::uint8_t number) {
        Bytes k = {1};
        Bytes t = Text(text, 6);
        k.insert(k.end(), t.begin(), t.end());
        k.insert(k.end(), {1, 0x80, 0, 0, number});
        return k;
    };
    const Bytes a = key("a", 1), upperB = key("B", 1), a2 = key("a", 2);
    // Collation, not bytes: "a" sorts before "B".
    EXPECT_LT(CompareKeys(layout, a.data(), upperB.data(), a.size(), false), 0);
    layout.localeId = 0;
    EXPECT_GT(CompareKeys(layout, a.data(), upperB.data(), a.size(), false), 0);
    layout.localeId = 1042;
    EXPECT_LT(CompareKeys(layout, a.data(), a2.data(), a.size(), false), 0);
    // Descending segments run backward, the number segment too.
    layout.segments[0].descending = true;
    EXPECT_GT(CompareKeys(layout, a.data(), upperB.data(), a.size(), false), 0);
    layout.segments[1].descending = true;
    EXPECT_GT(CompareKeys(layout, a.data(), a2.data(), a.size(), false), 0);
    // A shorter length compares a prefix.
    EXPECT_EQ(CompareKeys(layout, a.data(), a2.data(), 7, false), 0);
    // The whole index descending reverses everything.
    layout.segments[0].descending = layout.segments[1].descending = false;
    EXPECT_GT(CompareKeys(layout, a.data(), a2.data(), a.size(), true), 0);
}

// A layout whose keys compare as plain bytes (no text, no descending
// segment) orders every pair of keys as the walk over its segments does,
// under a locale and without, over whole keys and prefixes, either way
// round; layouts with a text or a descending segment keep the walk. Keys
// come from a few byte values, so many share long prefixes.
TEST(IndexKeyTest, PlainByteKeysCompareAsTheSegmentWalkDoes) {
    TTestIndexTable table;
    table.AddField(1, fieldtype::Int32, 4);
    table.AddField(2, fieldtype::Date, 4);
    table.AddField(3, fieldtype::String, 5);
    table.AddField(4, fieldtype::Float, 8);
    const struct {
        const char* name;
        std::vector<std::uint16_t> fields;
        bool unique, descending, firstDescending;
        int slot;
        bool plain;
    } layouts[] = {
        {"number", {1}, true, false, false, 0, true},
        {"date and number", {2, 1}, true, false, false, 0, true},
        {"date with the identity after it", {2}, false, false, false, 2, true},
        {"numbers, index descending", {4, 1}, true, true, false, 0, true},
        {"a descending number first", {1, 2}, true, false, true, 0, false},
        {"a text among numbers", {2, 3, 1}, true, false, false, 0, false},
        {"a text with the identity after it", {3}, false, false, false, 2, false},
    };
    const std::uint8_t values[] = {0, 1, 0x7F, 0x80, 0xFF};
    std::mt19937 random(2024);
    for (const std::uint16_t locale : {std::uint16_t{1042}, std::uint16_t{0}}) {
        table.localeId = locale;
        for (const auto& l : layouts) {
            SCOPED_TRACE(std::string(l.name) + ", locale " + std::to_string(locale));
            TIndexDescriptor d = MakeDescriptor(table, l.fields, l.slot == 0 ? "" : "Second", l.unique);
            d.descending = l.descending;
            d.fieldDescending[0] = l.firstDescending;
            TKeyLayout layout;
            ASSERT_TRUE(MakeKeyLayout(d, l.slot, table, layout));
            EXPECT_EQ(layout.plainBytes, l.plain);
            TKeyLayout walked = layout;
            walked.plainBytes = false;
            for (int pair = 0; pair < 400; ++pair) {
                Bytes a(layout.keySize), b(layout.keySize);
                for (std::size_t i = 0; i < a.size(); ++i) {
                    a[i] = values[random() % 5];
                    // Mostly the same bytes, so the difference falls anywhere.
                    b[i] = random() % 4 == 0 ? values[random() % 5] : a[i];
                }
                for (const std::size_t length : {a.size(), a.size() / 2, std::size_t{1}}) {
                    for (const bool descending : {false, true}) {
                        EXPECT_EQ(CompareKeys(layout, a.data(), b.data(), length, descending),
                                  CompareKeys(walked, a.data(), b.data(), length, descending))
                            << "pair " << pair << ", length " << length << (descending ? ", descending" : "");
                    }
                }
            }
        }
    }
}

// The inline byte comparison answers as the unsigned compare of the bytes
// does, at every length (whole eight-byte steps, a remainder, both, none)
// and with the difference at any byte, the high bit set or not.
TEST(IndexKeyTest, SameKeyBytesTellsWhatMemcmpTells) {
    // Every length around the two-load ones, keys read at odd addresses, and
    // a difference in each single byte (either end of the loads and between
    // them) or only past the length compared.
    std::mt19937 random(91u);
    Bytes a(40), b(40);
    for (std::size_t length = 0; length <= 20; ++length) {
        for (std::size_t offset : {0u, 1u, 3u}) {
            for (std::uint8_t& byte : a) byte = static_cast<std::uint8_t>(random());
            b = a;
            const std::uint8_t* x = a.data() + offset;
            const std::uint8_t* y = b.data() + offset;
            EXPECT_TRUE(SameKeyBytes(x, y, length)) << length;
            b[offset + length] ^= 0x01;  // past the bytes compared
            EXPECT_TRUE(SameKeyBytes(x, y, length)) << length;
            for (std::size_t at = 0; at < length; ++at) {
                for (const std::uint8_t flip : {std::uint8_t{0x01}, std::uint8_t{0x80}}) {
                    b[offset + at] ^= flip;
                    EXPECT_EQ(SameKeyBytes(x, y, length), std::memcmp(x, y, length) == 0) << length << " at " << at;
                    EXPECT_FALSE(SameKeyBytes(x, y, length)) << length << " at " << at;
                    b[offset + at] ^= flip;
                }
            }
        }
    }
}

TEST(IndexKeyTest, KeyBytesCompareAsAnUnsignedCompare) {
    const std::uint8_t values[] = {0, 1, 0x7F, 0x80, 0xFE, 0xFF};
    std::mt19937 random(20261215);
    for (std::size_t length = 0; length <= 20; ++length) {
        for (int pair = 0; pair < 300; ++pair) {
            Bytes a(length + 1), b(length + 1);
            for (std::size_t i = 0; i <= length; ++i) {
                a[i] = values[random() % 6];
                b[i] = random() % (length + 1) == 0 ? values[random() % 6] : a[i];
            }
            for (const bool descending : {false, true}) {
                EXPECT_EQ(CompareKeyBytes(a.data(), b.data(), length, descending),
                          CompareBytes(a.data(), b.data(), length, descending))
                    << "length " << length << ", pair " << pair << (descending ? ", descending" : "");
            }
        }
    }
}

// A page's search of keys that compare as their bytes lands where the
// search through the segment walk lands: the same entry found, the same
// current and scan positions, in every search mode, on leaves and inner
// pages of ascending and descending indexes, for keys in the page, between
// its keys and beyond both ends, whole and cut short.
TEST(IndexKeyTest, PageSearchOfByteKeysLandsWhereTheSegmentWalkLands) {
    TTestIndexTable table;
    table.localeId = 1042;
    table.AddField(1, fieldtype::Date, 4);
    TKeyLayout layout;
    ASSERT_TRUE(MakeKeyLayout(MakeDescriptor(table, {1}, "Second", false), 2, table, layout));
    ASSERT_TRUE(layout.plainBytes) << "a date with the identity after it";
    TKeyLayout walked = layout;
    walked.plainBytes = false;
    const std::size_t size = layout.keySize;
    const std::uint8_t values[] = {0, 1, 0x7F, 0x80, 0xFF};
    std::mt19937 random(1215);
    const auto randomKey = [&] {
        Bytes key(size);
        for (std::uint8_t& b : key) b = values[random() % 5];
        return key;
    };
    const TPageSearch modes[] = {TPageSearch::Insert, TPageSearch::Locate, TPageSearch::LowerBound,
                                 TPageSearch::UpperBound, TPageSearch::Cursor};
    for (const bool descending : {false, true}) {
        for (const std::uint8_t kind : {idx::KindLeaf, idx::KindInner}) {
            for (const int count : {1, 2, 7, 60}) {
                const auto before = [&](const Bytes& x, const Bytes& y) {
                    return CompareKeys(walked, x.data(), y.data(), size, descending) < 0;
                };
                std::vector<Bytes> keys;
                while (keys.size() < static_cast<std::size_t>(count)) {
                    keys.push_back(randomKey());
                    std::sort(keys.begin(), keys.end(), before);
                    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
                }
                TPageFormat format;
                format.keySize = static_cast<std::uint16_t>(size);
                format.descending = descending;
                TPage page;
                page.SetUp(format);
                page.SetKind(kind);
                for (std::size_t i = 0; i < keys.size(); ++i)
                    page.AppendEntry(keys[i].data(), static_cast<std::uint32_t>(i + 1), 3);
                std::vector<Bytes> probes = keys;
                for (int i = 0; i < 40; ++i) probes.push_back(randomKey());
                for (const Bytes& probe : probes) {
                    for (const std::size_t length : {size, size / 2, std::size_t{1}}) {
                        for (const TPageSearch mode : modes) {
                            for (const bool nearest : {false, true}) {
                                const auto land = [&](const TKeyLayout& l) {
                                    page.SetCurrentPosition(0);
                                    page.SetScanPosition(0);
                                    const bool found = page.Search(mode, probe.data(), length, l, nearest);
                                    return std::array<int, 3>{found ? 1 : 0, page.CurrentPosition(), page.ScanPosition()};
                                };
                                EXPECT_EQ(land(layout), land(walked))
                                    << "mode " << static_cast<int>(mode) << (nearest ? ", nearest" : "") << ", length "
                                    << length << ", " << count << " keys, kind " << int{kind}
                                    << (descending ? ", descending" : "");
                            }
                        }
                    }
                }
            }
        }
    }
}

// Prepared order bytes compared as plain bytes order every pair of keys as
// CompareKeys does: texts the collator orders unlike their bytes, nulls,
// prefixes, descending segments and indexes, no locale, a cut length, with
// and without kept sort keys.
TEST(IndexKeyTest, OrderBytesOrderAsTheKeysCompare) {
    TTestIndexTable table;
    table.localeId = 1042;
    table.AddField(1, fieldtype::String, 8);
    table.AddField(2, fieldtype::Int32, 4);
    table.AddField(3, fieldtype::String, 4);
    const std::string Ga = "\xB0\xA1", Na = "\xB3\xAA", FullA = "\xA3\xC1";
    const std::vector<std::optional<std::string>> texts = {std::nullopt, "", "a", "A", "B", "ab", "a-b", "ab" + Ga,
                                                           Ga, Na, Ga + Na, FullA, "\xFE\xFF", "\x80"};
    const std::vector<std::optional<std::int32_t>> numbers = {std::nullopt, -3, 0, 7};
    std::vector<Bytes> records;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        for (std::size_t j = 0; j < numbers.size(); j += 1 + i % 2) {
            Bytes r(9 + 9 + 5 + 5, 0);
            if (texts[i]) r[9] = 1, std::memcpy(&r[10], texts[i]->data(), texts[i]->size());
            if (numbers[j]) r[18] = 1, std::memcpy(&r[19], &*numbers[j], 4);
            const std::optional<std::string>& last = texts[(i + j) % texts.size()];
            if (last) r[23] = 1, std::memcpy(&r[24], last->data(), std::min<std::size_t>(last->size(), 3));
            records.push_back(r);
        }
    }
    const struct {
        std::uint16_t locale;
        bool caseInsensitive, firstDescending, secondDescending, indexDescending, kept;
        std::size_t length;  // 0: the whole key
    } cases[] = {
        {1042, false, false, false, false, false, 0}, {1042, false, false, false, false, true, 0},
        {1042, true, false, false, false, true, 0},   {1042, false, true, false, false, true, 0},
        {1042, false, false, true, false, false, 0},  {1042, false, true, true, true, true, 0},
        {1042, false, false, false, false, true, 5},  {1042, false, true, false, false, false, 12},
        {0, false, false, false, false, false, 0},    {0, true, true, false, false, false, 0},
        {0, false, false, true, true, false, 14},
    };
    for (const auto& c : cases) {
        table.localeId = c.locale;
        TIndexDescriptor d = MakeDescriptor(table, {1, 2, 3});
        d.caseInsensitive = c.caseInsensitive;
        d.fieldDescending[0] = c.firstDescending;
        d.fieldDescending[1] = c.secondDescending;
        d.descending = c.indexDescending;
        TKeyLayout layout;
        ASSERT_TRUE(MakeKeyLayout(d, 0, table, layout));
        TCollationKeys kept(os::MakeLocaleId(c.locale, 0));
        if (c.kept) layout.collationKeys = &kept;
        const std::size_t length = c.length == 0 ? layout.keySize : c.length;
        std::vector<Bytes> keys;
        std::vector<std::string> order;
        // Appended one after another, each key's bytes are its own alone.
        std::string appended("earlier", 7);
        for (const Bytes& r : records) {
            Bytes key(layout.keySize);
            ASSERT_TRUE(BuildRecordKey(layout, r, key.data()));
            order.push_back(KeyOrderBytes(layout, key.data(), length));
            const std::size_t start = appended.size();
            AppendKeyOrderBytes(layout, key.data(), length, appended);
            ASSERT_EQ(appended.substr(start), order.back()) << "case " << (&c - cases);
            keys.push_back(key);
        }
        for (std::size_t a = 0; a < keys.size(); ++a) {
            for (std::size_t b = 0; b < keys.size(); ++b) {
                const int bytes = order[a].compare(order[b]);
                ASSERT_EQ((bytes > 0) - (bytes < 0),
                          CompareKeys(layout, keys[a].data(), keys[b].data(), length, layout.descending))
                    << "case " << (&c - cases) << " keys " << a << ", " << b;
            }
        }
    }
}

// Held keys sorted on their order bytes come out as a stable sort by
// CompareKeys puts them: collated texts the bytes would misorder, nulls,
// descending segments and indexes, no locale; equal keys in the order they
// came with their own records; input already in order, reversed and mixed.
TEST(IndexKeyTest, KeysSortedOnOrderBytesFollowTheIndexComparison) {
    TTestIndexTable table;
    table.AddField(1, fieldtype::String, 6);
    table.AddField(2, fieldtype::Int32, 4);
    const std::string Ga = "\xB0\xA1", Na = "\xB3\xAA";
    const std::vector<std::optional<std::string>> texts = {"B", "a", std::nullopt, Ga, "ab", "A", Na + "a", "", "b"};
    const struct {
        std::uint16_t locale;
        bool caseInsensitive, textDescending, indexDescending, kept;
    } cases[] = {
        {1042, false, false, false, true}, {1042, false, false, false, false}, {1042, true, false, false, true},
        {1042, false, true, false, true},  {1042, false, false, true, false},  {0, false, false, false, false},
        {0, true, true, false, false},
    };
    // Record shapes: every text with two numbers (distinct keys), then one
    // key repeated among others (ties), in the order given and reversed.
    for (const auto& c : cases) {
        SCOPED_TRACE(&c - cases);
        table.localeId = c.locale;
        TIndexDescriptor d = MakeDescriptor(table, {1, 2});
        d.caseInsensitive = c.caseInsensitive;
        d.fieldDescending[0] = c.textDescending;
        d.descending = c.indexDescending;
        TKeyLayout layout;
        ASSERT_TRUE(MakeKeyLayout(d, 0, table, layout));
        TCollationKeys kept(os::MakeLocaleId(c.locale, 0));
        if (c.kept) layout.collationKeys = &kept;
        const auto keyOf = [&](const std::optional<std::string>& text, std::int32_t number) {
            Bytes r(9 + 7 + 5, 0);
            if (text) r[9] = 1, std::memcpy(&r[10], text->data(), text->size());
            r[16] = 1, std::memcpy(&r[17], &number, 4);
            Bytes key(layout.keySize);
            EXPECT_TRUE(BuildRecordKey(layout, r, key.data()));
            return key;
        };
        std::vector<Bytes> distinct, tied;
        for (std::size_t i = 0; i < texts.size(); ++i) {
            distinct.push_back(keyOf(texts[i], static_cast<std::int32_t>(i % 3) - 1));
            distinct.push_back(keyOf(texts[(i * 4) % texts.size()], 5 + static_cast<std::int32_t>(i)));
            tied.push_back(keyOf(texts[i], 2));
            if (i % 3 == 0) tied.push_back(keyOf(texts[1], 2));
        }
        // A run in index order going in as it stands.
        std::vector<Bytes> ascending = distinct;
        std::stable_sort(ascending.begin(), ascending.end(), [&](const Bytes& a, const Bytes& b) {
            return CompareKeys(layout, a.data(), b.data(), layout.keySize, layout.descending) < 0;
        });
        ascending.erase(std::unique(ascending.begin(), ascending.end()), ascending.end());
        std::vector<Bytes> descending(ascending.rbegin(), ascending.rend());
        for (const std::vector<Bytes>* keys : {&distinct, &tied, &ascending, &descending}) {
            Bytes bytes;
            std::vector<std::uint32_t> records;
            for (const Bytes& k : *keys) {
                bytes.insert(bytes.end(), k.begin(), k.end());
                records.push_back(static_cast<std::uint32_t>(100 + records.size()));
            }
            const TKeyOrder order = SortKeysInIndexOrder(layout, bytes, records);
            // The reference: positions sorted by the index's comparison.
            std::vector<std::size_t> expected(keys->size());
            for (std::size_t n = 0; n < expected.size(); ++n) expected[n] = n;
            std::stable_sort(expected.begin(), expected.end(), [&](std::size_t a, std::size_t b) {
                return CompareKeys(layout, (*keys)[a].data(), (*keys)[b].data(), layout.keySize, layout.descending) < 0;
            });
            bool anyEqual = false;
            for (std::size_t n = 1; n < expected.size(); ++n)
                anyEqual |= CompareKeys(layout, (*keys)[expected[n - 1]].data(), (*keys)[expected[n]].data(),
                                        layout.keySize, layout.descending) == 0;
            EXPECT_EQ(order.distinct, !anyEqual);
            EXPECT_EQ(anyEqual, keys == &tied);
            ASSERT_EQ(order.keys.size(), expected.size());
            for (std::size_t n = 0; n < expected.size(); ++n) {
                EXPECT_EQ(order.keys[n].recordNumber, records[expected[n]]) << n;
                EXPECT_EQ(order.keys[n].key, bytes.data() + expected[n] * layout.keySize) << n;
            }
        }
    }
}

// A table of records with one 32-bit field (value or null) and the primary
// index over it, plus a case-insensitive string index.
class IndexSearchTest : public EngineScratchTest<> {
protected:
    void SetUp() override {
        EngineScratchTest::SetUp();
        table.AddField(1, fieldtype::Int32, 4);
        table.AddField(2, fieldtype::String, 11);
        file = std::make_unique<TIndexFile>(table);
        file->SetExclusive(true);
        file->SetFileName(Name("S.IDX"));
        file->CreateFile();
        file->DefinePrimaryIndex(MakeDescriptor(table, {1}));
        TIndexDescriptor byName = MakeDescriptor(table, {2}, "ByName", false);
        byName.caseInsensitive = 1;
        file->AddSecondaryIndex(byName);
    }
    // Adds a record: a value (or null) and a name; keys in both indexes.
    void Add(std::optional<std::int32_t> value, const std::string& name) {
        const std::uint32_t r = ++table.physicalCount;
        Bytes record(9 + 5 + 12, 0);
        std::memcpy(&record[5], &r, 4);
        if (value) record[9] = 1, std::memcpy(&record[10], &*value, 4);
        if (!name.empty()) record[14] = 1, std::memcpy(&record[15], name.data(), name.size());
        for (std::uint8_t slot : {0, 1}) {
            file->SetCurrentIndex(slot);
            Bytes key(file->CurrentKeySize());
            ASSERT_TRUE(BuildRecordKey(file->CurrentLayout(), record, key.data()));
            file->InsertKey(key.data(), r);
        }
        file->IncRecordCount();
        file->SetCurrentIndex(0);
        file->ResetRange();
    }
    Bytes IntKey(std::int32_t v) const {
        Bytes key{1, 0, 0, 0, 0};
        EncodeSortableInt32(v, key.data() + 1);
        return key;
    }
    TTestIndexTable table;
    std::unique_ptr<TIndexFile> file;
};

TEST_F(IndexSearchTest, ExactNearestAndPrefixSearches) {
    for (std::int32_t v : {10, 20, 30, 40}) Add(v, "n");
    EXPECT_TRUE(file->FindKey(IntKey(30).data(), false, false));
    EXPECT_EQ(file->GetCurrentRecordNumber(), 3u);
    EXPECT_EQ(file->GetRecNo(), 3);
    // A miss without nearest leaves the cursor where it was.
    EXPECT_FALSE(file->FindKey(IntKey(25).data(), false, false));
    EXPECT_EQ(file->GetCurrentRecordNumber(), 3u);
    EXPECT_FALSE(file->FindKey(IntKey(25).data(), true, false));
    EXPECT_EQ(file->GetCurrentRecordNumber(), 3u);
    EXPECT_FALSE(file->FindKey(IntKey(5).data(), true, false));
    EXPECT_EQ(file->GetCurrentRecordNumber(), 1u);
    // Past every key: the last entry, with EOF.
    EXPECT_FALSE(file->FindKey(IntKey(99).data(), true, false));
    EXPECT_EQ(file->GetCurrentRecordNumber(), 4u);
    EXPECT_TRUE(file->Eof());
    EXPECT_EQ(StatusOf([&] { file->CheckDuplicateKey(IntKey(20).data()); }), status::DuplicateKey);
    EXPECT_EQ(StatusOf([&] { file->CheckDuplicateKey(IntKey(21).data()); }), 0);
}

TEST_F(IndexSearchTest, CaseInsensitiveNamesKeepIdentityOrder) {
    Add(1, "smith");
    Add(2, "Jones");
    Add(3, "SMITH");
    Add(4, "Smit");
    file->SetCurrentIndex(1);
    file->ResetRange();
    file->First();
    std::vector<std::uint32_t> order;
    for (; !file->Eof(); file->Skip(1)) order.push_back(file->GetCurrentRecordNumber());
    EXPECT_EQ(order, (std::vector<std::uint32_t>{2, 4, 1, 3}));
    // A three-character prefix finds the first of its kind.
    const std::uint8_t prefix[] = {1, 'S', 'M', 'I'};
    EXPECT_TRUE(file->FindKeyPrefix(prefix, 4));
    EXPECT_EQ(file->GetCurrentRecordNumber(), 4u);
    EXPECT_EQ(StatusOf([&] { file->CheckDuplicateKey(file->GetCurrentKey()); }), 0);
}

TEST_F(IndexSearchTest, PrefixLengthsPastOneByte) {
    TTestIndexTable wide;
    wide.AddField(1, fieldtype::Bytes, 600);
    TIndexFile f(wide);
    f.SetExclusive(true);
    f.SetFileName(Name("W.IDX"));
    f.CreateFile();
    f.DefinePrimaryIndex(MakeDescriptor(wide, {1}));
    Bytes a(601, 'x'), b(601, 'x');
    a[0] = b[0] = 1;
    b[400] = 'y';
    f.InsertKey(a.data(), 1);
    f.InsertKey(b.data(), 2);
    // Rows that differ only after byte 255 stay apart.
    EXPECT_TRUE(f.FindKeyPrefix(b.data(), 500));
    EXPECT_EQ(f.GetCurrentRecordNumber(), 2u);
}

TEST_F(IndexSearchTest, RangesAndTheirBounds) {
    for (std::int32_t v = 1; v <= 20; ++v) Add(v * 10, "n");
    file->SetRangeStart(IntKey(45).data());
    file->SetRangeEnd(IntKey(90).data());
    file->ActivateRange();
    EXPECT_EQ(file->Cursor().RangeStartPosition(), 5);
    EXPECT_EQ(file->Cursor().RangeEndPosition(), 9);
    EXPECT_EQ(file->GetRecordCount(), 5);
    file->First();
    EXPECT_EQ(file->GetCurrentRecordNumber(), 5u);
    EXPECT_EQ(file->GetRecNo(), 1);
    file->Last();
    EXPECT_EQ(file->GetCurrentRecordNumber(), 9u);
    file->Skip(1);
    EXPECT_TRUE(file->Eof());
    file->First();
    file->Skip(-1);
    EXPECT_TRUE(file->Bof());
    // Keys outside put the cursor at the range's ends.
    file->FindKey(IntKey(10).data(), true, false);
    EXPECT_EQ(file->GetCurrentRecordNumber(), 5u);
    file->FindKey(IntKey(500).data(), true, false);
    EXPECT_EQ(file->GetCurrentRecordNumber(), 9u);
    // A start above the end holds nothing; an open range holds everything.
    file->SetRangeStart(IntKey(95).data());
    file->SetRangeEnd(IntKey(45).data());
    file->ActivateRange();
    EXPECT_EQ(file->GetRecordCount(), 0);
    file->First();
    EXPECT_TRUE(file->Eof() && file->Bof());
    file->ResetRange();
    file->ActivateRange();
    EXPECT_EQ(file->GetRecordCount(), 20);
}

TEST_F(IndexSearchTest, EstimatesMatchTheValues) {
    std::vector<std::optional<std::int32_t>> values;
    for (std::int32_t v = -5; v <= 5; ++v) values.push_back(v);
    values.push_back(std::nullopt);
    values.push_back(std::nullopt);
    for (const auto& v : values) Add(v, "n");
    auto satisfied = [&](int op, std::optional<std::int32_t> c) {
        std::uint32_t n = 0;
        for (const auto& v : values) {
            const bool hit = op == keyop::IsNull      ? !v
                             : op == keyop::IsNotNull ? v.has_value()
                             : !v                     ? false
                             : op == keyop::Equal     ? *v == *c
                             : op == keyop::NotEqual  ? *v != *c
                             : op == keyop::Greater   ? *v > *c
                             : op == keyop::Less      ? *v < *c
                             : op == keyop::GreaterOrEqual ? *v >= *c
                                                           : *v <= *c;
            n += hit;
        }
        return n;
    };
    for (int op = 1; op <= 8; ++op) {
        for (std::int32_t c : {-5, 0, 3, 7}) {
            const Bytes constant = Le<std::int32_t>(c);
            int effective = op;
            const std::uint32_t estimate = file->EstimateKeyCount(effective, constant.data(), 0);
            EXPECT_EQ(estimate, satisfied(op, c)) << "op " << op << " constant " << c;
        }
    }
    // A null constant turns = into the null test and <> into the not-null test.
    EXPECT_EQ(file->EstimateKeyCount(keyop::Equal, nullptr, 0), 2u);
    EXPECT_EQ(file->EstimateKeyCount(keyop::NotEqual, nullptr, 0), 11u);
}

}  // namespace
}  // namespace orrisel::engine
