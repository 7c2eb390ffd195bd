/*
 * Matches a name against a wildcard pattern in three steps. Both strings are split into CP949
 * characters with ASCII letters lowered. The pattern is parsed into literal, any, star and set
 * tokens. The tokens are then matched with one backtracking point. A malformed pattern yields no
 * tokens, so it matches nothing.
 */
#include "zip/Wildcard.h"

#include "platform/os/Cp949.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <vector>

namespace orrisel::zip {

namespace {

using Char = std::uint16_t;  // one CP949 character: a byte, or lead << 8 | trail

Char Lower(Char c) { return c >= 'A' && c <= 'Z' ? static_cast<Char>(c + 32) : c; }

std::vector<Char> Characters(std::string_view text) {
    std::vector<Char> out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto b = static_cast<unsigned char>(text[i]);
        // A lead byte joins the next byte into one 16-bit character, so a trail byte such as 'A'
        // is neither lowered nor matched alone. A lead byte at the very end stays a single byte.
        if (os::IsCp949LeadByte(b) && i + 1 < text.size()) {
            out.push_back(static_cast<Char>(b << 8 | static_cast<unsigned char>(text[++i])));
        } else {
            out.push_back(Lower(b));
        }
    }
    return out;
}

struct Token {
    enum Kind { Literal, Any, Star, Set } kind = Literal;
    Char c = 0;
    bool negate = false;
    std::vector<std::pair<Char, Char>> ranges;

    // Star tokens never get here, since MatchTokens tests for them first. Comparing the hit with
    // negate flips the answer for '<!...>' sets.
    bool Matches(Char x) const {
        if (kind == Any) return true;
        if (kind == Literal) return x == c;
        bool hit = false;
        for (auto [lo, hi] : ranges) hit = hit || (x >= lo && x <= hi);
        return hit != negate;
    }
};

// nullopt for a malformed set: an empty one, a range without its end, no '>'.
std::optional<std::vector<Token>> Parse(const std::vector<Char>& pattern) {
    std::vector<Token> tokens;
    for (std::size_t p = 0; p < pattern.size();) {
        Token token;
        const Char c = pattern[p++];
        if (c == '*') {
            token.kind = Token::Star;
        } else if (c == '?') {
            token.kind = Token::Any;
        } else if (c != '<') {
            token.c = c;
        } else {
            // Set items were lowered with the rest of the pattern, so '<A-C>' works as '<a-c>'.
            token.kind = Token::Set;
            if (p < pattern.size() && (pattern[p] == '!' || pattern[p] == '^')) {
                token.negate = true;
                ++p;
            }
            while (p < pattern.size() && pattern[p] != '>') {
                Char first = pattern[p++];
                Char last = first;
                if (p < pattern.size() && pattern[p] == '-') {
                    if (p + 1 >= pattern.size() || pattern[p + 1] == '>') return std::nullopt;
                    last = pattern[p + 1];
                    p += 2;
                }
                // Ends are ordered, so '<c-a>' equals '<a-c>'. A leading '-' is a plain item:
                // '<-x>' holds '-' and 'x'.
                token.ranges.emplace_back(std::min(first, last), std::max(first, last));
            }
            // Running out before '>' is malformed, and so is a set with no items, as in '<>' or
            // '<!>'.
            if (p >= pattern.size() || token.ranges.empty()) return std::nullopt;
            ++p;
        }
        tokens.push_back(std::move(token));
    }
    return tokens;
}

// Greedy match with one remembered star: linear in practice, never exponential.
bool MatchTokens(const std::vector<Token>& pattern, const std::vector<Char>& text) {
    // starP is the token after the last star, and starT is where that star's run last ended. On a
    // mismatch the star takes one more character. Example: 'a*b' against 'axb': 'a' matches, the
    // star sets starP=2 and starT=1, then 'b' fails on 'x', so t becomes 2 and 'b' matches, ending
    // with p=3.
    std::size_t p = 0, t = 0;
    std::size_t starP = std::string_view::npos, starT = 0;
    while (t < text.size()) {
        if (p < pattern.size() && pattern[p].kind == Token::Star) {
            starP = ++p;
            starT = t;
        } else if (p < pattern.size() && pattern[p].Matches(text[t])) {
            ++p;
            ++t;
        } else if (starP != std::string_view::npos) {
            p = starP;
            t = ++starT;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p].kind == Token::Star) ++p;
    return p == pattern.size();
}

}  // namespace

bool IsMatch(std::string_view pattern, std::string_view text) {
    if (pattern == "*") return true;
    const auto tokens = Parse(Characters(pattern));
    return tokens && MatchTokens(*tokens, Characters(text));
}

bool HasWildcards(std::string_view text) noexcept {
    return text.find_first_of("*?<>|") != std::string_view::npos;
}

}  // namespace orrisel::zip
