#pragma once
// Text rules of the evaluator on CP949 bytes: comparison, case mapping and
// LIKE, all aware that a lead byte 0x81-0xFE and its trail byte are one
// character. Locale-ordered comparison and locale casing belong to the
// platform collation; until it is in the tree a locale compares by bytes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace orrisel::engine {

// Length in bytes of the character starting at text[i].
std::size_t CharLengthAt(std::string_view text, std::size_t i);

// The longest prefix of at most maxBytes that does not split a character.
std::string CutAtCharBoundary(std::string text, std::size_t maxBytes);

// -1, 0 or 1. Case-insensitive folds A-Z outside double-byte characters;
// a partial length compares only that many leading bytes (0 = whole texts).
int CompareExprText(std::uint16_t localeId, std::uint16_t sortId, std::string_view a,
                    std::string_view b, bool caseInsensitive, std::size_t partialLength = 0);

// A-Z / a-z mapping that leaves double-byte characters whole.
std::string UpperExprText(std::uint16_t localeId, std::uint16_t sortId, std::string_view text);
std::string LowerExprText(std::uint16_t localeId, std::uint16_t sortId, std::string_view text);

// SQL LIKE by character: "%" any run, "_" one character, case-sensitive, no
// escape. A remaining pattern of exactly "%" matches any rest; an exhausted
// value matches only an exhausted pattern. Time O(n*m).
bool MatchLikeByCharacter(std::string_view value, std::string_view pattern);

}  // namespace orrisel::engine
