#include "platform/os/Cp949.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <cerrno>
#include <optional>
#include <random>
#include <thread>
#include <vector>

namespace orrisel::os {
namespace {

// "Han-geul" and "won" in CP949 and UTF-8.
const std::string HangulCp949 = "\xC7\xD1\xB1\xDB";
const std::string HangulUtf8 = "\xED\x95\x9C\xEA\xB8\x80";
const std::string WonSign = "\xE2\x82\xA9";

TEST(Cp949, ConvertsBothWays) {
    struct Case {
        std::string cp949, utf8;
    } cases[] = {
        {"", ""},
        {"Plain ASCII 123", "Plain ASCII 123"},
        {HangulCp949, HangulUtf8},
        {"a\\b", "a\\b"},                       // exact conversion keeps the backslash
        {"\x81\x41", "\xEA\xB0\x82"},           // extended syllable with an ASCII-range trail byte
        {"\xA3\xC1", "\xEF\xBC\xA1"},           // full-width A
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Cp949ToUtf8(c.cp949), c.utf8);
        EXPECT_EQ(Utf8ToCp949(c.utf8), c.cp949);
    }
    // Every ASCII byte, NUL among them, is itself in both; one byte past
    // ASCII makes the text convert by character.
    std::string ascii;
    for (int b = 0; b < 0x80; ++b) ascii.push_back(static_cast<char>(b));
    EXPECT_EQ(Utf8ToCp949(ascii), ascii);
    EXPECT_EQ(Utf8ToCp949(ascii + HangulUtf8), ascii + HangulCp949);
    EXPECT_THROW(Utf8ToCp949(ascii + "\x80"), EEncodingError);
}

// Texts to store come one after another through a converter each thread
// keeps: a conversion that failed part way (an unknown character, a sequence
// cut at the end or broken in the middle) leaves nothing that alters the next
// one, in this thread or another converting at the same time.
TEST(Cp949, EachConversionStartsAfresh) {
    struct Case {
        std::string utf8;
        std::optional<std::string> cp949;  // none: refused at `position`
        std::size_t position = 0;
    };
    const std::vector<Case> cases = {
        {HangulUtf8, HangulCp949},
        {"x" + HangulUtf8.substr(0, 2), std::nullopt, 1},  // cut inside its last character
        {HangulUtf8, HangulCp949},
        {"ab\xF0\x9F\x98\x80" + HangulUtf8, std::nullopt, 2},
        {"\xEA\xB0\x82z", "\x81\x41z"},
        {HangulUtf8 + "\xC3\x28", std::nullopt, 6},
        {"\xEF\xBC\xA1" + HangulUtf8, "\xA3\xC1" + HangulCp949},
        {"\xED\x95", std::nullopt, 0},
        {"\xED\x95\x9C", "\xC7\xD1"},
    };
    const auto convertAll = [&cases](int rounds) {
        std::vector<std::string> faults;
        for (int round = 0; round < rounds; ++round) {
            for (const Case& c : cases) {
                try {
                    const std::string out = Utf8ToCp949(c.utf8);
                    if (!c.cp949 || out != *c.cp949) faults.push_back("converted wrongly: " + c.utf8);
                } catch (const EEncodingError& e) {
                    if (c.cp949 || e.Position() != c.position) faults.push_back("refused wrongly: " + c.utf8);
                }
            }
        }
        return faults;
    };
    EXPECT_EQ(convertAll(2), std::vector<std::string>{});
    std::vector<std::string> otherFaults;
    std::thread other([&] { otherFaults = convertAll(200); });
    const std::vector<std::string> faults = convertAll(200);
    other.join();
    EXPECT_EQ(faults, std::vector<std::string>{});
    EXPECT_EQ(otherFaults, std::vector<std::string>{});
}

TEST(Cp949, DisplayShowsTheWonSign) {
    struct Case {
        std::string cp949, display;
    } cases[] = {
        {"\\1,000", WonSign + "1,000"},
        {HangulCp949 + "\\", HangulUtf8 + WonSign},
        {"no sign", "no sign"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Cp949ToDisplay(c.cp949), c.display);
        EXPECT_EQ(DisplayToCp949(c.display), c.cp949);
    }
    // Both the won sign and a typed backslash come back as 0x5C.
    EXPECT_EQ(DisplayToCp949("a\\" + WonSign), "a\\\\");
}

TEST(Cp949, RefusesWhatItCannotHold) {
    const std::string emoji = "\xF0\x9F\x98\x80";
    struct Case {
        std::string utf8;
        std::size_t position;
    } cases[] = {
        {emoji, 0},
        {"ab" + emoji, 2},
        {WonSign + "x" + emoji, 4},  // position in the caller's text, past the won sign
        {"\xC3\x28", 0},             // broken UTF-8
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(CanHoldInCp949(c.utf8)) << c.utf8;
        try {
            DisplayToCp949(c.utf8);
            ADD_FAILURE() << "accepted " << c.utf8;
        } catch (const EEncodingError& e) {
            EXPECT_EQ(e.Position(), c.position) << c.utf8;
            EXPECT_NE(e.Message().find("cannot be stored"), std::string::npos);
        }
    }
    EXPECT_TRUE(CanHoldInCp949(HangulUtf8 + WonSign));
}

TEST(Cp949, RejectsInvalidBytesUnlessLenient) {
    const std::string cases[] = {"\x80", "ab\xFF", "\xC7", "\xC9\xA1"};
    for (const std::string& bytes : cases) {
        EXPECT_THROW(Cp949ToUtf8(bytes), EEncodingError);
        EXPECT_THROW(Cp949ToUtf16(bytes), EEncodingError);
    }
    EXPECT_EQ(Cp949ToUtf16Lenient("a\x80" + HangulCp949), u"a\uE080\uD55C\uAE00");
    EXPECT_EQ(Cp949ToUtf16Lenient("\xC7"), u"\uE0C7");
}

// Every two-byte character reads as the UTF-8 of its UTF-16 unit and
// converts back to the same bytes; a byte that does not convert is
// reported where it stands.
TEST(Cp949, EveryCharacterReadsAsItsUnicode) {
    int characters = 0;
    for (unsigned lead = 0x81; lead <= 0xFE; ++lead) {
        for (unsigned trail = 0x41; trail <= 0xFE; ++trail) {
            const std::string bytes = {static_cast<char>(lead), static_cast<char>(trail)};
            const std::u16string unit = Cp949ToUtf16Lenient(bytes);
            if (unit.size() != 1) continue;  // not a character: two lenient units
            ++characters;
            const std::string utf8 = Cp949ToUtf8("a" + bytes);
            ASSERT_EQ(utf8.size(), unit[0] < 0x800 ? 3u : 4u) << lead << " " << trail;
            const char16_t decoded =
                unit[0] < 0x800 ? static_cast<char16_t>((utf8[1] & 0x1F) << 6 | (utf8[2] & 0x3F))
                                : static_cast<char16_t>((utf8[1] & 0x0F) << 12 | (utf8[2] & 0x3F) << 6 | (utf8[3] & 0x3F));
            ASSERT_EQ(decoded, unit[0]) << lead << " " << trail;
            ASSERT_EQ(Utf8ToCp949(utf8), "a" + bytes) << lead << " " << trail;
        }
    }
    EXPECT_GT(characters, 8000);  // the Hangul syllables alone are 11172
    const struct {
        std::string bytes;
        std::size_t position;
    } invalid[] = {{"\x80", 0}, {"ab\xFF", 2}, {"a" + HangulCp949 + "\xC7", 5}, {"\xC9\xA1x", 0}};
    for (const auto& c : invalid) {
        try {
            (void)Cp949ToUtf8(c.bytes);
            ADD_FAILURE() << "accepted " << c.bytes;
        } catch (const EEncodingError& e) {
            EXPECT_EQ(e.Position(), c.position) << c.bytes;
        }
    }
}

// Texts of every length to a few hundred bytes, ASCII and two-byte
// characters mixed in every proportion (those of three UTF-8 bytes alone,
// the most a text grows, and those of two), come out as their UTF-16
// units encoded one by one, byte for byte and no longer.
TEST(Cp949, MixedTextsReadAsTheirUnitsEncoded) {
    std::vector<std::string> wide, narrow;  // two-byte characters of three and of two UTF-8 bytes
    for (unsigned lead = 0x81; lead <= 0xFE; lead += 3) {
        for (unsigned trail = 0x41; trail <= 0xFE; trail += 5) {
            const std::string bytes = {static_cast<char>(lead), static_cast<char>(trail)};
            const std::u16string unit = Cp949ToUtf16Lenient(bytes);
            if (unit.size() == 1) (unit[0] < 0x800 ? narrow : wide).push_back(bytes);
        }
    }
    ASSERT_FALSE(wide.empty());
    ASSERT_FALSE(narrow.empty());
    const auto encoded = [](const std::u16string& units) {
        std::string utf8;
        for (const char16_t u : units) {
            if (u < 0x80) {
                utf8 += static_cast<char>(u);
            } else if (u < 0x800) {
                utf8 += {static_cast<char>(0xC0 | u >> 6), static_cast<char>(0x80 | (u & 0x3F))};
            } else {
                utf8 += {static_cast<char>(0xE0 | u >> 12), static_cast<char>(0x80 | (u >> 6 & 0x3F)),
                         static_cast<char>(0x80 | (u & 0x3F))};
            }
        }
        return utf8;
    };
    std::mt19937 random(11);
    for (const unsigned asciiShare : {0u, 1u, 5u, 9u, 10u}) {
        for (std::size_t length = 0; length <= 300; length += 1 + length / 16) {
            std::string text;
            while (text.size() < length) {
                if (random() % 10 < asciiShare) text += static_cast<char>(0x20 + random() % 0x5F);
                else if (random() % 8 == 0) text += narrow[random() % narrow.size()];
                else text += wide[random() % wide.size()];
            }
            EXPECT_EQ(Cp949ToUtf8(text), encoded(Cp949ToUtf16(text))) << asciiShare << " " << length;
        }
    }
}

// The converter itself, straight: what every stored text must come out as.
class TReferenceConverter {
public:
    TReferenceConverter() : cd_(iconv_open("CP949", "UTF-8")) {}
    ~TReferenceConverter() { iconv_close(cd_); }
    TReferenceConverter(const TReferenceConverter&) = delete;
    TReferenceConverter& operator=(const TReferenceConverter&) = delete;
    bool Usable() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

