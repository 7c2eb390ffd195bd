#pragma once
// Wildcard names: '*' any run (also across '\' and '.'), '?' one character,
// '<a-c>' one of a set ('<!...>' or '<^...>' negates). Letter case is ignored
// for ASCII letters only; a CP949 double-byte character is one character.
#include <string_view>

namespace orrisel::zip {

bool IsMatch(std::string_view pattern, std::string_view text);
// Any of * ? < > | present.
bool HasWildcards(std::string_view text) noexcept;

}  // namespace orrisel::zip
