#include "engine/dataset/QueryParamNames.h"

#include <algorithm>
#include <array>

#include "engine/dataset/DbParams.h"

namespace orrisel::engine {

namespace {

bool IsQuote(char c) { return c == '\'' || c == '"'; }

// The bytes that end a plain run: a colon and either quote. Looked up in a
// table, one test a byte, as every line of every statement goes through here.
constexpr auto kRunEnds = [] {
    std::array<bool, 256> ends{};
    ends[static_cast<unsigned char>(':')] = ends[static_cast<unsigned char>('\'')] =
        ends[static_cast<unsigned char>('"')] = true;
    return ends;
}();

std::size_t PlainRunEnd(std::string_view text, std::size_t at) {
    while (at < text.size() && !kRunEnds[static_cast<unsigned char>(text[at])]) ++at;
    return at;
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

void TParamNameScan::Scan(std::string_view piece) {
    std::string& out = text;
    out.reserve(out.size() + piece.size());
    // Each name starts at a colon: room for as many, grown as a vector grows
    // (a statement's names come in a line or two, added one at a time).
    const std::size_t most = names.size() + static_cast<std::size_t>(std::count(piece.begin(), piece.end(), ':'));
    if (most > names.capacity()) names.reserve(std::max(most, 2 * names.capacity()));
    std::size_t at = 0;
    while (at < piece.size()) {
        // What lies before the next colon or quote goes over as it is, in one piece.
        const std::size_t plain = PlainRunEnd(piece, at);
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
