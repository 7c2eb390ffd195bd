/*
 * Wraps a POSIX file descriptor with a whole-file share claim and byte-range locks. The static
 * open and create functions open through OpenShared, which claims the share mode and refuses
 * directories and, for writing, files with no write bit; Note then records a stamp of device,
 * inode, change time and size plus the permission state used later by ReadOnlyOnDisk and Reclaim.
 * Reads and writes loop over partial transfers and EINTR and throw OS errors. Range locks are
 * open-file-description locks tracked in held_, which ReleaseShare consults and Close clears; a
 * move hands the descriptor over and leaves the source at -1.
 */
#include "platform/os/File.h"

#include "platform/os/FileSystem.h"
#include "platform/os/OsError.h"
#include "platform/os/ShareClaim.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <limits>
#include <utility>

namespace orrisel::os {
namespace {

// The largest offset off_t can hold; LockRange refuses ranges that would pass it.
constexpr std::uint64_t MaxOffset = static_cast<std::uint64_t>(std::numeric_limits<off_t>::max());

// Opens and claims the share mode; the descriptor is closed again on failure.
// `status` gets what the one look at the open file saw. A missing file is
// -1 when `missingIsAnswer`, a failure otherwise.
int OpenShared(const std::string& path, int flags, ShareMode share, const std::string& action,
               struct stat& status, bool missingIsAnswer = false) {
    // missingIsAnswer picks the call that may report a missing file by a negative descriptor,
    // returned below without a throw.
    int fd = missingIsAnswer ? OpenPresentWithClaim(path, flags, share, action)
                             : OpenWithClaim(path, flags, share, action);
    status = {};
    if (fd < 0) return fd;
    const bool known = fstat(fd, &status) == 0;
    // With a size of -1 CreateAlways still truncates a file whose size could not be read.
    if (!known) status.st_size = -1;  // never taken for empty
    if (known && S_ISDIR(status.st_mode)) {
        close(fd);
        throw EOSError(OsErrorKind::AccessDenied, EISDIR, action + " " + path + ": it is a directory");
    }
    // A file without any write permission is read-only even for a user the
    // system would let write it.
    if ((flags & O_ACCMODE) != O_RDONLY && (status.st_mode & 0222) == 0) {
        close(fd);
        throw EOSError(OsErrorKind::AccessDenied, EACCES, action + " " + path + ": the file is read-only");
    }
    return fd;
}

bool Overlaps(const File::Range& r, std::uint64_t offset, std::uint64_t length) {
    // Ranges are half-open: [0,10) and an offset of 10 with length 5 do not overlap, while offset
    // 9 with length 2 does.
    return offset < r.offset + r.length && r.offset < offset + length;
}

}  // namespace

File::File(int fd, std::string path, FileAccess access, ShareMode share)
    : fd_(fd), path_(std::move(path)), access_(access), share_(share) {}

File::~File() { Close(); }

// The source's descriptor becomes -1, so its destructor closes nothing and the claim and locks
// stay with the new object.
File::File(File&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      path_(std::move(other.path_)),
      access_(other.access_),
      share_(other.share_),
      writeBits_(other.writeBits_),
      held_(std::move(other.held_)),
      opened_(other.opened_),
      status_(other.status_),
      writableUnder_(other.writableUnder_) {}

File& File::operator=(File&& other) noexcept {
    if (this != &other) {
        // The current descriptor is closed first, releasing its claim and locks before the other's
        // are taken over.
        Close();
        fd_ = std::exchange(other.fd_, -1);
        path_ = std::move(other.path_);
        access_ = other.access_;
        share_ = other.share_;
        writeBits_ = other.writeBits_;
        held_ = std::move(other.held_);
        opened_ = other.opened_;
        status_ = other.status_;
        writableUnder_ = other.writableUnder_;
    }
    return *this;
}

File File::Open(const std::string& path, FileAccess access, ShareMode share, bool writeThrough) {
    // Open resolves the path first; OpenAsSpelt and OpenIfPresent use the path as given.
    return OpenAsSpelt(ResolvePath(path), access, share, writeThrough);
}

File File::OpenAsSpelt(const std::string& path, FileAccess access, ShareMode share, bool writeThrough) {
    return OpenSpelt(path, access, share, writeThrough, false);
}

File File::OpenIfPresent(const std::string& path, FileAccess access, ShareMode share) {
    return OpenSpelt(path, access, share, false, true);
}

File File::OpenSpelt(const std::string& path, FileAccess access, ShareMode share, bool writeThrough,
                     bool missingIsAnswer) {
    int flags = access == FileAccess::ReadOnly ? O_RDONLY : O_RDWR;
    if (writeThrough) flags |= O_DSYNC;
    struct stat st {};
    const int fd = OpenShared(path, flags, share, "Cannot open file", st, missingIsAnswer);
    // A missing file under OpenIfPresent gives a default-constructed File instead of a throw.
    if (fd < 0) return File();
    File file(fd, path, access, share);
    file.Note(st);
    return file;
}

template <typename SystemStatus>
void File::Note(const SystemStatus& st) {
    // opened_ keeps the fields in the same order as Stamp, while status_ keeps what decides
    // writability for WritableByUser's cache.
    opened_ = {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino), st.st_ctim.tv_sec,
               st.st_ctim.tv_nsec, st.st_size};
    status_ = {st.st_ctim.tv_sec, st.st_ctim.tv_nsec, st.st_mode, st.st_uid, st.st_gid};
    writeBits_ = (st.st_mode & 0222) != 0;
}

// The answer holds while nothing that decides it moved: the permissions,
// owner and access lists all move the change time with them. (The
// process's own identity is not expected to change while it runs.)
bool File::WritableByUser() const {
    // Only a yes is cached; a refusal asks the system again on every call.
    if (writableUnder_ == status_) return true;
    if (access(SystemName(path_).c_str(), W_OK) != 0) return false;
    writableUnder_ = status_;
    return true;
}

bool File::ReadOnlyOnDisk() const {
    return !writeBits_ || !WritableByUser();
}

bool File::ReleaseShare() noexcept {
    // The share claim is not given up while any range lock is held.
    if (fd_ < 0 || !held_.empty() || flock(fd_, LOCK_UN) != 0) return false;
    return true;
}

bool File::Reclaim(const std::string& path, ShareMode share) noexcept {
    if (fd_ < 0) return false;
    try {
        struct stat st {};
        // The new name must lead to the same device and inode the file was opened on.
        if (stat(SystemName(path).c_str(), &st) != 0) return false;
        if (static_cast<std::uint64_t>(st.st_dev) != opened_.device ||
            static_cast<std::uint64_t>(st.st_ino) != opened_.inode)
            return false;
        // The path and status are taken before the checks below, so a later false leaves them
        // updated.
        path_ = path;
        Note(st);
        // As a fresh open for writing would refuse it.
        if (access_ == FileAccess::ReadWrite && (!writeBits_ || !WritableByUser())) return false;
        // Non-blocking, so a conflicting claim by another open file fails at once instead of
        // waiting.
        if (flock(fd_, (share == ShareMode::Exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) != 0) return false;
        share_ = share;
        return true;
    } catch (...) {
        return false;  // a name the system cannot take: the fresh open reports it
    }
}

File File::CreateAlways(const std::string& path, bool writeThrough) {
    std::string resolved = ResolvePath(path);
    // No O_TRUNC: the file is emptied only once the exclusive claim holds, so
    // a table another process has open stays intact.
    int flags = O_RDWR | O_CREAT | (writeThrough ? O_DSYNC : 0);
    struct stat st {};
    File file(OpenShared(resolved, flags, ShareMode::Exclusive, "Cannot create file", st), resolved,
              FileAccess::ReadWrite, ShareMode::Exclusive);
    // Empties the file only when the size before was not known to be 0.
    if (st.st_size != 0 && ftruncate(file.fd_, 0) != 0) ThrowOsError(errno, "Cannot create file", resolved);
    file.Note(st);
    // The stamp came from before the truncate, so its size is set to the size now on disk.
    file.opened_.size = 0;
    return file;
}

File File::CreateNew(const std::string& path) {
    std::string resolved = ResolvePath(path);
    struct stat st {};
    // O_EXCL makes the open fail when the file already exists.
    File file(OpenShared(resolved, O_RDWR | O_CREAT | O_EXCL, ShareMode::Exclusive, "Cannot create file", st),
              resolved, FileAccess::ReadWrite, ShareMode::Exclusive);
    file.Note(st);
    return file;
}

void File::Close() noexcept {
    if (fd_ >= 0) close(fd_);  // releases the share claim and every range lock
    fd_ = -1;
    // Closing dropped every range lock, so the list is cleared to match.
    held_.clear();
}

std::size_t File::Read(void* buffer, std::size_t count) {
    auto* out = static_cast<char*>(buffer);
    std::size_t done = 0;
    while (done < count) {
        ssize_t got = read(fd_, out + done, count - done);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) ThrowOsError(errno, "Cannot read file", path_);
        // A short count therefore means end of file was reached; a count of 0 reads nothing.
        if (got == 0) break;
        done += static_cast<std::size_t>(got);
    }
    return done;
}

void File::Write(const void* buffer, std::size_t count) {
    const auto* in = static_cast<const char*>(buffer);
    std::size_t done = 0;
    while (done < count) {
        ssize_t put = write(fd_, in + done, count - done);
        if (put < 0 && errno == EINTR) continue;
        if (put < 0) ThrowOsError(errno, "Cannot write file", path_);
        done += static_cast<std::size_t>(put);
    }
}

std::size_t File::ReadAt(void* buffer, std::size_t count, std::int64_t offset) {
    auto* out = static_cast<char*>(buffer);
    std::size_t done = 0;
    while (done < count) {
        // The offset advances by what was already read, and the descriptor's own position is left
        // unmoved.
        ssize_t got = pread(fd_, out + done, count - done, static_cast<off_t>(offset) + static_cast<off_t>(done));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) ThrowOsError(errno, "Cannot read file", path_);
        if (got == 0) break;
        done += static_cast<std::size_t>(got);
    }
    return done;
}

