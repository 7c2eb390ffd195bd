/*
 * Byte-level string helpers. Positions are counted from 1 and 0 means not found. ExtractNthWord
 * finds its start with NthWordPosition, then scans to the next delimiter.
 */
#include "controls/StrUtils.h"

namespace orrisel::controls {

TCharSet CharSet(std::string_view chars) {
    TCharSet set;
    for (unsigned char c : chars) set.set(c);
    return set;
}

// The search resumes after each match. For example, "aaa" with "aa" → "b" gives "ba".
std::string ReplaceAllText(const std::string& s, const std::string& oldPattern, const std::string& newPattern) {
    if (oldPattern.empty()) return s;
    std::string result;
    size_t from = 0;
    for (size_t at; (at = s.find(oldPattern, from)) != std::string::npos; from = at + oldPattern.size())
        result.append(s, from, at - from).append(newPattern);
    return result.append(s, from, std::string::npos);
}

std::string DeleteChars(const std::string& s, char ch) {
    std::string result;
    for (char c : s)
        if (c != ch) result += c;
    return result;
}

std::string DeleteLeadingSpaces(const std::string& s) {
    size_t first = s.find_first_not_of(' ');
    return first == std::string::npos ? std::string() : s.substr(first);
}

std::string DeleteTrailingSpaces(const std::string& s) {
    size_t last = s.find_last_not_of(' ');
    return last == std::string::npos ? std::string() : s.substr(0, last + 1);
}

std::string TrimOuterSpaces(const std::string& s) { return DeleteLeadingSpaces(DeleteTrailingSpaces(s)); }

// A zero or negative count gives an empty string.
std::string RepeatChar(char ch, int count) { return count < 1 ? std::string() : std::string(size_t(count), ch); }

// Each round skips delimiters, counts one word, then skips the word. For example, n=2 in "  ab cd"
// with space as delimiter counts "ab" first, then finds 'c' at index 5 and returns 6. An n below 1
// returns 0.
int NthWordPosition(int n, const std::string& s, const TCharSet& delims) {
    auto isDelim = [&](size_t i) { return delims.test(static_cast<unsigned char>(s[i])); };
    int count = 0;
    for (size_t i = 0; i < s.size() && n >= 1;) {
        while (i < s.size() && isDelim(i)) ++i;
        if (i >= s.size()) break;
        if (++count == n) return static_cast<int>(i) + 1;
        while (i < s.size() && !isDelim(i)) ++i;
    }
    return 0;
}

std::string ExtractNthWord(int n, const std::string& s, const TCharSet& delims) {
    int position = NthWordPosition(n, s, delims);
    if (position == 0) return {};
    // This turns the 1-based start back into an index and scans forward to the next delimiter or
    // the end.
    size_t end = position - 1;
    while (end < s.size() && !delims.test(static_cast<unsigned char>(s[end]))) ++end;
    return s.substr(position - 1, end - (position - 1));
}

bool HasAnyChar(const std::string& s, const std::string& chars) {
    // An empty set of characters never matches.
    return !chars.empty() && s.find_first_of(chars) != std::string::npos;
}

}  // namespace orrisel::controls
