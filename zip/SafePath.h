#pragma once
// Keeps every extracted file inside its destination: stored names are
// checked before use, and folders are created only as real directories
// below the destination, never through a symbolic link.
#include <optional>
#include <string>
#include <vector>

namespace orrisel::zip {

// Why a stored name (directory + file name, '\' or '/' separated) must not
// be used: a ".." part, a leading separator, a drive or any colon, control
// bytes, bytes that are not CP949 text. nullopt for a name that is safe.
std::optional<std::string> UnsafeNameReason(const std::string& name);

// The parts of a safe name between separators, "." and empty parts dropped.
std::vector<std::string> NameParts(const std::string& name);

// Creates `base` and then each of `parts` below it as a directory. False when
// one of them exists as something else (a file, a symbolic link) or cannot be
// made. Returns the resulting directory, ending in a backslash, in `directory`.
bool MakeDirectoriesUnder(const std::string& base, const std::vector<std::string>& parts, std::string& directory);

}  // namespace orrisel::zip