void File::WriteAt(const void* buffer, std::size_t count, std::int64_t offset) {
    const auto* in = static_cast<const char*>(buffer);
    std::size_t done = 0;
    while (done < count) {
        ssize_t put = pwrite(fd_, in + done, count - done, static_cast<off_t>(offset) + static_cast<off_t>(done));
        if (put < 0 && errno == EINTR) continue;
        if (put < 0) ThrowOsError(errno, "Cannot write file", path_);
        done += static_cast<std::size_t>(put);
    }
}

std::int64_t File::Seek(std::int64_t offset, SeekOrigin origin) {
    int whence = origin == SeekOrigin::Begin ? SEEK_SET : origin == SeekOrigin::Current ? SEEK_CUR : SEEK_END;
    off_t pos = lseek(fd_, offset, whence);
    if (pos < 0) ThrowOsError(errno, "Cannot seek in file", path_);
    return pos;
}

std::int64_t File::Position() const {
    off_t pos = lseek(fd_, 0, SEEK_CUR);
    if (pos < 0) ThrowOsError(errno, "Cannot seek in file", path_);
    return pos;
}

std::int64_t File::Size() const {
    struct stat st {};
    if (fstat(fd_, &st) != 0) ThrowOsError(errno, "Cannot read the size of file", path_);
    return st.st_size;
}

