/*
 * Opens a platform file in one of three modes and turns every seek into an absolute position from
 * the start. Read access shares freely, read-write access is exclusive, and Create goes through
 * the platform's always-create call.
 */
#include "zip/FileStream.h"

#include "zip/ZipErrors.h"

namespace orrisel::zip {

namespace {
os::File OpenFile(const std::string& name, TFileMode mode) {
    switch (mode) {
        case TFileMode::OpenRead: return os::File::Open(name, os::FileAccess::ReadOnly, os::ShareMode::DenyNone);
        case TFileMode::OpenReadWrite: return os::File::Open(name, os::FileAccess::ReadWrite, os::ShareMode::Exclusive);
        case TFileMode::Create: break;
    }
    return os::File::CreateAlways(name);
}
}  // namespace

TFileStream::TFileStream(const std::string& name, TFileMode mode) : file_(OpenFile(name, mode)) {}

std::size_t TFileStream::Write(const void* buffer, std::size_t count) {
    file_.Write(buffer, count);
    // The whole count is reported as written.
    return count;
}

std::int64_t TFileStream::Seek(std::int64_t offset, TSeekOrigin origin) {
    // A zero move from Current is a plain position query and skips the seek.
    if (origin == TSeekOrigin::Current && offset == 0) return file_.Position();
    const std::int64_t base = origin == TSeekOrigin::Beginning ? 0
                              : origin == TSeekOrigin::Current ? file_.Position()
                                                               : file_.Size();
    // A target before the start throws. For example, a Current seek of -20 at position 10 throws.
    if (base + offset < 0) throw EStreamError("Seek error");
    return file_.Seek(base + offset, os::SeekOrigin::Begin);
}

}  // namespace orrisel::zip
