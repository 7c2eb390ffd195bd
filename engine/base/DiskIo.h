#pragma once
// The disk as a file handler reaches it: opens that hand out one open file,
// positioned reads and writes on it (no separate seek), flush, size,
// truncate and byte-range locks, and the pause between two lock attempts.
//
// The POSIX implementation is the default. A test installs its own in the
// current engine session (TScopedDiskIo) to fail a chosen write, flush or
// lock; every handler keeps the implementation it was opened with until it
// closes, so an open file never outlives the object it goes through.
//
// Failures throw os::EOSError; a refused lock is an answer (false).
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/os/File.h"

namespace orrisel::engine {

class TDiskFile {
public:
    virtual ~TDiskFile() = default;  // closes the file, releasing its locks

    // Up to `count` bytes at `position`; fewer only at the end of the file.
    virtual std::size_t ReadAt(void* buffer, std::size_t count, std::int64_t position) = 0;
    // All `count` bytes at `position`.
    virtual void WriteAt(const void* buffer, std::size_t count, std::int64_t position) = 0;
    // As WriteAt, for bytes the file drops again soon (a journal's record,
    // cut after its commit): in one system call where the disk can, not in
    // the pieces that keep a lasting file's cached bytes in small units.
    virtual void WriteAtOnce(const void* buffer, std::size_t count, std::int64_t position) {
        WriteAt(buffer, count, position);
    }
    // Waits until the written bytes are on the device.
    virtual void Flush() = 0;
    virtual std::int64_t Size() = 0;
    // os::File::Stamp; nullopt where the disk cannot tell (a state kept
    // against it is then never trusted).
    virtual std::optional<os::FileStamp> Stamp() { return std::nullopt; }
    // os::File::OpenStamp: the stamp the open's own look took (no system
    // call); nullopt where the disk cannot tell.
    virtual std::optional<os::FileStamp> OpenStamp() { return std::nullopt; }
    // os::File::ReleaseShare and Reclaim: the file kept open across a close
    // for the next open of the same file. A disk that cannot keeps nothing.
    virtual bool ReleaseShare() { return false; }
    virtual bool Reclaim(const std::string& /*path*/, os::ShareMode /*share*/) { return false; }
    // os::File::ReadOnlyOnDisk: read-only on disk whatever the open asked.
    virtual bool ReadOnlyOnDisk() = 0;
    virtual void Truncate(std::int64_t size) = 0;
    // The same for a file the caller knows to be longer than `size`: the
    // system's file is cut without a look at its size first.
    virtual void Shorten(std::int64_t size) { Truncate(size); }
    // One attempt each, with os::File's rules.
    virtual bool LockRange(std::uint64_t offset, std::uint64_t length) = 0;
    virtual bool UnlockRange(std::uint64_t offset, std::uint64_t length) = 0;
};

class TDiskIo {
public:
    virtual ~TDiskIo() = default;

    // An existing file, with os::File::Open's share rules, under its name as
    // spelt on disk (os::ResolvePath's answer): it is not searched for again.
    virtual std::unique_ptr<TDiskFile> Open(const std::string& path, os::FileAccess access, os::ShareMode share) = 0;
    // As Open for a file that may be missing (a journal before its table's
    // first open): nullptr then, without the cost of an exception. Any other
    // failure throws as Open's does.
    virtual std::unique_ptr<TDiskFile> OpenIfPresent(const std::string& path, os::FileAccess access,
                                                     os::ShareMode share);
    // Creates or empties the file; read-write and exclusive.
    virtual std::unique_ptr<TDiskFile> Create(const std::string& path) = 0;
    // Sleeps at least `ms` milliseconds before a lock is tried again.
    virtual void Pause(std::uint32_t ms) = 0;
};

// The system's files through pread/pwrite; shared by every session.
std::shared_ptr<TDiskIo> PosixDiskIo();

}  // namespace orrisel::engine
