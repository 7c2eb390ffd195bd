/*
 * Checks folders and file names, and finds the real name of a file that matches a path whose last
 * part may hold wildcards, by searching that part's folder.
 */
#include "controls/FileUtil.h"

#include "controls/StrUtils.h"
#include "platform/os/FileSystem.h"

namespace orrisel::controls {

bool DirExists(const std::string& name) {
    return !name.empty() && os::DirectoryExists(os::ResolvePath(name));
}

bool IsValidFileName(const std::string& fileName) {
    return !fileName.empty() && !HasAnyChar(fileName, "<>\"[]|");
}

std::string GetLongFileName(const std::string& name) {
    std::string path = os::NormalizeSeparators(name);
    size_t slash = path.rfind('/');
    std::string folder = slash == std::string::npos ? "" : slash == 0 ? "/" : os::ResolvePath(path.substr(0, slash));
    std::string pattern = slash == std::string::npos ? path : path.substr(slash + 1);
    if (pattern.empty()) return {};
    auto entries = os::FindFiles(folder, pattern);
    return entries.empty() ? std::string() : entries.front().name;
}

std::string GetShortFileName(const std::string& name) { return GetLongFileName(name); }

}  // namespace orrisel::controls
