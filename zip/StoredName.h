#pragma once
// The name a file gets inside an archive, and the pattern lists that keep
// files out of an archive or out of compression.
#include <string>
#include <vector>

namespace orrisel::zip {

struct TStoredNameRules {
    std::string rootDir;  // '\' separated, with a trailing '\' when not empty
    bool storePaths = false;
    bool relativePaths = false;
    bool storeVolumes = false;
};

// Directory + file name as stored ('\' separated). Without StorePaths only
// the file name. The directory loses RootDir with RelativePaths; otherwise,
// unless StoreVolumes, its drive or share and leading separators. "." and
// ".." parts are always dropped, so a stored name never climbs out of the
// folder it is extracted into.
std::string StoredNameOf(const std::string& path, const TStoredNameRules& rules);

// Whether a pattern of the list matches: patterns holding '\' (or '/')
// against the whole path, the others against the file name; letter case ignored.
bool MatchesPatternList(const std::vector<std::string>& patterns, const std::string& path);

// The directory part of a path, with its trailing separator ("" for none).
std::string DirectoryOf(const std::string& path);

}  // namespace orrisel::zip
