#include "engine/base/LocaleText.h"

#include <algorithm>
#include <cstring>

#include "engine/base/BaseRoutines.h"
#include "platform/os/Collation.h"
#include "platform/os/Cp949.h"
#include "platform/os/Cp949Map.h"

namespace orrisel::engine {

namespace {

constexpr std::size_t MaxMapped = 250;

std::string_view Span(const char* text, std::size_t length) {
    return length == 0 ? std::string_view(text) : std::string_view(text, length);
}

}  // namespace

std::uint32_t MakeLocaleId(std::uint16_t languageId, std::uint16_t sortId) {
    return os::MakeLocaleId(languageId, sortId);
}

int LocaleCompareStr(std::uint16_t localeId, std::uint16_t sortId, const char* a, const char* b,
                     std::size_t length, bool caseInsensitive) {
    // Equal bytes are equal in every order; most keys met in a search are.
    if (Span(a, length) == Span(b, length)) return 0;
    if (localeId != 0) {
        const os::Lcid lcid = MakeLocaleId(localeId, sortId);
        return caseInsensitive ? os::CompareIgnoreCase(lcid, Span(a, length), Span(b, length))
                               : os::CompareWordSort(lcid, Span(a, length), Span(b, length));
    }
    // Plain bytes; the case-insensitive form compares upper-cased copies.
    std::string left(Span(a, length)), right(Span(b, length));
    if (caseInsensitive) {
        left = os::AsciiUpperCase(left);
        right = os::AsciiUpperCase(right);
    }
    // Whole texts: the shorter one's terminating zero decides, so a prefix sorts first.
    const std::size_t n = length != 0 ? length : std::min(left.size(), right.size()) + 1;
    return CompareBytes(left.c_str(), right.c_str(), n);
}

std::string LocaleUpperCase(std::uint16_t localeId, std::uint16_t, std::string_view source) {
    if (localeId == 0) return os::AsciiUpperCase(source);
    return std::string(os::CutCp949(os::Cp949UpperCase(source), MaxMapped));
}

std::string LocaleLowerCase(std::uint16_t localeId, std::uint16_t, std::string_view source) {
    if (localeId == 0) return os::AsciiLowerCase(source);
    return std::string(os::CutCp949(os::Cp949LowerCase(source), MaxMapped));
}

bool SameFileName(std::string_view a, std::string_view b) {
    // Trimmed in place: names are compared for every file a session lists.
    const std::string_view left = TrimmedChar(a, ' '), right = TrimmedChar(b, ' ');
    // The comparison calls texts equal only when their upper-case bytes are,
    // and single-byte names have no other case: no collator is needed.
    const auto singleByte = [](std::string_view s) {
        return std::all_of(s.begin(), s.end(), [](char c) { return c != 0 && static_cast<unsigned char>(c) < 0x80; });
    };
    if (singleByte(left) && singleByte(right)) {
        const auto upper = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; };
        return std::equal(left.begin(), left.end(), right.begin(), right.end(),
                          [&](char x, char y) { return upper(x) == upper(y); });
    }
    return os::AnsiSameText(left, right);
}

}  // namespace orrisel::engine
