/*
 * Resolves file names written with backslashes and in any letter case against what is on disk.
 * ResolveFileName turns the separators into slashes. Only when the path does not exist as given
 * does it list the last folder with MatchFolderEntries, which folds both sides with FoldCase and
 * compares them with the Matches glob. The folder part must exist as spelled; only the final name
 * is matched without regard to case.
 */
#include "platform/ui/FileNames.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <memory>

// A private stand-in for the platform's file-name routines; callers reach it
// only through these functions.
namespace orrisel::ui {
namespace {

// '*' either matches nothing and moves on in the pattern, or takes one name character and tries
// again; e.g. "a*c" matches "abbc" once '*' has taken "bb".
bool Matches(std::string_view name, std::string_view pattern) {
    if (pattern.empty()) return name.empty();
    if (pattern[0] == '*')
        return Matches(name, pattern.substr(1)) || (!name.empty() && Matches(name.substr(1), pattern));
    if (name.empty()) return false;
    return (pattern[0] == '?' || pattern[0] == name[0]) && Matches(name.substr(1), pattern.substr(1));
}

}  // namespace

std::string FoldCase(std::string_view cp949) {
    std::string out(cp949);
    for (size_t i = 0; i < out.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(out[i]);
        if (c >= 0x81 && c <= 0xFE) ++i;
        else if (c >= 'A' && c <= 'Z') out[i] = static_cast<char>(c + 32);
    }
    return out;
}

std::vector<std::string> MatchFolderEntries(const std::string& folder, const std::string& pattern) {
    std::vector<std::string> found;
    // An empty folder means the current one; a folder that cannot be opened yields no entries.
    std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.empty() ? "." : folder.c_str()), ::closedir);
    if (!dir) return found;
    std::string folded = FoldCase(pattern);
    while (dirent* entry = ::readdir(dir.get())) {
        std::string name = entry->d_name;
        if (name != "." && name != ".." && Matches(FoldCase(name), folded)) found.push_back(name);
    }
    std::sort(found.begin(), found.end());
    return found;
}

std::string ResolveFileName(const std::string& path) {
    std::string unix = path;
    std::replace(unix.begin(), unix.end(), '\\', '/');
    struct stat st;
    if (unix.empty() || ::stat(unix.c_str(), &st) == 0) return unix;
    size_t slash = unix.rfind('/');
    std::string folder = slash == std::string::npos ? "" : unix.substr(0, slash + 1);
    std::string base = slash == std::string::npos ? unix : unix.substr(slash + 1);
    // A base name holding wildcards is returned unchanged rather than matched as a pattern.
    if (base.find_first_of("*?") != std::string::npos) return unix;
    auto entries = MatchFolderEntries(folder, base);
    // With several case variants, the first in byte order wins, kept behind the folder exactly as
    // given.
    return entries.empty() ? unix : folder + entries.front();
}

}  // namespace orrisel::ui
