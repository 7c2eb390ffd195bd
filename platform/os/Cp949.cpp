#include "platform/os/Cp949.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <stdexcept>
#include <vector>

namespace orrisel::os {
namespace {

constexpr std::string_view WonSignUtf8 = "\xE2\x82\xA9";  // U+20A9

// An iconv descriptor, each conversion from its initial state. Opening one
// costs more than converting a short text: the texts read most (CP949 to
// Unicode) go through the table below, and the texts stored (Unicode to CP949)
// through a descriptor each thread keeps (Utf8ToCp949Converter).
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

}  // namespace

std::string Utf8ToCp949(std::string_view utf8) {
    // ASCII is the same bytes in both (a statement's text mostly is): no
    // converter to open for it.
    if (std::all_of(utf8.begin(), utf8.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
        return std::string(utf8);
    std::string out;
    std::size_t bad = 0;
    if (!Utf8ToCp949Converter().Run(utf8, out, bad))
        throw EEncodingError("The character \"" + std::string(Utf8CharAt(utf8, bad)) +
                                 "\" cannot be stored in Korean text (code page 949)",
                             bad);
    return out;
}

namespace {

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
void AppendUtf8(char16_t u, std::string& out) {
    if (u < 0x80) {
        out += static_cast<char>(u);
    } else if (u < 0x800) {
        out += static_cast<char>(0xC0 | u >> 6);
        out += static_cast<char>(0x80 | (u & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | u >> 12);
        out += static_cast<char>(0x80 | (u >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (u & 0x3F));
    }
}

}  // namespace

std::string Cp949ToUtf8(std::string_view cp949) {
    const Utf16Table& table = TheUtf16Table();
    std::string out;
    out.reserve(cp949.size() + cp949.size() / 2);
    for (std::size_t i = 0; i < cp949.size();) {
        std::size_t length = 0;
        const char16_t u = table.At(cp949, i, length);
        if (length == 0) throw InvalidByte(cp949, i);
        AppendUtf8(u, out);
        i += length;
    }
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
