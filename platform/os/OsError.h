#pragma once
// Failures of the operating system, sorted into the kinds a Windows program
// told apart, so the engine maps each kind to its own status.
#include "platform/os/Exception.h"

#include <string>

namespace orrisel::os {

enum class OsErrorKind {
    FileNotFound,      // the file is missing
    PathNotFound,      // a directory on the way is missing
    TooManyOpenFiles,
    AccessDenied,      // permissions, or a directory where a file was expected
    SharingViolation,  // another open holds the file in a conflicting share mode
    InvalidHandle,
    OutOfMemory,
    FileExists,        // a new name is taken (create-new, rename)
    NotSameDevice,     // a rename across file systems
    InvalidName,       // a name the system cannot hold (bad CP949, empty)
    Other,
};

class EOSError : public Exception {
public:
    // `what` names the operation and the file, e.g. "Cannot open file C:/x.dat".
    EOSError(OsErrorKind kind, int sysError, std::string what);

    OsErrorKind Kind() const noexcept { return kind_; }
    int SysError() const noexcept { return sysError_; }  // errno, 0 when none
    bool IsSharingViolation() const noexcept { return kind_ == OsErrorKind::SharingViolation; }

private:
    OsErrorKind kind_;
    int sysError_;
};

// The kind an errno value stands for.
OsErrorKind KindOfErrno(int err) noexcept;

// The Windows error code of a kind (2 file not found, 3 path not found, 4 too
// many open files, 5 access denied, 32 sharing violation, 6 invalid handle,
// 8 not enough memory, 80 file exists, 17 not same device, 123 invalid name,
// 31 general failure), for callers whose status tables are written in them.
int WindowsErrorOf(OsErrorKind kind) noexcept;

// Raises EOSError for errno `err`: message is `action` + " " + path + ": " + strerror.
[[noreturn]] void ThrowOsError(int err, const std::string& action, const std::string& path);

}  // namespace orrisel::os
