#pragma once
// File-name routines of the file-name edit. Names are CP949 and may use "\"
// between folders; letters match without regard to case.
#include <string>

namespace orrisel::controls {

bool DirExists(const std::string& name);
// Not empty and free of < > " [ ] |.
bool IsValidFileName(const std::string& fileName);
// The name (no folder) of the first entry matching `name`, which may hold
// wildcards in its last part; empty when nothing matches. This file system
// keeps no 8.3 alternates, so the short name is the long one.
std::string GetLongFileName(const std::string& name);
std::string GetShortFileName(const std::string& name);

}  // namespace orrisel::controls
