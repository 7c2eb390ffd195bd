#pragma once
// Names and whole-file operations with Windows expectations: names ignore
// letter case when they find an existing file, `\` separates directories, and
// a file open anywhere cannot be deleted or renamed. Names are CP949 text.
#include "platform/os/Money.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace orrisel::os {

// `\` becomes `/`.
std::string NormalizeSeparators(const std::string& path);

// The path with every existing component spelt as it is on disk, matched
// without regard to letter case when no exact match exists; components that
// do not exist keep the spelling asked for. Separators are normalized.
std::string ResolvePath(const std::string& path);

// The CP949 path in the system's encoding (UTF-8), separators normalized;
// EOSError InvalidName when the bytes are not CP949.
std::string SystemPath(const std::string& path);

// SystemPath for a call made at once, while `path` lives: a name the system
// spells as given is handed over as it stands, without a copy (every open,
// share claim and permission look of a statement asks for one).
class SystemName {
public:
    explicit SystemName(const std::string& path);
    SystemName(const SystemName&) = delete;
    SystemName& operator=(const SystemName&) = delete;
    const char* c_str() const { return given_ != nullptr ? given_->c_str() : converted_.c_str(); }

private:
    const std::string* given_ = nullptr;  // the caller's, spelt as given
    std::string converted_;               // else its conversion
};

bool FileExists(const std::string& path);       // a file (not a directory)
// A file (not a directory) under exactly this spelling: one stat, no search
// of the folder for another letter case; false for a name with no system
// spelling.
bool FileExistsAsSpelt(const std::string& path);
bool DirectoryExists(const std::string& path);
// True when the file carries no write permission for us (the read-only attribute).
bool IsReadOnlyFile(const std::string& path);

// The time of the file's last change as a local date-time; nullopt when
// there is no such file.
std::optional<TDateTime> FileModified(const std::string& path);
// Sets the time of the last change (local date-time, to the second);
// EOSError on failure.
void SetFileModified(const std::string& path, TDateTime value);

// Removes the file; SharingViolation while any open holds it.
void DeleteFile(const std::string& path);
// Renames without replacing: FileExists when `to` names another existing file
// (a change of letter case only is allowed); SharingViolation while open.
void RenameFile(const std::string& from, const std::string& to);
// Moves the file to `to` as RenameFile does, also onto another file
// system: there the content is copied beside `to` under a name of its own,
// flushed, renamed to `to` (never replacing a file) and the source removed,
// so `to` appears whole or not at all.
void MoveFile(const std::string& from, const std::string& to);
// Copies the content into `to` (created or replaced; FileExists when
// failIfExists and `to` exists); SharingViolation when `to` is open elsewhere.
void CopyFile(const std::string& from, const std::string& to, bool failIfExists);

struct FoundFile {
    std::string name;  // CP949, without directory
    std::uint64_t size = 0;
    bool isDirectory = false;
    bool readOnly = false;
    std::int64_t modifiedUnixSeconds = 0;
};

// Entries of `directory` whose names match `pattern` (`*` any run, `?` one
// character, letter case ignored), sorted by name; "." and ".." excluded.
// Entries whose names are not CP949 are skipped. A missing directory gives none.
std::vector<FoundFile> FindFiles(const std::string& directory, const std::string& pattern);

// Whether `name` matches the wildcard `pattern` without regard to letter case.
bool MatchesWildcard(const std::string& name, const std::string& pattern);

std::string CurrentDirectory();

}  // namespace orrisel::os