FileStamp File::Stamp() const {
    struct stat st {};
    if (fstat(fd_, &st) != 0) ThrowOsError(errno, "Cannot read the status of file", path_);
    return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino), st.st_ctim.tv_sec,
            st.st_ctim.tv_nsec, st.st_size};
}

void File::Truncate() {
    // Cuts the file at the current position.
    if (ftruncate(fd_, Position()) != 0) ThrowOsError(errno, "Cannot truncate file", path_);
}

// A file already of that size is left alone: on some file systems a cut to
// the same size still costs a walk of the file's blocks, and a cut to empty
// has the file's data forced to disk at close.
void File::Truncate(std::int64_t size) {
    struct stat st {};
    // When fstat fails the check is skipped and ftruncate runs anyway.
    if (fstat(fd_, &st) == 0 && st.st_size == size) return;
    if (ftruncate(fd_, static_cast<off_t>(size)) != 0) ThrowOsError(errno, "Cannot truncate file", path_);
}

void File::Shorten(std::int64_t size) {
    // Unlike Truncate(size), this always calls ftruncate, even at the same size.
    if (ftruncate(fd_, static_cast<off_t>(size)) != 0) ThrowOsError(errno, "Cannot truncate file", path_);
}

void File::Flush() {
    if (fsync(fd_) != 0) ThrowOsError(errno, "Cannot flush file", path_);
}

bool File::LockRange(std::uint64_t offset, std::uint64_t length) {
    // A zero length would mean to end of file for fcntl, so it is refused; the sum test rejects,
    // say, offset MaxOffset with length 1 before it could overflow.
    if (fd_ < 0 || length == 0 || offset > MaxOffset || length > MaxOffset - offset) return false;
    // Locks on one open file description never conflict with each other, so overlaps with ranges
    // this object holds are refused here.
    if (std::any_of(held_.begin(), held_.end(), [&](const Range& r) { return Overlaps(r, offset, length); }))
        return false;
    struct flock lock {};
    // A read-only descriptor may hold only read locks.
    lock.l_type = access_ == FileAccess::ReadOnly ? F_RDLCK : F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = static_cast<off_t>(offset);
    lock.l_len = static_cast<off_t>(length);
    if (fcntl(fd_, F_OFD_SETLK, &lock) != 0) {
        // A conflict with another holder gives false; any other error throws.
        if (errno == EAGAIN || errno == EACCES) return false;
        ThrowOsError(errno, "Cannot lock a range of file", path_);
    }
    held_.push_back({offset, length});
    return true;
}

bool File::UnlockRange(std::uint64_t offset, std::uint64_t length) {
    // Only a range locked with exactly this offset and length can be unlocked.
    auto it = std::find(held_.begin(), held_.end(), Range{offset, length});
    if (fd_ < 0 || it == held_.end()) return false;
    struct flock lock {};
    lock.l_type = F_UNLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = static_cast<off_t>(offset);
    lock.l_len = static_cast<off_t>(length);
    if (fcntl(fd_, F_OFD_SETLK, &lock) != 0) ThrowOsError(errno, "Cannot unlock a range of file", path_);
    held_.erase(it);
    return true;
}

}  // namespace orrisel::os
