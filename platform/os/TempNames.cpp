#include "platform/os/TempNames.h"

#include "platform/os/OsError.h"

#include <cstdlib>

namespace orrisel::os {

std::string TempDirectory() {
    const char* env = std::getenv("TMPDIR");
    std::string dir = env && *env ? env : "/tmp";
    if (dir.back() != '/') dir += '/';
    return dir;
}

UniqueFile CreateUniqueFile(const std::string& directory, const std::string& prefix, const std::string& extension,
                            unsigned firstNumber) {
    std::string dir = directory;
    if (!dir.empty() && dir.back() != '/' && dir.back() != '\\') dir += '/';
    for (unsigned n = firstNumber;; ++n) {
        std::string path = dir + prefix + std::to_string(n) + extension;
        try {
            File file = File::CreateNew(path);
            return {file.Path(), std::move(file)};
        } catch (const EOSError& e) {
            // Another thread or process took the name first: try the next number.
            if (e.Kind() != OsErrorKind::FileExists || n == ~0u) throw;
        }
    }
}

}  // namespace orrisel::os
