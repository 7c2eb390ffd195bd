#pragma once
// Character rules the evaluator adds on CP949 bytes: a lead byte 0x81-0xFE
// and its trail byte are one character, for LIKE and for trimming.
#include <cstddef>
#include <string_view>

namespace orrisel::engine {

// Length in bytes of the character starting at text[i].
std::size_t CharLengthAt(std::string_view text, std::size_t i);

// SQL LIKE by character: "%" any run, "_" one character, case-sensitive, no
// escape. A remaining pattern of exactly "%" matches any rest; an exhausted
// value matches only an exhausted pattern. No allocation; O(n*m) at worst.
bool MatchLikeByCharacter(std::string_view value, std::string_view pattern);

// The text between the percent signs of a pattern "%text%" whose text holds
// no other "%" or "_" (read by character, so a lead byte takes the byte
// after it); empty for any other pattern.
std::string_view ContainedLikeText(std::string_view pattern);

// Whether `text` occurs in `value` starting on a character: a byte search
// that skips matches beginning on a trail byte.
bool ContainsAtCharacterStart(std::string_view value, std::string_view text);

// LIKE as MatchLikeByCharacter gives it; "%text%" through the byte search.
bool MatchLike(std::string_view value, std::string_view pattern);

}  // namespace orrisel::engine
