#include "engine/expr/ExprText.h"

#include <cstring>

#include "platform/os/Cp949.h"

namespace orrisel::engine {

std::size_t CharLengthAt(std::string_view text, std::size_t i) {
    return os::IsCp949LeadByte(static_cast<unsigned char>(text[i])) && i + 1 < text.size() ? 2 : 1;
}

// Greedy, going back only to the last "%" met: a later "%" can absorb
// whatever an earlier one would, so no other choice needs trying.
bool MatchLikeByCharacter(std::string_view value, std::string_view pattern) {
    const std::size_t n = value.size(), m = pattern.size();
    auto width = [](std::string_view text, std::size_t at) { return at < text.size() ? CharLengthAt(text, at) : 0; };
    std::size_t i = 0, j = 0;
    std::size_t star = std::string_view::npos, mark = 0;
    while (i < n) {
        const std::size_t pw = width(pattern, j), vw = width(value, i);
        if (pw == 1 && pattern[j] == '%') {
            if (j + 1 == m) return true;
            star = j;
            mark = i;
            ++j;
            continue;
        }
        const bool any = pw == 1 && pattern[j] == '_';
        if (pw != 0 && (any || pattern.substr(j, pw) == value.substr(i, vw))) {
            i += vw;
            j += pw;
            continue;
        }
        if (star == std::string_view::npos) return false;
        mark += width(value, mark);
        i = mark;
        j = star + 1;
    }
    // An exhausted value matches an exhausted pattern, or one final "%".
    return j == m || (j + 1 == m && pattern[j] == '%');
}

std::string_view ContainedLikeText(std::string_view pattern) {
    const std::size_t m = pattern.size();
    if (m < 3 || pattern.front() != '%') return {};
    std::size_t j = 1;
    while (j < m - 1) {
        if (pattern[j] == '%' || pattern[j] == '_') return {};
        j += CharLengthAt(pattern, j);
    }
    // The last "%" must stand as a character of its own, not as a trail byte.
    if (j != m - 1 || pattern[j] != '%') return {};
    return pattern.substr(1, m - 2);
}

// Every character of `text` is whole (a lone lead byte would have taken the
// "%" after it), so equal bytes from a character start are equal characters.
// Values are short: one walk over the character starts, testing each,
// costs less than a byte search whose hits are then walked to.
bool ContainsAtCharacterStart(std::string_view value, std::string_view text) {
    if (text.empty()) return true;
    if (text.size() > value.size()) return false;
    const std::size_t last = value.size() - text.size();
    for (std::size_t at = 0; at <= last; at += CharLengthAt(value, at)) {
        if (value[at] == text.front() && std::memcmp(value.data() + at, text.data(), text.size()) == 0) return true;
    }
    return false;
}

bool MatchLike(std::string_view value, std::string_view pattern) {
    const std::string_view text = ContainedLikeText(pattern);
    return text.empty() ? MatchLikeByCharacter(value, pattern) : ContainsAtCharacterStart(value, text);
}

}  // namespace orrisel::engine
