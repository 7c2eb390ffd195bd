#pragma once
// File names as the original program used them: without regard to the case
// of Latin letters, with "\" between folders.
#include <string>
#include <string_view>
#include <vector>

namespace orrisel::ui {

// Lower-cases ASCII letters only, stepping over double-byte characters
// whole: their trail bytes may look like Latin letters.
std::string FoldCase(std::string_view cp949);

// "\" becomes "/"; when no file has the name as given, an existing entry
// of its folder that differs only in case is taken instead.
std::string ResolveFileName(const std::string& path);

// Entries of `folder` (excluding "." and "..") whose names match `pattern`
// ("*" any run, "?" any one character) without regard to case, sorted.
std::vector<std::string> MatchFolderEntries(const std::string& folder, const std::string& pattern);

}  // namespace orrisel::ui
