#include "platform/os/TempNames.h"

#include "platform/os/OsError.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <vector>

namespace orrisel::os {

namespace {

// The folder behind ProcessTempDirectory. Only the process that made it
// removes it: a forked child exiting leaves its parent's folder alone.
class TProcessFolder {
public:
    TProcessFolder() : owner_(getpid()) {
        std::string pattern = TempDirectory() + "orrisel-" + std::to_string(owner_) + "-XXXXXX";
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back('\0');
        if (mkdtemp(name.data()) == nullptr) ThrowOsError(errno, "Cannot create folder", pattern);
        path_ = std::string(name.data()) + "/";
    }
    ~TProcessFolder() {
        if (getpid() != owner_) return;
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TProcessFolder(const TProcessFolder&) = delete;
    TProcessFolder& operator=(const TProcessFolder&) = delete;

    const std::string& Path() {
        // A cleaner of old temporary files may have taken it meanwhile.
        if (mkdir(path_.c_str(), 0700) != 0 && errno != EEXIST) ThrowOsError(errno, "Cannot create folder", path_);
        return path_;
    }

private:
    pid_t owner_;
    std::string path_;
};

}  // namespace

std::string TempDirectory() {
    const char* env = std::getenv("TMPDIR");
    std::string dir = env && *env ? env : "/tmp";
    if (dir.back() != '/') dir += '/';
    return dir;
}

std::string ProcessTempDirectory() {
    static TProcessFolder folder;
    return folder.Path();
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
