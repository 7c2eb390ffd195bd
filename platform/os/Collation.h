#pragma once
// Locale comparison of CP949 texts for index keys, filters and SQL. The
// texts go to UTF-16 and through the ICU collator of the locale; when the
// collator calls two different texts equal, their bytes decide, so the order
// is total and the same on every machine (index files depend on it).
//
// A text ends at its first zero byte or at the end of the view. Results are
// -1, 0 or 1. The locale is a Windows locale id (language id in the low 16
// bits, sort id above); 1042 is Korean. Locale 0 is not handled here: it
// means plain byte comparison, which is the caller's own.
#include <cstdint>
#include <string>
#include <string_view>

namespace orrisel::os {

using Lcid = std::uint32_t;
constexpr Lcid LcidKorean = 1042;
constexpr Lcid LcidUsEnglish = 1033;

constexpr Lcid MakeLocaleId(std::uint16_t languageId, std::uint16_t sortId) noexcept {
    return (static_cast<Lcid>(sortId) << 16) | languageId;
}

// Punctuation and symbols are ordinary characters that sort before digits and
// letters (the string sort of index keys).
int CompareStringSort(Lcid lcid, std::string_view a, std::string_view b);
// Hyphens and apostrophes are passed over, so "co-op" sorts beside "coop";
// texts equal apart from them fall back to the string sort.
int CompareWordSort(Lcid lcid, std::string_view a, std::string_view b);
// The word sort without regard to letter case (full-width and Greek and
// Cyrillic letters included); texts that differ only in case are equal.
int CompareIgnoreCase(Lcid lcid, std::string_view a, std::string_view b);

// The collator's sort key of a text: two texts' sort keys compared as
// unsigned bytes order them as CompareStringSort does before its byte
// tie-break. For callers that compare the same texts many times.
std::string CollationSortKey(Lcid lcid, std::string_view text);

// Whether the locale's language is known here (a collator exists for it);
// the sort id is not checked. Unknown languages compare in the root order.
bool IsValidLocale(Lcid lcid);

// The user's locale (Korean): case-sensitive word sort, and without regard to case.
int AnsiCompareStr(std::string_view a, std::string_view b);
int AnsiCompareText(std::string_view a, std::string_view b);
// Whether AnsiCompareText calls the two equal. Texts whose upper-case bytes
// differ never are, so unlike names are told apart without the collator.
bool AnsiSameText(std::string_view a, std::string_view b);

}  // namespace orrisel::os
