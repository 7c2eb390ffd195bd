/*
 * Turns errno values into the error kinds that EOSError carries, maps each kind to its Windows
 * code, and builds the message that is thrown. The two maps chain: errno gives a kind, and the
 * kind gives a code, so several errno values can end in one code. For example, EROFS and EISDIR
 * both become AccessDenied and so code 5.
 */
#include "platform/os/OsError.h"

#include <cerrno>
#include <cstring>

namespace orrisel::os {

EOSError::EOSError(OsErrorKind kind, int sysError, std::string what)
    : Exception(std::move(what)), kind_(kind), sysError_(sysError) {}

OsErrorKind KindOfErrno(int err) noexcept {
    switch (err) {
    // Any errno value not listed falls to Other. EWOULDBLOCK is what a refused non-blocking flock
    // reports, so it becomes SharingViolation.
    case ENOENT: return OsErrorKind::FileNotFound;
    case ENOTDIR: return OsErrorKind::PathNotFound;
    case EMFILE:
    case ENFILE: return OsErrorKind::TooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR: return OsErrorKind::AccessDenied;
    case EWOULDBLOCK: return OsErrorKind::SharingViolation;
    case EBADF: return OsErrorKind::InvalidHandle;
    case ENOMEM: return OsErrorKind::OutOfMemory;
    // ENOTEMPTY counts as FileExists because the target name is taken, as when a rename lands on a
    // directory that still has entries.
    case EEXIST:
    case ENOTEMPTY: return OsErrorKind::FileExists;
    case EXDEV: return OsErrorKind::NotSameDevice;
    case ENAMETOOLONG:
    case EILSEQ: return OsErrorKind::InvalidName;
    default: return OsErrorKind::Other;
    }
}

int WindowsErrorOf(OsErrorKind kind) noexcept {
    switch (kind) {
    case OsErrorKind::FileNotFound: return 2;
    case OsErrorKind::PathNotFound: return 3;
    case OsErrorKind::TooManyOpenFiles: return 4;
    case OsErrorKind::AccessDenied: return 5;
    case OsErrorKind::InvalidHandle: return 6;
    case OsErrorKind::OutOfMemory: return 8;
    case OsErrorKind::NotSameDevice: return 17;
    case OsErrorKind::SharingViolation: return 32;
    case OsErrorKind::FileExists: return 80;
    case OsErrorKind::InvalidName: return 123;
    case OsErrorKind::Other: break;
    }
    // Other, and any value outside the listed kinds, ends here with the general-failure code.
    return 31;
}

void ThrowOsError(int err, const std::string& action, const std::string& path) {
    // The action and path come before strerror's text. For example, "Cannot open file" with path
    // "a.dat" gives "Cannot open file a.dat: " followed by the system text, and the raw errno
    // stays available through SysError.
    throw EOSError(KindOfErrno(err), err, action + " " + path + ": " + std::strerror(err));
}

}  // namespace orrisel::os
