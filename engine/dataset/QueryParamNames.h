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

namespace orrisel::engine {

class TDbParams;

// The text with markers; with a list, each name adds a parameter of unknown
// type in the order met (a name used twice adds two).
std::string ReplaceParamNames(std::string_view text, TDbParams* list);

}  // namespace orrisel::engine
