#include "engine/expr/ExprText.h"

#include <vector>

#include "platform/os/Cp949.h"

namespace orrisel::engine {

namespace {
// Byte offsets where characters start, with the end appended.
std::vector<std::size_t> CharStarts(std::string_view text) {
    std::vector<std::size_t> starts;
    for (std::size_t i = 0; i < text.size(); i += CharLengthAt(text, i)) starts.push_back(i);
    starts.push_back(text.size());
    return starts;
}
}  // namespace

std::size_t CharLengthAt(std::string_view text, std::size_t i) {
    return os::IsCp949LeadByte(static_cast<unsigned char>(text[i])) && i + 1 < text.size() ? 2 : 1;
}

bool MatchLikeByCharacter(std::string_view value, std::string_view pattern) {
    const auto vs = CharStarts(value), ps = CharStarts(pattern);
    const std::size_t n = vs.size() - 1, m = ps.size() - 1;
    auto pchar = [&](std::size_t j) { return pattern.substr(ps[j], ps[j + 1] - ps[j]); };
    auto vchar = [&](std::size_t i) { return value.substr(vs[i], vs[i + 1] - vs[i]); };
    // match[i][j]: the value from character i matches the pattern from character j.
    std::vector<std::vector<char>> match(n + 1, std::vector<char>(m + 1, 0));
    for (std::size_t i = n + 1; i-- > 0;) {
        for (std::size_t j = m + 1; j-- > 0;) {
            bool ok = false;
            if (j + 1 == m && pchar(j) == "%") ok = true;
            else if (i == n || j == m) ok = i == n && j == m;
            else if (pchar(j) == "%") ok = match[i][j + 1] || match[i + 1][j];
            else if (pchar(j) == "_") ok = match[i + 1][j + 1];
            else ok = pchar(j) == vchar(i) && match[i + 1][j + 1];
            match[i][j] = ok;
        }
    }
    return match[0][0];
}

}  // namespace orrisel::engine
