#include "zip/SafePath.h"

#include "platform/os/Cp949.h"
#include "platform/os/FileSystem.h"
#include "zip/FileUtils.h"

#include <cerrno>
#include <climits>
#include <sys/stat.h>

namespace orrisel::zip {

std::optional<std::string> UnsafeNameReason(const std::string& name) {
    if (name.empty()) return "empty name";
    if (name.front() == '/' || name.front() == '\\') return "absolute path";
    for (unsigned char c : name) {
        if (c < 0x20 || c == 0x7F) return "control character in name";
        if (c == ':') return "drive or colon in name";
    }
    if (name.size() >= PATH_MAX) return "name longer than the file system allows";
    for (const std::string& part : NameParts(name)) {
        if (part == "..") return "parent directory (..) in name";
        if (part.size() > NAME_MAX) return "name longer than the file system allows";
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
    std::string below;
    for (const std::string& part : parts) below += "\\" + part;
    // The whole path is checked before any folder is made.
    if (directory.size() + below.size() >= PATH_MAX) return false;
    if (!ForceDirectoryTree(directory)) return false;
    // Existing folders are found without regard to letter case, in one pass
    // over the whole path; its last parts.size() components are ours.
    const std::string path = os::ResolvePath(directory + below);
    const std::vector<std::string> resolved = NameParts(path);
    if (resolved.size() < parts.size()) return false;
    const std::size_t ours = resolved.size() - parts.size();
    directory = path.starts_with('/') ? "" : ".";
    for (std::size_t i = 0; i < resolved.size(); ++i) {
        directory += "\\" + resolved[i];
        if (i >= ours && !RealDirectory(directory)) return false;
    }
    directory += "\\";
    return true;
}

}  // namespace orrisel::zip
