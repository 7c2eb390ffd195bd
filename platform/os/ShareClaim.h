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
// The same where a missing file (no O_CREAT) is an answer, not a failure: -1.
// A file that is often missing is looked for without an exception's cost.
int OpenPresentWithClaim(const std::string& path, int flags, ShareMode share, const std::string& action);

}  // namespace orrisel::os
