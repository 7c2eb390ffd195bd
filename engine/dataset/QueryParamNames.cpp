#include "engine/dataset/QueryParamNames.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "engine/dataset/DbParams.h"

namespace orrisel::engine {

namespace {

bool IsQuote(char c) { return c == '\'' || c == '"'; }

// Where the next colon or quote lies, for a scan that only moves forward.
// Each of the three is looked for with memchr, many bytes a step, and its
// place kept until the scan passes it: most of a statement's bytes lie in
// long plain runs, which a byte-by-byte test spent most of the scan on.
class TRunEnds {
public:
    explicit TRunEnds(std::string_view text) : text_(text) {
        for (std::size_t i = 0; i < next_.size(); ++i) next_[i] = Find(kEnds[i], 0);
    }
    // The first colon or quote at `at` or after it; the text's end if none.
    std::size_t From(std::size_t at) {
        std::size_t end = text_.size();
        for (std::size_t i = 0; i < next_.size(); ++i) {
            if (next_[i] < at) next_[i] = Find(kEnds[i], at);
            end = std::min(end, next_[i]);
        }
        return end;
    }

private:
    static constexpr std::array<char, 3> kEnds = {':', '\'', '"'};

    std::size_t Find(char c, std::size_t at) const {
        if (at >= text_.size()) return text_.size();
        const void* found = std::memchr(text_.data() + at, c, text_.size() - at);
        return found != nullptr ? static_cast<std::size_t>(static_cast<const char*>(found) - text_.data())
                                : text_.size();
    }

    std::string_view text_;
    std::array<std::size_t, 3> next_{};
};

std::size_t CountColons(std::string_view text) {
    std::size_t count = 0;
    const char* at = text.data();
    const char* const end = at + text.size();
    while (at != end) {
        const void* found = std::memchr(at, ':', static_cast<std::size_t>(end - at));
        if (found == nullptr) break;
        at = static_cast<const char*>(found) + 1;
        ++count;
    }
    return count;
}

bool EndsName(char c) { return c == '\n' || c == '\r' || c == ' ' || c == ')' || c == ',' || c == ';'; }

// Where the name after the colon at `colon` begins: past blanks that a name
// follows, so ": Name" is the parameter Name and not an empty one.
std::size_t NameStart(std::string_view text, std::size_t colon) {
    std::size_t at = colon + 1;
    while (at < text.size() && text[at] == ' ') ++at;
    return at < text.size() && !EndsName(text[at]) ? at : colon + 1;
}

std::string StripQuotes(std::string_view name) {
    if (!name.empty() && IsQuote(name.front())) {
        const char quote = name.front();
        name.remove_prefix(1);
        if (!name.empty() && name.back() == quote) name.remove_suffix(1);
    }
    return std::string(name);
}

}  // namespace

void MakeTextRoom(std::string& text, std::size_t more) {
    constexpr std::size_t FirstRoom = 256;
    const std::size_t needed = text.size() + more;
    if (needed > text.capacity()) text.reserve(std::max({needed, 2 * text.capacity(), FirstRoom}));
}

void TParamNameScan::Scan(std::string_view piece) {
    std::string& out = text;
    MakeTextRoom(out, piece.size());
    // Each name starts at a colon: room for as many, grown as a vector grows
    // (a statement's names come in a line or two, added one at a time).
    const std::size_t most = names.size() + CountColons(piece);
    if (most > names.capacity()) names.reserve(std::max(most, 2 * names.capacity()));
    TRunEnds runEnds(piece);
    std::size_t at = 0;
    while (at < piece.size()) {
        // What lies before the next colon or quote goes over as it is, in one piece.
        const std::size_t plain = runEnds.From(at);
        out.append(piece.substr(at, plain - at));
        if (plain == piece.size()) break;
        at = plain;
        const char c = piece[at];
        if (c == ':' && !quoted && at + 1 < piece.size() && piece[at + 1] == ':') {
            out += ':';
            at += 2;
            continue;
        }
        if (c == ':' && !quoted) {
            const std::size_t start = NameStart(piece, at);
            std::size_t end = start;
            // Quotes inside the name switch the state too: a quoted name
            // runs past blanks to its closing quote.
            for (; end < piece.size(); ++end) {
                if (IsQuote(piece[end])) quoted = !quoted;
                else if (!quoted && EndsName(piece[end])) break;
            }
            names.push_back(StripQuotes(piece.substr(start, end - start)));
            out += '?';
            at = end;
            continue;
        }
        if (IsQuote(c)) quoted = !quoted;
        out += c;
        ++at;
    }
}

std::string ReplaceParamNames(std::string_view text, TDbParams* list) {
    TParamNameScan scan;
    scan.Scan(text);
    if (list != nullptr)
        for (const std::string& name : scan.names) list->CreateParam(data::ftUnknown, name, data::ptUnknown);
    return std::move(scan.text);
}

}  // namespace orrisel::engine
