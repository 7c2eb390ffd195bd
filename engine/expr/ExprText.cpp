#include "engine/expr/ExprText.h"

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

}  // namespace orrisel::engine
