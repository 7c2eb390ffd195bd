#pragma once
// The files the program ships beside itself (the help document): looked for
// in the executable's folder, then in its install prefix's share/orrisel
// (the executable being prefix/bin/orrisel). Never in the program directory,
// which holds the user's ledger.
#include <optional>
#include <string>
#include <vector>

namespace orrisel::app {

// The folders for an executable in `executableDir` (system encoding), as
// CP949 paths ending in "/"; none when the folder's name is not CP949.
std::vector<std::string> ShippedFolders(const std::string& executableDir);

// The first of the folders that holds a file of that name (any letter case).
std::optional<std::string> FindShippedFile(const std::vector<std::string>& folders, const std::string& name);

}  // namespace orrisel::app
