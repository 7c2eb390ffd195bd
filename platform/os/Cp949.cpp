#include "platform/os/Cp949.h"

#include <iconv.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

namespace orrisel::os {
namespace {

constexpr std::string_view WonSignUtf8 = "\xE2\x82\xA9";  // U+20A9

// An iconv descriptor, each conversion from its initial state. Opening one
// costs more than converting a short text: the texts read most (CP949 to
// Unicode) go through the table below, and the texts stored (Unicode to CP949)
// through its inverse, what that lacks through a descriptor each thread keeps
// (Utf8ToCp949Converter).
class Converter {
public:
    Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {
        if (cd_ == reinterpret_cast<iconv_t>(-1))
            throw std::runtime_error(std::string("iconv cannot convert ") + from + " to " + to);
    }
    ~Converter() { iconv_close(cd_); }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    // Converts all of `in`; on a byte sequence that does not convert, returns
    // false and the offset of the sequence.
    bool Run(std::string_view in, std::string& out, std::size_t& badOffset) {
        out.clear();
        // Nothing an earlier conversion left (a failed one stops mid-text) carries over.
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        char* src = const_cast<char*>(in.data());
        std::size_t left = in.size();
        char buffer[1024];
        while (left > 0) {
            char* dst = buffer;
            std::size_t room = sizeof buffer;
            std::size_t rc = iconv(cd_, &src, &left, &dst, &room);
            out.append(buffer, dst);
            if (rc == static_cast<std::size_t>(-1) && errno != E2BIG) {
                badOffset = in.size() - left;
                return false;
            }
        }
        return true;
    }

private:
    iconv_t cd_;
};

// The character of a UTF-8 text at `offset` (one code point), for messages.
std::string_view Utf8CharAt(std::string_view utf8, std::size_t offset) {
    std::size_t end = offset + 1;
    while (end < utf8.size() && (static_cast<unsigned char>(utf8[end]) & 0xC0) == 0x80) ++end;
    return utf8.substr(offset, end - offset);
}

EEncodingError InvalidByte(std::string_view cp949, std::size_t pos) {
    const char* digits = "0123456789ABCDEF";
    auto b = static_cast<unsigned char>(cp949[pos]);
    return EEncodingError(std::string("Invalid code page 949 byte 0x") + digits[b >> 4] + digits[b & 15] +
                              " at position " + std::to_string(pos),
                          pos);
}

// This thread's descriptor for UTF-8 to CP949, opened at its first use: the
// ledger converts every text it stores, one short value at a time. Kept per
// thread, so no two conversions ever share one.
Converter& Utf8ToCp949Converter() {
    thread_local Converter converter("CP949", "UTF-8");
    return converter;
}

// The converter's answer, and its refusal with the character it stopped at.
std::string Utf8ToCp949ByConverter(std::string_view utf8) {
    std::string out;
    std::size_t bad = 0;
    if (!Utf8ToCp949Converter().Run(utf8, out, bad))
        throw EEncodingError("The character \"" + std::string(Utf8CharAt(utf8, bad)) +
                                 "\" cannot be stored in Korean text (code page 949)",
                             bad);
    return out;
}

// CP949 to UTF-16 by table: index files compare through it, so it must be
// fast. Entry 0 means "no character" (NUL itself is single-byte 0).
class Utf16Table {
public:
    Utf16Table() : units_(0x10000, u'\0') {
        Converter converter("UTF-16LE", "CP949");
        for (unsigned b = 0; b < 0x80; ++b) units_[b] = static_cast<char16_t>(b);
        for (unsigned lead = 0x81; lead <= 0xFE; ++lead)
            for (unsigned trail = 0x41; trail <= 0xFE; ++trail)
                units_[lead << 8 | trail] = Decode(converter, lead, trail);
    }
    // The UTF-16 unit of the character at `i`, and its length in bytes; 0
    // length when the bytes there are not CP949.
    char16_t At(std::string_view s, std::size_t i, std::size_t& length) const {
        auto b = static_cast<unsigned char>(s[i]);
        if (b < 0x80) {
            length = 1;
            return b;
        }
        length = 0;
        if (!IsCp949LeadByte(b) || i + 1 >= s.size()) return 0;
        char16_t u = units_[b << 8 | static_cast<unsigned char>(s[i + 1])];
        if (u != 0) length = 2;
        return u;
    }
    // The unit of the two-byte code (lead << 8 | trail); 0 for none.
    char16_t UnitOf(unsigned code) const { return units_[code]; }

private:
    static char16_t Decode(Converter& converter, unsigned lead, unsigned trail) {
        const char in[2] = {static_cast<char>(lead), static_cast<char>(trail)};
        std::string out;
        std::size_t bad = 0;
        if (!converter.Run(std::string_view(in, 2), out, bad) || out.size() != 2) return 0;
        return static_cast<char16_t>(static_cast<unsigned char>(out[0]) | static_cast<unsigned char>(out[1]) << 8);
    }
    std::vector<char16_t> units_;
};

const Utf16Table& TheUtf16Table() {
    static const Utf16Table table;
    return table;
}

// UTF-16 unit to CP949 code (lead << 8 | trail), the inverse of the table
// above: the texts the ledger stores are short and mostly Korean, and a
// converter's call costs more than their characters. 0 where no code maps
// to the unit, or more than one does: such a text goes through the converter,
// which decides it as it always did.
class Cp949CodeTable {
public:
    Cp949CodeTable() : codes_(0x10000, 0) {
        const Utf16Table& units = TheUtf16Table();
        for (unsigned code = 0x8100; code <= 0xFEFF; ++code) {
            const char16_t u = units.UnitOf(code);
            if (u == 0 || !IsCp949LeadByte(static_cast<unsigned char>(code >> 8))) continue;
            codes_[u] = codes_[u] == 0 ? static_cast<std::uint16_t>(code) : Ambiguous;
        }
    }
    std::uint16_t CodeOf(char16_t u) const { return codes_[u] == Ambiguous ? 0 : codes_[u]; }

private:
    // A unit more than one code maps to; no CP949 code ends in 0xFF, so
    // this is none of them.
    static constexpr std::uint16_t Ambiguous = 0xFFFF;
    std::vector<std::uint16_t> codes_;
};

const Cp949CodeTable& TheCp949CodeTable() {
    static const Cp949CodeTable table;
    return table;
}

// Eight bytes a step: a statement's lines are mostly long and all ASCII.
bool IsAscii(std::string_view s) {
    constexpr std::uint64_t HighBits = 0x8080808080808080ull;
    std::size_t i = 0;
    for (; i + 8 <= s.size(); i += 8) {
        std::uint64_t word;
        std::memcpy(&word, s.data() + i, sizeof word);
        if ((word & HighBits) != 0) return false;
    }
    for (; i < s.size(); ++i)
        if (static_cast<unsigned char>(s[i]) >= 0x80) return false;
    return true;
}

// The code point of the well-formed UTF-8 sequence of one to three bytes at
// `i` and its length; 0 length for anything else (a cut or overlong
// sequence, a stray continuation byte, four bytes), which only the converter
// answers. A surrogate decodes, but no CP949 code has one.
char32_t Utf8BmpAt(std::string_view s, std::size_t i, std::size_t& length) {
    const auto byte = [&s](std::size_t at) { return static_cast<unsigned char>(s[at]); };
    const auto continues = [&](std::size_t at) { return at < s.size() && (byte(at) & 0xC0) == 0x80; };
    const unsigned char b = byte(i);
    length = 0;
    if (b < 0x80) {
        length = 1;
        return b;
    }
    if (b >= 0xC2 && b <= 0xDF && continues(i + 1)) {
        length = 2;
        return (b & 0x1Fu) << 6 | (byte(i + 1) & 0x3Fu);
    }
    if ((b & 0xF0) != 0xE0 || !continues(i + 1) || !continues(i + 2)) return 0;
    const char32_t c = (b & 0x0Fu) << 12 | (byte(i + 1) & 0x3Fu) << 6 | (byte(i + 2) & 0x3Fu);
    if (c < 0x800) return 0;
    length = 3;
    return c;
}

// The text by the code table; nullopt when a character is not in it. No
// character takes more bytes in CP949 than in UTF-8: the text is written
// into room of its own length.
std::optional<std::string> Utf8ToCp949ByTable(std::string_view utf8) {
    const Cp949CodeTable& table = TheCp949CodeTable();
    std::string out(utf8.size(), '\0');
    char* to = out.data();
    for (std::size_t i = 0; i < utf8.size();) {
        std::size_t length = 0;
        const char32_t c = Utf8BmpAt(utf8, i, length);
        if (length == 0) return std::nullopt;
        i += length;
        if (c < 0x80) {
            *to++ = static_cast<char>(c);
            continue;
        }
        const std::uint16_t code = table.CodeOf(static_cast<char16_t>(c));
        if (code == 0) return std::nullopt;
        *to++ = static_cast<char>(code >> 8);
        *to++ = static_cast<char>(code & 0xFF);
    }
    out.resize(static_cast<std::size_t>(to - out.data()));
    return out;
}

std::u16string ToUtf16(std::string_view cp949, bool lenient) {
    const Utf16Table& table = TheUtf16Table();
    std::u16string out;
    out.reserve(cp949.size());
    for (std::size_t i = 0; i < cp949.size();) {
        std::size_t length = 0;
        char16_t u = table.At(cp949, i, length);
        if (length == 0) {
            if (!lenient) throw InvalidByte(cp949, i);
            u = static_cast<char16_t>(0xE000 + static_cast<unsigned char>(cp949[i]));
            length = 1;
        }
        out += u;
        i += length;
    }
    return out;
}

// CP949 characters are all in the basic plane: one to three bytes each.
// The UTF-8 of a unit written at `at`; past its last byte returned.
char* PutUtf8(char16_t u, char* at) {
    if (u < 0x80) {
        *at++ = static_cast<char>(u);
    } else if (u < 0x800) {
        *at++ = static_cast<char>(0xC0 | u >> 6);
        *at++ = static_cast<char>(0x80 | (u & 0x3F));
    } else {
        *at++ = static_cast<char>(0xE0 | u >> 12);
        *at++ = static_cast<char>(0x80 | (u >> 6 & 0x3F));
        *at++ = static_cast<char>(0x80 | (u & 0x3F));
    }
    return at;
}

}  // namespace

std::string Utf8ToCp949(std::string_view utf8) {
    // ASCII is the same bytes in both (a statement's text mostly is): no
    // table to look in for it.
    if (IsAscii(utf8)) return std::string(utf8);
    if (std::optional<std::string> byTable = Utf8ToCp949ByTable(utf8)) return std::move(*byTable);
    return Utf8ToCp949ByConverter(utf8);
}

std::string Cp949ToUtf8(std::string_view cp949) {
    const Utf16Table& table = TheUtf16Table();
    // A byte below 0x80 is one byte of UTF-8 and a two-byte character at most
    // three, so the text fits in half as much again: written through a
    // pointer into that room, then cut to its length, not appended byte by
    // byte with a check of the room at each.
    std::string out(cp949.size() + cp949.size() / 2, '\0');
    char* at = out.data();
    for (std::size_t i = 0; i < cp949.size();) {
        if (const auto b = static_cast<unsigned char>(cp949[i]); b < 0x80) {
            *at++ = static_cast<char>(b);
            ++i;
            continue;
        }
        std::size_t length = 0;
        const char16_t u = table.At(cp949, i, length);
        if (length == 0) throw InvalidByte(cp949, i);
        at = PutUtf8(u, at);
        i += length;
    }
    out.resize(static_cast<std::size_t>(at - out.data()));
    return out;
}

std::u16string Cp949ToUtf16(std::string_view cp949) { return ToUtf16(cp949, false); }

std::u16string Cp949ToUtf16Lenient(std::string_view cp949) { return ToUtf16(cp949, true); }

std::string Cp949ToDisplay(std::string_view cp949) {
    std::string utf8 = Cp949ToUtf8(cp949);
    // 0x5C is never a trail byte, so every `\` in the UTF-8 text was a 0x5C.
    std::string out;
    out.reserve(utf8.size());
    for (char c : utf8) {
        if (c == '\\')
            out += WonSignUtf8;
        else
            out += c;
    }
    return out;
}

std::string DisplayToCp949(std::string_view utf8) {
    std::string plain;
    plain.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size();) {
        if (utf8.substr(i, WonSignUtf8.size()) == WonSignUtf8) {
            plain += '\\';
            i += WonSignUtf8.size();
        } else {
            plain += utf8[i++];
        }
    }
    try {
        return Utf8ToCp949(plain);
    } catch (const EEncodingError& e) {
        // Report the position in the caller's text, not in the shortened one.
        std::size_t pos = 0;
        for (std::size_t i = 0, p = 0; i < utf8.size() && p < e.Position(); ++p) {
            i += utf8.substr(i, WonSignUtf8.size()) == WonSignUtf8 ? WonSignUtf8.size() : 1;
            pos = i;
        }
        throw EEncodingError(e.Message(), pos);
    }
}

bool CanHoldInCp949(std::string_view utf8) {
    try {
        DisplayToCp949(utf8);
        return true;
    } catch (const EEncodingError&) {
        return false;
    }
}

std::string_view CutCp949(std::string_view cp949, std::size_t maxBytes) noexcept {
    std::size_t end = 0;
    while (end < cp949.size()) {
        std::size_t len = IsCp949LeadByte(static_cast<unsigned char>(cp949[end])) ? 2 : 1;
        if (end + len > maxBytes || end + len > cp949.size()) break;
        end += len;
    }
    return cp949.substr(0, end);
}

}  // namespace orrisel::os
