#pragma once
// Locale-aware comparison and case mapping of engine texts. Locale id 0
// means plain bytes with A-Z casing; the trail byte of a double-byte
// character is never case-mapped.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace orrisel::engine {

std::uint32_t MakeLocaleId(std::uint16_t languageId, std::uint16_t sortId);

// -1, 0 or 1 for two zero-terminated texts, over `length` bytes, or the
// whole texts when length is 0. The callers' buffers are never changed.
int LocaleCompareStr(std::uint16_t localeId, std::uint16_t sortId, const char* a, const char* b,
                     std::size_t length, bool caseInsensitive);

// At most 250 bytes come back from a locale mapping.
std::string LocaleUpperCase(std::uint16_t localeId, std::uint16_t sortId, std::string_view source);
std::string LocaleLowerCase(std::uint16_t localeId, std::uint16_t sortId, std::string_view source);

// Names equal after trimming blanks, compared as the user's locale does
// without regard to letter case.
bool SameFileName(std::string_view a, std::string_view b);

}  // namespace orrisel::engine
