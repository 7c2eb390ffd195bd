/*
 * Turns a file path into the name it is stored under, following the flags in TStoredNameRules, and
 * matches paths against include or exclude pattern lists. StoredNameOf first turns '/' into '\',
 * then strips a root folder or a volume and drops empty, "." and ".." folder parts. The helpers in
 * the unnamed namespace split paths on '\' only, so they rely on that earlier conversion.
 */
#include "zip/StoredName.h"

#include "platform/os/Cp949Map.h"
#include "zip/FileUtils.h"
#include "zip/Wildcard.h"

namespace orrisel::zip {

namespace {

// A drive ("C:") or a share ("\\server\share") at the front.
std::string WithoutVolume(const std::string& directory) {
    // Example: "\\srv\share\x\" gives "\x\", and "\\srv\share" with nothing after it gives "". A
    // leading '\' that is left over becomes an empty part, which CleanDirectory drops.
    if (directory.size() >= 2 && directory[1] == ':') return directory.substr(2);
    if (directory.starts_with("\\\\")) {
        const std::size_t server = directory.find('\\', 2);
        const std::size_t share = server == std::string::npos ? server : directory.find('\\', server + 1);
        return share == std::string::npos ? std::string() : directory.substr(share);
    }
    return directory;
}

// Only real folder names: no empty, "." or ".." parts.
std::string CleanDirectory(const std::string& directory) {
    std::string clean;
    for (std::size_t from = 0; from < directory.size();) {
        std::size_t end = directory.find('\\', from);
        if (end == std::string::npos) end = directory.size();
        const std::string part = directory.substr(from, end - from);
        // ".." is dropped rather than resolved: "\a\.\..\b\" becomes "a\b\".
        if (!part.empty() && part != "." && part != "..") clean += part + '\\';
        from = end + 1;
    }
    return clean;
}

std::string FileNameOf(const std::string& path) {
    const std::size_t cut = path.find_last_of("\\/");
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

}  // namespace

std::string DirectoryOf(const std::string& path) {
    const std::size_t cut = path.find_last_of("\\/");
    return cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
}

std::string StoredNameOf(const std::string& path, const TStoredNameRules& rules) {
    std::string name = path;
    SlashToBackslash(name);
    const std::string file = FileNameOf(name);
    if (!rules.storePaths) return file;
    std::string directory = DirectoryOf(name);
    // Example: "C:/Data/x/y.txt" with RootDir "C:\Data\" and RelativePaths gives "x\y.txt".
    // Without RelativePaths and StoreVolumes the same path gives "Data\x\y.txt".
    if (rules.relativePaths && !rules.rootDir.empty() &&
        os::AsciiLowerCase(directory).starts_with(os::AsciiLowerCase(rules.rootDir)))
        directory.erase(0, rules.rootDir.size());
    else if (!rules.storeVolumes)
        directory = WithoutVolume(directory);
    return CleanDirectory(directory) + file;
}

bool MatchesPatternList(const std::vector<std::string>& patterns, const std::string& path) {
    std::string whole = path;
    SlashToBackslash(whole);
    const std::string file = FileNameOf(whole);
    // The pattern is taken by value, so converting its separators leaves the caller's list
    // unchanged.
    for (std::string pattern : patterns) {
        SlashToBackslash(pattern);
        if (IsMatch(pattern, pattern.find('\\') != std::string::npos ? whole : file)) return true;
    }
    return false;
}

}  // namespace orrisel::zip
