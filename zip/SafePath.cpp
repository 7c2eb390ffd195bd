#include "zip/SafePath.h"

#include "platform/os/Cp949.h"
#include "platform/os/FileSystem.h"
#include "zip/FileUtils.h"

#include <cerrno>
#include <sys/stat.h>

namespace orrisel::zip {

std::optional<std::string> UnsafeNameReason(const std::string& name) {
    if (name.empty()) return "empty name";
    if (name.front() == '/' || name.front() == '\\') return "absolute path";
    for (unsigned char c : name) {
        if (c < 0x20 || c == 0x7F) return "control character in name";
        if (c == ':') return "drive or colon in name";
    }
    for (const std::string& part : NameParts(name)) {
        if (part == "..") return "parent directory (..) in name";
    }
    try {
        os::Cp949ToUtf8(name);
    } catch (const os::EEncodingError&) {
        return "name is not CP949 text";
    }
    return std::nullopt;
}

std::vector<std::string> NameParts(const std::string& name) {
    std::vector<std::string> parts;
    std::string part;
    const auto flush = [&] {
        if (!part.empty() && part != ".") parts.push_back(part);
        part.clear();
    };
    for (char c : name) {
        if (c == '/' || c == '\\') flush();
        else part += c;
    }
    flush();
    return parts;
}

namespace {

// A real directory (not a link to one) at `path`, made when missing.
bool RealDirectory(const std::string& path) {
    const std::string system = os::SystemPath(path);
    struct stat st {};
    if (lstat(system.c_str(), &st) != 0) {
        if (mkdir(system.c_str(), 0777) != 0 && errno != EEXIST) return false;
        if (lstat(system.c_str(), &st) != 0) return false;
    }
    return S_ISDIR(st.st_mode);
}

}  // namespace

bool MakeDirectoriesUnder(const std::string& base, const std::vector<std::string>& parts, std::string& directory) {
    directory = base;
    SlashToBackslash(directory);
    while (directory.size() > 1 && directory.back() == '\\') directory.pop_back();
    if (directory.empty()) directory = ".";
    // The destination itself was chosen by the caller: it may lie behind links.
    if (!ForceDirectoryTree(directory)) return false;
    for (const std::string& part : parts) {
        // An existing folder is found without regard to letter case.
        directory = os::ResolvePath(directory + "\\" + part);
        if (!RealDirectory(directory)) return false;
    }
    directory += "\\";
    return true;
}

}  // namespace orrisel::zip
