#pragma once
// String routines the controls share. Strings are CP949 bytes counted from
// 1; each routine returns a new string.
#include <bitset>
#include <string>
#include <string_view>

namespace orrisel::controls {

using TCharSet = std::bitset<256>;
TCharSet CharSet(std::string_view chars);

// Every occurrence of `oldPattern`, left to right; the replacement text is
// never searched again, and an empty pattern finds nothing.
std::string ReplaceAllText(const std::string& s, const std::string& oldPattern, const std::string& newPattern);
std::string DeleteChars(const std::string& s, char ch);
// Blanks are the space character only.
std::string DeleteLeadingSpaces(const std::string& s);
std::string DeleteTrailingSpaces(const std::string& s);
std::string TrimOuterSpaces(const std::string& s);
std::string RepeatChar(char ch, int count);
// Words are maximal runs of bytes outside `delims`, counted from 1; 0 or
// an empty word when there is no n-th word.
int NthWordPosition(int n, const std::string& s, const TCharSet& delims);
std::string ExtractNthWord(int n, const std::string& s, const TCharSet& delims);
bool HasAnyChar(const std::string& s, const std::string& chars);

}  // namespace orrisel::controls
