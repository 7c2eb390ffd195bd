#pragma once
// The names of a table's three files share everything but the extension.
#include <string>
#include <string_view>

namespace orrisel::engine {

// The name with blanks trimmed and its extension replaced by `extension`
// (".DAT", ".IDX", ".BLB") unless it already has it in any letter case.
std::string ForceFileExtension(std::string_view name, std::string_view extension);

}  // namespace orrisel::engine