    // The bytes, or "!" and the offset it refused at.
    std::string Convert(const std::string& utf8) {
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        std::string out(utf8.size() * 2 + 8, '\0');
        char* src = const_cast<char*>(utf8.data());
        std::size_t left = utf8.size();
        char* dst = out.data();
        std::size_t room = out.size();
        if (iconv(cd_, &src, &left, &dst, &room) == static_cast<std::size_t>(-1))
            return "!" + std::to_string(utf8.size() - left);
        out.resize(out.size() - room);
        return out;
    }

private:
    iconv_t cd_;
};

std::string OursOrRefusal(const std::string& utf8) {
    try {
        return Utf8ToCp949(utf8);
    } catch (const EEncodingError& e) {
        return "!" + std::to_string(e.Position());
    }
}

std::string Utf8Of(char32_t c) {
    std::string s;
    if (c < 0x80) {
        s += static_cast<char>(c);
    } else if (c < 0x800) {
        s += static_cast<char>(0xC0 | c >> 6);
        s += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        s += static_cast<char>(0xE0 | c >> 12);
        s += static_cast<char>(0x80 | (c >> 6 & 0x3F));
        s += static_cast<char>(0x80 | (c & 0x3F));
    }
    return s;
}

// Texts to store go by a table where it knows every character and by the
// converter otherwise: either way the bytes, and the place a text is refused
// at, are the converter's. Every character of the basic plane, every byte
// and every pair of bytes past ASCII (cut, overlong and stray sequences
// among them), each alone, among ASCII and Korean text and at each place of
// an ASCII line.
TEST(Cp949, StoredTextsComeOutAsTheConverterMakesThem) {
    TReferenceConverter reference;
    ASSERT_TRUE(reference.Usable());
    std::vector<std::string> texts;
    for (char32_t c = 0; c <= 0xFFFF; ++c) {
        if (c >= 0xD800 && c <= 0xDFFF) continue;
        texts.push_back(Utf8Of(c));
        texts.push_back("a" + Utf8Of(c) + HangulUtf8 + "b");
    }
    for (int b = 0; b < 256; ++b) {
        const std::string byte(1, static_cast<char>(b));
        for (const std::string& text : {byte, "x" + byte + "y", HangulUtf8 + byte, byte + HangulUtf8,
                                        "\xE0" + byte + "\x80", "\xED" + byte + "\x80", "\xEF" + byte})
            texts.push_back(text);
        for (int second = 0; second < 256; ++second)
            if (b >= 0x80) texts.push_back(byte + static_cast<char>(second) + "z");
        // At each place of a line longer than a word or two, as a statement's.
        for (std::size_t at = 0; at < 20; ++at) {
            std::string line(20, 'q');
            line[at] = static_cast<char>(b);
            texts.push_back(line);
        }
    }
    for (const std::string& text : {std::string("\xF0\x9F\x98\x80"), HangulUtf8 + "\xF0\x9F\x98\x80",
                                    HangulUtf8.substr(0, 5), "ab" + HangulUtf8.substr(0, 1), std::string("\xC0\x80")})
        texts.push_back(text);
    std::size_t differ = 0;
    for (const std::string& text : texts) {
        const std::string expected = reference.Convert(text);
        const std::string ours = OursOrRefusal(text);
        if (ours != expected && ++differ <= 10) ADD_FAILURE() << "text of " << text.size() << " bytes: " << text;
    }
    EXPECT_EQ(differ, 0u);
}

TEST(Cp949, CutsAtCharacterBoundaries) {
    const std::string text = "a" + HangulCp949 + "b";  // a, two double-byte characters, b
    struct Case {
        std::size_t max;
        std::string expected;
    } cases[] = {
        {0, ""}, {1, "a"}, {2, "a"}, {3, "a\xC7\xD1"}, {4, "a\xC7\xD1"}, {5, "a" + HangulCp949}, {9, text},
    };
    for (const Case& c : cases) EXPECT_EQ(CutCp949(text, c.max), c.expected) << c.max;
    EXPECT_EQ(CutCp949("ab\xC7", 3), "ab");  // a lone lead byte at the end is dropped
}

}  // namespace
}  // namespace orrisel::os
