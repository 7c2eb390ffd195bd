#pragma once
// The share claim behind every open, delete and rename: a non-blocking flock
// on a fresh descriptor. Internal to the file modules.
#include "platform/os/File.h"

#include <string>

namespace orrisel::os {

// Opens the CP949 `path` with `flags` (O_CLOEXEC added) and takes a shared or
// exclusive claim; returns the descriptor. A claim held elsewhere raises
// SharingViolation; `action` starts every message ("Cannot open file").
int OpenWithClaim(const std::string& path, int flags, ShareMode share, const std::string& action);

}  // namespace orrisel::os
