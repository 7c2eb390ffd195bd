#pragma once
// The temporary directory and unique file names.
#include "platform/os/File.h"

#include <string>

namespace orrisel::os {

// $TMPDIR when set and non-empty, else /tmp; with a trailing `/`.
std::string TempDirectory();

// A folder of this process's own under TempDirectory(), with a trailing
// `/`: made (mode 0700) on first use, made again when something removed it,
// and removed with its content when the process that made it exits
// normally. It may lie on another file system than the caller's files.
std::string ProcessTempDirectory();

struct UniqueFile {
    std::string path;
    File file;  // open read-write and exclusive
};

// Creates directory + prefix + n + extension for the first n (from
// `firstNumber`) that is free, using exclusive creation so that two processes
// never get the same name: a taken name moves on to the next number.
UniqueFile CreateUniqueFile(const std::string& directory, const std::string& prefix,
                            const std::string& extension, unsigned firstNumber = 0);

}  // namespace orrisel::os
