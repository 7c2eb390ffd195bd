#pragma once
// The names of a table's three files share everything but the extension.
#include <string>
#include <string_view>

namespace orrisel::engine {

// The name with blanks trimmed and its extension replaced by `extension`
// (".DAT", ".IDX", ".BLB") unless it already has it in any letter case.
std::string ForceFileExtension(std::string_view name, std::string_view extension);

// Whether a file of exactly this spelling exists: one stat, no search of
// the folder for another letter case.
bool FileExistsAsSpelt(const std::string& name);

// The `extension` file of a table whose data file was found as `diskName`:
// the data file's spelling with that extension when such a file exists
// (one stat), else `askedName` with it, to be found as any name is.
std::string SiblingFileName(const std::string& diskName, const std::string& askedName, std::string_view extension);

}  // namespace orrisel::engine
