/*
 * Maps CP949 path names onto the system's UTF-8 names and gives whole-file operations Windows
 * behaviour. Most operations first run ResolvePath, which settles a name spelt as on disk with one
 * stat and otherwise walks its components, searching each directory listing for a name equal after
 * Cp949UpperCase; SystemPath then converts the result for the system call. DeleteFile, RenameFile
 * and MoveFile hold a descriptor from ClaimExclusive until they finish, so a file held by another
 * open is refused rather than removed. FindFiles combines ListNames with MatchesWildcard and stats
 * each match.
 */
#include "platform/os/FileSystem.h"

#include "platform/os/Calendar.h"
#include "platform/os/Cp949.h"
#include "platform/os/Cp949Map.h"
#include "platform/os/File.h"
#include "platform/os/OsError.h"
#include "platform/os/ShareClaim.h"
#include "platform/os/TempNames.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <ctime>
#include <cstdio>
#include <memory>
#include <string_view>

namespace orrisel::os {
namespace {

// Deleter for the unique_ptr in ListNames, so the directory stream is closed on every way out of
// it.
struct DirCloser {
    void operator()(DIR* d) const { closedir(d); }
};

// A descriptor closed by scope.
class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    // A negative value, as from a failed open, is never closed.
    ~Fd() {
        if (fd_ >= 0) close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

bool StatPath(const std::string& systemPath, struct stat& st) { return stat(systemPath.c_str(), &st) == 0; }

// False also when the CP949 name has no system spelling.
bool StatIfNamed(const std::string& path, struct stat& st) {
    try {
        // SystemName throws EOSError InvalidName for bytes that are not CP949; here that counts as
        // no such file.
        return stat(SystemName(path).c_str(), &st) == 0;
    } catch (const EOSError&) {
        return false;
    }
}

// The CP949 names in a directory (names that are not CP949 cannot be asked
// for and are left out).
std::vector<std::string> ListNames(const std::string& directory) {
    std::vector<std::string> names;
    // An empty directory means the current one. When opendir fails (missing directory, no
    // permission) the list is simply empty.
    std::unique_ptr<DIR, DirCloser> dir(opendir(SystemPath(directory.empty() ? "." : directory).c_str()));
    if (!dir) return names;
    while (dirent* entry = readdir(dir.get())) {
        std::string_view name = entry->d_name;
        if (name == "." || name == "..") continue;
        try {
            names.push_back(Utf8ToCp949(name));
        } catch (const EEncodingError&) {
        }
    }
    // Byte order gives FindFiles its name order, and makes ResolvePath take the first of several
    // names that differ only in letter case.
    std::sort(names.begin(), names.end());
    return names;
}

std::string Join(const std::string& directory, const std::string& name) {
    // Examples: Join("", "a") is "a", Join("/", "a") is "/a", Join("d", "a") is "d/a".
    if (directory.empty()) return name;
    return directory.back() == '/' ? directory + name : directory + "/" + name;
}

// Takes an exclusive claim on an existing file, as Windows refuses to delete
// or rename a file that is open. The returned descriptor holds the claim.
int ClaimExclusive(const std::string& path, const std::string& action) {
    try {
        return OpenWithClaim(path, O_RDONLY | O_NONBLOCK, ShareMode::Exclusive, action);
    } catch (const EOSError& e) {
        // A file we may not read is still claimed through a write descriptor.
        if (e.SysError() != EACCES) throw;
        return OpenWithClaim(path, O_WRONLY | O_NONBLOCK, ShareMode::Exclusive, action);
    }
}

bool SameFile(const std::string& a, const std::string& b) {
    // Either stat failing gives false, so a missing name is never the same file as anything.
    struct stat sa {}, sb {};
    return StatPath(SystemPath(a), sa) && StatPath(SystemPath(b), sb) && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

bool ReadOnlyStat(const std::string& systemPath, const struct stat& st) {
    // 0222 tests the owner, group and other write bits; access() then asks the system with the
    // real user and group ids.
    return (st.st_mode & 0222) == 0 || access(systemPath.c_str(), W_OK) != 0;
}

// The target takes the source's modification time, as backups compare it.
void KeepModified(const std::string& source, const std::string& target) {
    struct stat st {};
    // When the source cannot be stat'ed nothing changes, and a failing utimensat is ignored; the
    // access time is copied along with the modification time.
    if (StatPath(SystemPath(source), st)) {
        timespec times[2] = {st.st_atim, st.st_mtim};
        utimensat(AT_FDCWD, SystemPath(target).c_str(), times, 0);
    }
}

std::string_view LastComponent(const std::string& path) {
    std::size_t slash = path.rfind('/');
    // Example: "a/b/c.txt" gives "c.txt"; a name without a slash is returned whole.
    return slash == std::string::npos ? std::string_view(path) : std::string_view(path).substr(slash + 1);
}

std::string DirectoryOf(const std::string& path) {
    std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return {};
    // Examples: "a/b" gives "a", "/b" gives "/", "b" gives the empty string.
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Rename that never replaces; file systems without the flag fall back to a
// hard link, which fails just the same when the name is taken.
int RenameNoReplace(const std::string& from, const std::string& to) {
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    // Only a refusal of the flag itself (EINVAL, ENOSYS) falls back; EEXIST and every other error
    // returns -1 with errno set.
    if (errno != EINVAL && errno != ENOSYS) return -1;
    // link fails with EEXIST when `to` exists, so nothing is replaced; the old name is removed
    // only after the new one exists.
    if (link(from.c_str(), to.c_str()) != 0) return -1;
    return unlink(from.c_str());
}

// Characters of a CP949 text: one byte, or two after a lead byte.
std::vector<std::string_view> Chars(std::string_view s) {
    std::vector<std::string_view> chars;
    for (std::size_t i = 0; i < s.size();) {
        // A lead byte at the very end has no trail byte and counts as a character of its own.
        std::size_t len = IsCp949LeadByte(static_cast<unsigned char>(s[i])) && i + 1 < s.size() ? 2 : 1;
        chars.push_back(s.substr(i, len));
        i += len;
    }
    return chars;
}

}  // namespace

std::string NormalizeSeparators(const std::string& path) {
    std::string out = path;
    std::replace(out.begin(), out.end(), '\\', '/');
    return out;
}

namespace {

// One pass settles the common name: no backslash to turn and no byte past
// ASCII, so the system spells it as given. Every open, share claim and
// permission look of a statement asks for its file's spelling.
bool SpeltAsGiven(std::string_view name) {
    // OR-ing every byte avoids a branch per byte: high stays below 0x80 only when all bytes are
    // ASCII. Example: "a\\b" sets backslash and so takes the converting path.
    unsigned char high = 0;
    unsigned char backslash = 0;
    for (const char c : name) {
        high |= static_cast<unsigned char>(c);
        backslash |= static_cast<unsigned char>(c == '\\');
    }
    return high < 0x80 && backslash == 0;
}

}  // namespace

std::string SystemPath(const std::string& path) {
    // An empty path skips this shortcut and is refused below as InvalidName.
    if (!path.empty() && SpeltAsGiven(path)) return path;
    std::string normal = NormalizeSeparators(path);
    if (normal.empty()) throw EOSError(OsErrorKind::InvalidName, 0, "Empty file name");
    // An ASCII name whose only change is `\` to `/` needs no conversion.
    if (std::all_of(normal.begin(), normal.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
        return normal;
    try {
        return Cp949ToUtf8(normal);
    } catch (const EEncodingError& e) {
        throw EOSError(OsErrorKind::InvalidName, EILSEQ, "Invalid file name " + normal + ": " + e.Message());
    }
}

SystemName::SystemName(const std::string& path) {
    // given_ points into the caller's string, so a SystemName must not outlive `path`.
    if (!path.empty() && SpeltAsGiven(path)) given_ = &path;
    else converted_ = SystemPath(path);
}

std::string ResolvePath(const std::string& path) {
    const std::string normal = NormalizeSeparators(path);
    std::vector<std::string> parts;
    // Splits on '/', dropping empty parts and "."; the bound `<=` takes a last part with no slash
    // after it. Example: "/a//./b" gives parts a and b under root "/".
    for (std::size_t pos = 0; pos <= normal.size();) {
        std::size_t slash = normal.find('/', pos);
        if (slash == std::string::npos) slash = normal.size();
        std::string part = normal.substr(pos, slash - pos);
        pos = slash + 1;
        if (!part.empty() && part != ".") parts.push_back(std::move(part));
    }
    const std::string root = normal.starts_with('/') ? "/" : "";
    std::string parent = root;
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) parent = Join(parent, parts[i]);
    const std::string whole = parts.empty() ? parent : Join(parent, parts.back());
    // Names spelt as on disk are the common case: one stat settles them, and
    // an exact folder leaves only the last name to search for.
    struct stat st {};
    // An empty path has no parts and no root, so it resolves to ".".
    if (StatIfNamed(whole.empty() ? "." : whole, st)) return whole.empty() ? "." : whole;
    // With the parent existing as spelt, the loop below starts at the last part, so only that one
    // name may cost a directory listing; a last part of ".." takes the full walk.
    const bool exactParent = !parts.empty() && parts.back() != ".." && StatIfNamed(parent.empty() ? "." : parent, st);
    // `whole` is known not to exist; a name that cannot be spelt fails as before.
    auto missing = [&](const std::string& p) {
        // SystemPath may throw InvalidName here; `whole` needs no second stat because it already
        // failed above.
        const std::string system = SystemPath(p);
        return p == whole || !StatPath(system, st);
    };
    std::string result = exactParent ? parent : root;
    bool searching = true;  // false once a component does not exist
    // Example: "DATA/Sub/file.TXT" with "data/sub/File.txt" on disk and no exact parent. "DATA" is
    // missing, so "." is listed and "data" matches; then "data/Sub" becomes "data/sub", and
    // "data/sub/file.TXT" becomes "data/sub/File.txt".
    for (std::size_t i = exactParent ? parts.size() - 1 : 0; i < parts.size(); ++i) {
        const std::string& part = parts[i];
        std::string exact = Join(result, part);
        // ".." is never searched for; once a part has no match, searching stays off and every
        // later part keeps the spelling asked for.
        if (searching && part != ".." && missing(exact)) {
            std::string wanted = Cp949UpperCase(part);
            std::vector<std::string> names = ListNames(result);
            auto match = std::find_if(names.begin(), names.end(),
                                      [&](const std::string& n) { return Cp949UpperCase(n) == wanted; });
            if (match != names.end())
                exact = Join(result, *match);
            else
                searching = false;
        }
        result = exact;
    }
    return result.empty() ? "." : result;
}

namespace {

// Stats the file the name finds; a name spelt as on disk costs one call.
bool StatResolved(const std::string& path, struct stat& st, std::string& system) {
    try {
        // A failing stat, or a name with no system spelling, falls through to the resolved name,
        // whose SystemPath may then throw.
        system = SystemPath(path);
        if (StatPath(system, st)) return true;
    } catch (const EOSError&) {
    }
    // `system` ends as the spelling that was stat'ed, so IsReadOnlyFile asks access() about that
    // same name.
    system = SystemPath(ResolvePath(path));
    return StatPath(system, st);
}

}  // namespace

bool FileExists(const std::string& path) {
    struct stat st {};
    std::string system;
    // A directory or any other non-regular file gives false.
    return StatResolved(path, st, system) && S_ISREG(st.st_mode);
}

bool FileExistsAsSpelt(const std::string& path) {
    struct stat st {};
    return StatIfNamed(path, st) && S_ISREG(st.st_mode);
}

bool DirectoryExists(const std::string& path) {
    struct stat st {};
    std::string system;
    return StatResolved(path, st, system) && S_ISDIR(st.st_mode);
}

bool IsReadOnlyFile(const std::string& path) {
    struct stat st {};
    std::string system;
    return StatResolved(path, st, system) && ReadOnlyStat(system, st);
}

std::optional<TDateTime> FileModified(const std::string& path) {
    struct stat st {};
    // A missing file gives nullopt; afterwards only a date the encoder refuses does.
    if (!StatPath(SystemPath(ResolvePath(path)), st)) return std::nullopt;
    tm local{};
    localtime_r(&st.st_mtim.tv_sec, &local);
    TDateTime date = 0, time = 0;
    if (!TryEncodeDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, date)) return std::nullopt;
    // tm_sec can be 60 in a leap second, hence the cap at 59; the fraction of a second is dropped.
    TryEncodeTime(local.tm_hour, local.tm_min, std::min(local.tm_sec, 59), 0, time);
    return date + time;
}

void SetFileModified(const std::string& path, TDateTime value) {
    std::string resolved = ResolvePath(path);
    DateParts d = DecodeDate(value);
    TimeParts t = DecodeTime(value);
    tm local{};
    local.tm_year = d.year - 1900;
    local.tm_mon = d.month - 1;
    local.tm_mday = d.day;
    local.tm_hour = t.hour;
    local.tm_min = t.minute;
    local.tm_sec = t.second;
    local.tm_isdst = -1;  // the zone's own rule for that day
    // UTIME_OMIT leaves the access time as it is; mktime reads `local` as local time, and
    // nanoseconds are set to 0.
    timespec times[2] = {{0, UTIME_OMIT}, {mktime(&local), 0}};
    if (utimensat(AT_FDCWD, SystemPath(resolved).c_str(), times, 0) != 0)
        ThrowOsError(errno, "Cannot set the time of file", resolved);
}

void DeleteFile(const std::string& path) {
    std::string resolved = ResolvePath(path);
    // The claim stays held through unlink and is closed when `claim` leaves scope, on return or
    // throw.
    Fd claim(ClaimExclusive(resolved, "Cannot delete file"));
    if (unlink(SystemPath(resolved).c_str()) != 0) ThrowOsError(errno, "Cannot delete file", resolved);
}

void RenameFile(const std::string& from, const std::string& to) {
    std::string source = ResolvePath(from);
    std::string target = ResolvePath(to);
    Fd claim(ClaimExclusive(source, "Cannot rename file"));
    // Example: from "dir/Report.txt" to "DIR/REPORT.TXT" both resolve to "dir/Report.txt", so the
    // target is rebuilt as "dir/REPORT.TXT"; asking for the very same spelling returns without a
    // change.
    if (SameFile(source, target)) {
        // Only the letter case changes: give the file the spelling asked for.
        target = Join(DirectoryOf(target), std::string(LastComponent(NormalizeSeparators(to))));
        if (target == source) return;
    }
    if (RenameNoReplace(SystemPath(source), SystemPath(target)) != 0)
        ThrowOsError(errno, "Cannot rename file " + source + " to", target);
}

void MoveFile(const std::string& from, const std::string& to) {
    try {
        RenameFile(from, to);
        return;
    } catch (const EOSError& e) {
        // Any failure other than NotSameDevice is the caller's answer; only that one leads to the
        // copy below.
        if (e.Kind() != OsErrorKind::NotSameDevice) throw;
    }
    const std::string source = ResolvePath(from);
    const std::string target = ResolvePath(to);
    Fd claim(ClaimExclusive(source, "Cannot move file"));
    // The part file sits in the target's directory, so the final rename stays on one file system.
    UniqueFile part = CreateUniqueFile(DirectoryOf(target), std::string(LastComponent(target)) + ".", ".part");
    try {
        std::vector<char> buffer(65536);
        for (;;) {
            const ssize_t got = read(claim.get(), buffer.data(), buffer.size());
            // A read interrupted by a signal is simply repeated.
            if (got < 0 && errno == EINTR) continue;
            if (got < 0) ThrowOsError(errno, "Cannot read file", source);
            if (got == 0) break;
            part.file.Write(buffer.data(), static_cast<std::size_t>(got));
        }
        part.file.Flush();
        // Set on the part file before the rename, so `to` carries the source's modification time
        // once it appears.
        KeepModified(source, part.path);
        part.file.Close();
        if (RenameNoReplace(SystemPath(part.path), SystemPath(target)) != 0)
            ThrowOsError(errno, "Cannot move file " + source + " to", target);
    } catch (...) {
        part.file.Close();
        unlink(SystemPath(part.path).c_str());
        throw;
    }
    // The source is removed only after `to` exists, still under the exclusive claim.
    if (unlink(SystemPath(source).c_str()) != 0) ThrowOsError(errno, "Cannot delete file", source);
}

void CopyFile(const std::string& from, const std::string& to, bool failIfExists) {
    // Both Files close when they leave scope, including when a Read or Write throws.
    File source = File::Open(from, FileAccess::ReadOnly, ShareMode::DenyNone);
    File target = failIfExists ? File::CreateNew(to) : File::CreateAlways(to);
    std::vector<char> buffer(65536);
    while (std::size_t got = source.Read(buffer.data(), buffer.size())) target.Write(buffer.data(), got);
    KeepModified(source.Path(), target.Path());
}

bool MatchesWildcard(const std::string& name, const std::string& pattern) {
    // Taken first because the loop below would demand a dot in the name.
    if (pattern == "*.*") return true;  // every name, with or without an extension
    std::string upperName = Cp949UpperCase(name), upperPattern = Cp949UpperCase(pattern);
    // Comparing whole characters lets `?` match one two-byte CP949 character rather than half of
    // one.
    std::vector<std::string_view> n = Chars(upperName), p = Chars(upperPattern);
    std::size_t i = 0, j = 0, starJ = std::string::npos, starI = 0;
    // On a mismatch after a `*`, the star takes one more character and matching resumes just past
    // it. Example: "report.txt" with "*.TXT": the star takes "REPORT" one character at a time
    // until "." matches, then "TXT" does, and j reaches the end.
    while (i < n.size()) {
        if (j < p.size() && (p[j] == "?" || p[j] == n[i])) {
            ++i;
            ++j;
        } else if (j < p.size() && p[j] == "*") {
            starJ = j++;
            starI = i;
        } else if (starJ != std::string::npos) {
            j = starJ + 1;
            i = ++starI;
        } else {
            return false;
        }
    }
    while (j < p.size() && p[j] == "*") ++j;
    return j == p.size();
}

std::vector<FoundFile> FindFiles(const std::string& directory, const std::string& pattern) {
    std::string resolved = ResolvePath(directory);
    std::vector<FoundFile> found;
    for (const std::string& name : ListNames(resolved)) {
        if (!MatchesWildcard(name, pattern)) continue;
        std::string sys = SystemPath(Join(resolved, name));
        struct stat st {};
        // An entry that vanished between listing and stat is skipped.
        if (!StatPath(sys, st)) continue;
        found.push_back({name, static_cast<std::uint64_t>(st.st_size), S_ISDIR(st.st_mode), ReadOnlyStat(sys, st),
                         static_cast<std::int64_t>(st.st_mtim.tv_sec)});
    }
    return found;
}

std::string CurrentDirectory() {
    // A directory name longer than PATH_MAX makes getcwd fail, which throws.
    std::vector<char> buffer(PATH_MAX);
    if (!getcwd(buffer.data(), buffer.size())) ThrowOsError(errno, "Cannot read", "the current directory");
    try {
        return Utf8ToCp949(buffer.data());
    } catch (const EEncodingError&) {
        throw EOSError(OsErrorKind::InvalidName, EILSEQ, "The current directory has a name outside code page 949");
    }
}

}  // namespace orrisel::os
