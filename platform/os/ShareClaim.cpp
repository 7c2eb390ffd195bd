/*
 * Opens a file and at once takes a non-blocking flock claim on the new descriptor, turning open
 * and lock failures into EOSError kinds. OpenWithClaim wraps OpenPresentWithClaim and turns its -1
 * for a missing file into FileNotFound.
 */
#include "platform/os/ShareClaim.h"

#include "platform/os/FileSystem.h"
#include "platform/os/OsError.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

namespace orrisel::os {

int OpenWithClaim(const std::string& path, int flags, ShareMode share, const std::string& action) {
    const int fd = OpenPresentWithClaim(path, flags, share, action);
    if (fd < 0) ThrowOsError(ENOENT, action, path);
    return fd;
}

int OpenPresentWithClaim(const std::string& path, int flags, ShareMode share, const std::string& action) {
    int fd = open(SystemName(path).c_str(), flags | O_CLOEXEC, 0666);
    if (fd < 0) {
        int err = errno;
        // Without O_CREAT, ENOENT means the file itself is missing. With O_CREAT the file would
        // have been made, so a missing directory must be the cause.
        if (err == ENOENT && !(flags & O_CREAT)) return -1;
        // A missing directory on the way of a new file is a path error.
        if (err == ENOENT && (flags & O_CREAT)) throw EOSError(OsErrorKind::PathNotFound, err, action + " " + path);
        ThrowOsError(err, action, path);
    }
    if (flock(fd, (share == ShareMode::Exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) != 0) {
        int err = errno;
        // The descriptor is closed before throwing, so a refused claim leaves nothing open.
        // LOCK_NB makes a claim held elsewhere fail with EWOULDBLOCK instead of waiting.
        close(fd);
        if (err == EWOULDBLOCK)
            throw EOSError(OsErrorKind::SharingViolation, err, action + " " + path + ": the file is in use");
        ThrowOsError(err, action, path);
    }
    return fd;
}

}  // namespace orrisel::os
