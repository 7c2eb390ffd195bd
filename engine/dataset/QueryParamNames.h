#pragma once
// Named parameters of a query's text (":Name") become the engine's
// positional "?" markers: the i-th marker takes the i-th parameter.
//
// Outside quoted parts (either quote character switches), "::" stands for
// one ":" and ":" starts a name that runs to a line end, blank, ")", ","
// or ";"; a name in quotes (":'My Name'") loses its quotes. Blanks between
// the colon and a name belong to the marker (": CSDate" names CSDate).
#include <string>
#include <string_view>
#include <vector>

namespace orrisel::engine {

class TDbParams;

// The text with markers; with a list, each name adds a parameter of unknown
// type in the order met (a name used twice adds two).
std::string ReplaceParamNames(std::string_view text, TDbParams* list);

// Room for `more` bytes after a text's end. A statement comes a line at a
// time: a first room of a few lines lets the lines after it in without a
// copy, and the room doubles past it.
void MakeTextRoom(std::string& text, std::size_t more);

// A text scanned in pieces, each continuing where the one before ended.
// Outside a quote, a piece that follows a line end scans exactly as it
// would within the whole text: a line end ends every name and every "::".
struct TParamNameScan {
    std::string text;                // the pieces so far, names as markers
    std::vector<std::string> names;  // in the order met
    bool quoted = false;             // a quote is open where the last piece ends

    void Scan(std::string_view piece);
};

}  // namespace orrisel::engine
