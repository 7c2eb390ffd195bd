#pragma once
// A folder on another file system than a given one, for tests of moves
// across file systems (the temporary folder is often tmpfs, the ledger not).
#include <sys/stat.h>

#include <cstdlib>
#include <string>

namespace orrisel::testing {

// A fresh folder under /dev/shm when that is another file system than
// `near`'s; empty when the machine offers none. The caller removes it.
inline std::string FolderOnAnotherFileSystem(const std::string& near) {
    struct stat shm {}, here {};
    if (stat("/dev/shm", &shm) != 0 || stat(near.c_str(), &here) != 0 || shm.st_dev == here.st_dev) return {};
    std::string folder = "/dev/shm/orrisel-XXXXXX";
    return mkdtemp(folder.data()) == nullptr ? std::string() : folder;
}

}  // namespace orrisel::testing
