/*
 * Walks directories depth-first for TDirSearch. The constructor splits wildcard components off the
 * start path and enters the fixed part. Each NextFile call then resumes from a stack of
 * per-directory snapshots until it reaches the next file matching the mask. A snapshot holds the
 * entries read and sorted once on entry, a cursor, and how many wildcard components its path has
 * matched. Enter checks each directory's device and inode against visited_ before pushing it, so a
 * directory reached by two paths is listed once.
 */
#include "zip/DirSearch.h"

#include "platform/os/Cp949.h"
#include "platform/os/FileSystem.h"
#include "zip/Wildcard.h"

#include <algorithm>
#include <dirent.h>
#include <sys/stat.h>

namespace orrisel::zip {

namespace {

struct Found {
    std::string name;
    bool isDirectory = false;
    std::uint64_t size = 0;
};

// Entries sorted by name; a link to a directory is left out, a link to a
// file counts as that file, names that are not CP949 are passed over.
std::vector<Found> ReadDirectory(const std::string& directory) {
    std::vector<Found> found;
    const std::string system = os::SystemPath(directory);
    DIR* dir = opendir(system.c_str());
    if (dir == nullptr) return found;
    while (const dirent* entry = readdir(dir)) {
        const std::string raw = entry->d_name;
        if (raw == "." || raw == "..") continue;
        struct stat link {}, target {};
        const std::string full = system + "/" + raw;
        // lstat tells whether the entry itself is a link, while stat follows it to the target's
        // type and size; an entry that fails either call, such as a dangling link, is skipped.
        if (lstat(full.c_str(), &link) != 0 || stat(full.c_str(), &target) != 0) continue;
        const bool isLink = S_ISLNK(link.st_mode);
        if (isLink && S_ISDIR(target.st_mode)) continue;
        // Only directories and regular files, reached directly or through a link to a file,
        // survive; pipes, sockets and devices are dropped.
        if (!S_ISDIR(target.st_mode) && !S_ISREG(target.st_mode)) continue;
        try {
            found.push_back({os::Utf8ToCp949(raw), S_ISDIR(target.st_mode), static_cast<std::uint64_t>(target.st_size)});
        } catch (const os::EEncodingError&) {
        }
    }
    closedir(dir);
    // Sorting by the converted names makes the walk order independent of the order readdir
    // returns.
    std::sort(found.begin(), found.end(), [](const Found& a, const Found& b) { return a.name < b.name; });
    return found;
}

std::string WithBackslash(std::string path) {
    // An empty path becomes "\", and "a" becomes "a\", so every directory string can take a name
    // appended directly.
    if (path.empty() || (path.back() != '\\' && path.back() != '/')) path += '\\';
    return path;
}

}  // namespace

struct TDirSearch::TSearchData {
    std::string directory;  // with a trailing '\'
    std::vector<Found> entries;
    std::size_t next = 0;
    std::size_t wildcardLevel = 0;
};

TDirSearch::TDirSearch(const std::string& startPath, const std::string& mask, bool recurse)
    : mask_(mask), recurse_(recurse) {
    std::string start = WithBackslash(startPath);
    if (HasWildcards(start)) {
        // Example: "data\*\logs?\" gives wild 5 and cut 4, so start becomes "data\" and
        // wildcardDirs_ becomes {"*", "logs?"}; the trailing separator keeps an empty component
        // from being pushed.
        const std::size_t wild = start.find_first_of("*?<>|");
        const std::size_t cut = start.find_last_of("\\/", wild);
        std::string rest = start.substr(cut == std::string::npos ? 0 : cut + 1);
        start = cut == std::string::npos ? std::string() : start.substr(0, cut + 1);
        for (std::size_t from = 0; from < rest.size();) {
            const std::size_t end = rest.find_first_of("\\/", from);
            wildcardDirs_.push_back(rest.substr(from, end - from));
            from = end == std::string::npos ? rest.size() : end + 1;
        }
    }
    // A wildcard in the very first component leaves no fixed part, so the walk starts in the
    // current directory.
    Enter(start.empty() ? os::CurrentDirectory() + "\\" : start, 0);
}

TDirSearch::~TDirSearch() = default;

void TDirSearch::Enter(const std::string& directory, std::size_t wildcardLevel) {
    struct stat st {};
    if (stat(os::SystemPath(directory).c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return;
    const std::pair<std::uint64_t, std::uint64_t> id{st.st_dev, st.st_ino};
    // A directory seen before, for example through a second wildcard path, is not pushed again.
    if (std::find(visited_.begin(), visited_.end(), id) != visited_.end()) return;
    visited_.push_back(id);
    auto data = std::make_unique<TSearchData>();
    data->directory = directory;
    data->entries = ReadDirectory(directory);
    data->wildcardLevel = wildcardLevel;
    stack_.push_back(std::move(data));
}

void TDirSearch::NextFile(TSearchRec& record, std::string& path) {
    path.clear();
    while (!stack_.empty()) {
        TSearchData& level = *stack_.back();
        // An exhausted level is popped, and the loop resumes the parent at the cursor it had
        // already advanced.
        if (level.next == level.entries.size()) {
            stack_.pop_back();
            continue;
        }
        const Found& entry = level.entries[level.next++];
        const bool hidden = entry.name.front() == '.';
        // While wildcard components remain, this level only enters directories matching the
        // current component and never reports files; a component matched by "logs1" moves the
        // child one level on.
        if (level.wildcardLevel < wildcardDirs_.size()) {
            if (entry.isDirectory && !hidden && IsMatch(wildcardDirs_[level.wildcardLevel], entry.name))
                Enter(level.directory + entry.name + "\\", level.wildcardLevel + 1);
            continue;
        }
        if (entry.isDirectory) {
            // Past the wildcard components, recursion keeps the same level, so every deeper
            // directory is treated as a plain subdirectory.
            if (recurse_ && !hidden) Enter(level.directory + entry.name + "\\", level.wildcardLevel);
            continue;
        }
        // A name without a dot is matched as "name.", while the record and path keep the real
        // name.
        const std::string matchName = entry.name.find('.') == std::string::npos ? entry.name + "." : entry.name;
        if (IsMatch(mask_, matchName)) {
            record.name = entry.name;
            record.size = entry.size;
            // Returning here leaves the stack as it is, so the next call continues after this
            // entry.
            path = level.directory + entry.name;
            return;
        }
    }
}

}  // namespace orrisel::zip
