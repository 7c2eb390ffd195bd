#pragma once
// Walks a directory for files matching a mask, optionally through its
// subdirectories; wildcard directory components in the start path select the
// subdirectories they match. Symbolic links to directories are never
// entered and no directory is entered twice, so the walk always ends.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace orrisel::zip {

struct TSearchRec {
    std::string name;  // CP949, without directory
    std::uint64_t size = 0;
};

class TDirSearch {
public:
    TDirSearch(const std::string& startPath, const std::string& mask, bool recurse);
    ~TDirSearch();

    // The next match: its record and full path (start directory + relative
    // path, '\' separated); an empty path when the walk is over.
    void NextFile(TSearchRec& record, std::string& path);

private:
    struct TSearchData;
    void Enter(const std::string& directory, std::size_t wildcardLevel);

    std::string mask_;
    bool recurse_;
    std::vector<std::string> wildcardDirs_;
    std::vector<std::unique_ptr<TSearchData>> stack_;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> visited_;  // device, inode
};

}  // namespace orrisel::zip
