#include "controls/FileUtil.h"

#include <sys/stat.h>

#include "controls/StrUtils.h"
#include "platform/ui/FileNames.h"

namespace orrisel::controls {

bool DirExists(const std::string& name) {
    struct stat st;
    std::string path = ui::ResolveFileName(name);
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool IsValidFileName(const std::string& fileName) {
    return !fileName.empty() && !HasAnyChar(fileName, "<>\"[]|");
}

std::string GetLongFileName(const std::string& name) {
    std::string path = ui::ResolveFileName(name);
    size_t slash = path.rfind('/');
    std::string folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    std::string pattern = slash == std::string::npos ? path : path.substr(slash + 1);
    if (pattern.empty()) return {};
    auto entries = ui::MatchFolderEntries(folder, pattern);
    return entries.empty() ? std::string() : entries.front();
}

std::string GetShortFileName(const std::string& name) { return GetLongFileName(name); }

}  // namespace orrisel::controls
