#include "engine/dataset/QueryParamNames.h"

#include "engine/dataset/DbParams.h"

namespace orrisel::engine {

namespace {

bool IsQuote(char c) { return c == '\'' || c == '"'; }

bool EndsName(char c) { return c == '\n' || c == '\r' || c == ' ' || c == ')' || c == ',' || c == ';'; }

// Where the name after the colon at `colon` begins: past blanks that a name
// follows, so ": Name" is the parameter Name and not an empty one.
std::size_t NameStart(std::string_view text, std::size_t colon) {
    std::size_t at = colon + 1;
    while (at < text.size() && text[at] == ' ') ++at;
    return at < text.size() && !EndsName(text[at]) ? at : colon + 1;
}

std::string StripQuotes(std::string name) {
    if (!name.empty() && IsQuote(name.front())) {
        const char quote = name.front();
        name.erase(0, 1);
        if (!name.empty() && name.back() == quote) name.pop_back();
    }
    return name;
}

}  // namespace

std::string ReplaceParamNames(std::string_view text, TDbParams* list) {
    std::string out;
    out.reserve(text.size());
    bool quoted = false;
    std::size_t at = 0;
    while (at < text.size()) {
        // What lies before the next colon or quote goes over as it is, in one piece.
        std::size_t plain = at;
        while (plain < text.size() && text[plain] != ':' && !IsQuote(text[plain])) ++plain;
        out.append(text.substr(at, plain - at));
        if (plain == text.size()) break;
        at = plain;
        const char c = text[at];
        if (c == ':' && !quoted && at + 1 < text.size() && text[at + 1] == ':') {
            out += ':';
            at += 2;
            continue;
        }
        if (c == ':' && !quoted) {
            const std::size_t start = NameStart(text, at);
            std::size_t end = start;
            // Quotes inside the name switch the state too: a quoted name
            // runs past blanks to its closing quote.
            for (; end < text.size(); ++end) {
                if (IsQuote(text[end])) quoted = !quoted;
                else if (!quoted && EndsName(text[end])) break;
            }
            if (list != nullptr)
                list->CreateParam(data::ftUnknown, StripQuotes(std::string(text.substr(start, end - start))),
                                  data::ptUnknown);
            out += '?';
            at = end;
            continue;
        }
        if (IsQuote(c)) quoted = !quoted;
        out += c;
        ++at;
    }
    return out;
}

}  // namespace orrisel::engine
