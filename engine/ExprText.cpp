/*
 * Implements the evaluator's text rules over CP949 bytes. Every walk steps with CharLengthAt, so a
 * lead byte and its trail byte move together. Comparison and case mapping fold only single-byte
 * letters through MapSingleBytes. LIKE matching first splits both texts into characters, then
 * fills a table of suffix matches.
 */
#include "engine/ExprText.h"

#include <algorithm>
#include <vector>

namespace orrisel::engine {

namespace {
bool IsLeadByte(unsigned char c) { return c >= 0x81 && c <= 0xFE; }

// Byte offsets where characters start, with the end appended.
std::vector<std::size_t> CharStarts(std::string_view text) {
    std::vector<std::size_t> starts;
    // A lead byte in the last position counts as one byte, so the walk never steps past the end.
    for (std::size_t i = 0; i < text.size(); i += CharLengthAt(text, i)) starts.push_back(i);
    starts.push_back(text.size());
    return starts;
}

template <typename Map>
std::string MapSingleBytes(std::string_view text, Map map) {
    std::string out(text);
    for (std::size_t i = 0; i < out.size();) {
        const std::size_t n = CharLengthAt(out, i);
        if (n == 1) out[i] = static_cast<char>(map(static_cast<unsigned char>(out[i])));
        i += n;
    }
    return out;
}

unsigned char ToUpper(unsigned char c) { return c >= 'a' && c <= 'z' ? c - 32 : c; }
unsigned char ToLower(unsigned char c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; }
}  // namespace

std::size_t CharLengthAt(std::string_view text, std::size_t i) {
    return IsLeadByte(static_cast<unsigned char>(text[i])) && i + 1 < text.size() ? 2 : 1;
}

std::string CutAtCharBoundary(std::string text, std::size_t maxBytes) {
    if (text.size() <= maxBytes) return text;
    std::size_t end = 0;
    while (end < text.size()) {
        const std::size_t n = CharLengthAt(text, end);
        // Example: "A" followed by a two-byte character, with maxBytes 2. The second character
        // would end at byte 3, so the text is cut to "A".
        if (end + n > maxBytes) break;
        end += n;
    }
    text.resize(end);
    return text;
}

int CompareExprText(std::uint16_t, std::uint16_t, std::string_view a, std::string_view b,
                    bool caseInsensitive, std::size_t partialLength) {
    std::string x(a), y(b);
    if (partialLength > 0) {
        // The cut is in bytes: partialLength 3 on "ABCD" and "ABCX" compares "ABC" with "ABC" and
        // gives 0.
        x = x.substr(0, partialLength);
        y = y.substr(0, partialLength);
    }
    if (caseInsensitive) {
        x = MapSingleBytes(x, ToUpper);
        y = MapSingleBytes(y, ToUpper);
    }
    const int c = std::string_view(x).compare(y);
    // std::string_view compares chars through char_traits<char>, which orders
    // as unsigned bytes.
    return c < 0 ? -1 : c > 0 ? 1 : 0;
}

std::string UpperExprText(std::uint16_t, std::uint16_t, std::string_view text) {
    return MapSingleBytes(text, ToUpper);
}

std::string LowerExprText(std::uint16_t, std::uint16_t, std::string_view text) {
    return MapSingleBytes(text, ToLower);
}

bool MatchLikeByCharacter(std::string_view value, std::string_view pattern) {
    const auto vs = CharStarts(value), ps = CharStarts(pattern);
    const std::size_t n = vs.size() - 1, m = ps.size() - 1;
    auto pchar = [&](std::size_t j) { return pattern.substr(ps[j], ps[j + 1] - ps[j]); };
    auto vchar = [&](std::size_t i) { return value.substr(vs[i], vs[i + 1] - vs[i]); };
    // match[i][j]: value from character i matches pattern from character j.
    std::vector<std::vector<char>> match(n + 1, std::vector<char>(m + 1, 0));
    // Filled from the ends backwards, so each cell reads only cells already set to its right or
    // below.
    for (std::size_t i = n + 1; i-- > 0;) {
        for (std::size_t j = m + 1; j-- > 0;) {
            bool ok = false;
            // A final "%" matches even when the value is used up. Example: value "ab" with pattern
            // "a%": match[0][0] needs 'a' to equal 'a' and match[1][1], which this case sets.
            if (j + 1 == m && pchar(j) == "%") ok = true;
            else if (i == n) ok = j == m;
            else if (j == m) ok = false;
            else if (pchar(j) == "%") ok = match[i][j + 1] || match[i + 1][j];
            else if (pchar(j) == "_") ok = match[i + 1][j + 1];
            else ok = pchar(j) == vchar(i) && match[i + 1][j + 1];
            match[i][j] = ok;
        }
    }
    return match[0][0];
}

}  // namespace orrisel::engine
