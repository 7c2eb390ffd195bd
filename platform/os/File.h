#pragma once
// One open disk file with Windows share modes and byte-range locks.
//
// Share modes: every open takes a shared flock, an exclusive open or a create
// an exclusive one; a conflict with another open (in this or another process)
// is OsErrorKind::SharingViolation. Byte-range locks are open-file-description
// locks, so two opens in one process conflict like two processes do, and
// closing some other descriptor of the file keeps them. The object keeps the
// ranges it holds: a lock overlapping one of them is refused and an unlock
// must name exactly a held range, as LockFile/UnlockFile behave. A read-only
// open takes read locks (the system allows no write lock on it).
//
// A file may give up its share claim while it stays open (ReleaseShare) and
// take it again later (Reclaim) when its name still names the very same
// file: an open that costs one look at the name instead of a fresh open.
// Released, it claims nothing, so others open it as after a close.
//
// Paths are CP949 text; `\` counts as `/`, and an existing file is found
// without regard to letter case (see FileSystem.h).
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace orrisel::os {

enum class FileAccess { ReadOnly, ReadWrite };
enum class ShareMode { DenyNone, Exclusive };
enum class SeekOrigin { Begin = 0, Current = 1, End = 2 };

// What tells a file's bytes apart from an earlier state of them: the file
// (device, inode), the status change time the system moves with every write
// or replacement of its content (nanoseconds), and its length.
struct FileStamp {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t changeSeconds = 0;
    std::int64_t changeNanoseconds = 0;
    std::int64_t size = 0;
    friend bool operator==(const FileStamp&, const FileStamp&) = default;
};

class File {
public:
    File() = default;
    ~File();
    File(File&& other) noexcept;
    File& operator=(File&& other) noexcept;
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    // Opens an existing file. Throws EOSError (FileNotFound, SharingViolation, ...).
    static File Open(const std::string& path, FileAccess access, ShareMode share,
                     bool writeThrough = false);
    // Open for a name already spelt as on disk (ResolvePath's answer): it is
    // not searched for again, so a name in another letter case is not found.
    static File OpenAsSpelt(const std::string& path, FileAccess access, ShareMode share,
                            bool writeThrough = false);
    // As OpenAsSpelt for a file that may be missing: then a closed File
    // (IsOpen false) and nothing thrown. Any other failure throws as there.
    static File OpenIfPresent(const std::string& path, FileAccess access, ShareMode share);
    // Creates or empties the file and opens it read-write and exclusive. An
    // existing file is claimed before it is truncated, so a file another open
    // holds is refused (SharingViolation) and left intact.
    static File CreateAlways(const std::string& path, bool writeThrough = false);
    // Creates a file that must not exist yet (FileExists otherwise); read-write, exclusive.
    static File CreateNew(const std::string& path);

    bool IsOpen() const noexcept { return fd_ >= 0; }
    const std::string& Path() const noexcept { return path_; }  // as resolved on disk
    FileAccess Access() const noexcept { return access_; }
    ShareMode Share() const noexcept { return share_; }
    // Whether the file is read-only on disk, as FileSystem's IsReadOnlyFile
    // answers for its name: no write permission bit at the open, or the
    // system refuses this user writing it. Asks no more than the latter.
    // The system is asked again only when the file's status (permissions,
    // owner, change time) moved since it last let this user write the file.
    bool ReadOnlyOnDisk() const;
    void Close() noexcept;

    // The stamp the open (or the last Reclaim) took with its own look at
    // the file, before anything was read from it: no system call.
    const FileStamp& OpenStamp() const noexcept { return opened_; }
    // Gives up the share claim, the file staying open for a later Reclaim:
    // other opens, exclusive ones too, are free as after a close. False,
    // with the claim kept, while this object holds a byte range or when the
    // system refuses.
    bool ReleaseShare() noexcept;
    // Claims `share` again for a released file when `path` (spelt as on
    // disk) still names this very file: one stat of the path, the same
    // device and inode (the open file keeps its inode from being reused).
    // That stat becomes the open stamp. A read-write file must still be
    // writable for this user, asked of the system unless its status is the
    // one under which it last answered so. False, with the file still
    // released, when the path names another file or none, when writing is
    // no longer allowed or the claim is refused: a fresh open tells why.
    bool Reclaim(const std::string& path, ShareMode share) noexcept;

    // Reads up to `count` bytes at the current position; returns the bytes read
    // (fewer only at the end of the file).
    std::size_t Read(void* buffer, std::size_t count);
    // Writes all `count` bytes at the current position (throws on failure).
    void Write(const void* buffer, std::size_t count);
    // The same at `offset`, leaving the current position alone (one system
    // call where a seek and a read or write would take two).
    std::size_t ReadAt(void* buffer, std::size_t count, std::int64_t offset);
    void WriteAt(const void* buffer, std::size_t count, std::int64_t offset);
    std::int64_t Seek(std::int64_t offset, SeekOrigin origin);
    std::int64_t Position() const;
    std::int64_t Size() const;
    FileStamp Stamp() const;
    void Truncate();  // cuts the file at the current position
    void Truncate(std::int64_t size);
    // Cuts the file to `size` without first asking its size, for a caller
    // that knows the file is longer (a journal just written).
    void Shorten(std::int64_t size);
    void Flush();

    // One attempt each; false when another open holds an overlapping range,
    // when this object holds an overlapping range (lock) or no range exactly
    // matching (unlock), or for an empty or out-of-range span.
    bool LockRange(std::uint64_t offset, std::uint64_t length);
    bool UnlockRange(std::uint64_t offset, std::uint64_t length);

    struct Range {
        std::uint64_t offset;
        std::uint64_t length;
        friend bool operator==(const Range&, const Range&) = default;
    };
    const std::vector<Range>& HeldRanges() const noexcept { return held_; }

private:
    // What decides whether this user may write the file, as a look at it saw.
    struct Status {
        std::int64_t changeSeconds = 0;
        std::int64_t changeNanoseconds = 0;
        std::uint32_t mode = 0;
        std::uint32_t owner = 0;
        std::uint32_t group = 0;
        friend bool operator==(const Status&, const Status&) = default;
    };

    File(int fd, std::string path, FileAccess access, ShareMode share);
    static File OpenSpelt(const std::string& path, FileAccess access, ShareMode share, bool writeThrough,
                          bool missingIsAnswer);
    // Takes the look the open or a Reclaim made.
    template <typename SystemStatus>
    void Note(const SystemStatus& st);
    // Whether the system lets this user write the file now; remembered
    // under the status last noted, which was taken before it was asked.
    bool WritableByUser() const;

    int fd_ = -1;
    std::string path_;
    FileAccess access_ = FileAccess::ReadOnly;
    ShareMode share_ = ShareMode::DenyNone;
    bool writeBits_ = false;  // any write permission bit when opened
    std::vector<Range> held_;
    FileStamp opened_;
    Status status_;
    // The status under which the system last let this user write the file.
    mutable std::optional<Status> writableUnder_;
};

}  // namespace orrisel::os
