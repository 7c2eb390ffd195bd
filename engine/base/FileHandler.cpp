#include "engine/base/FileHandler.h"

#include <mutex>
#include <vector>

#include "engine/base/DbEngineError.h"
#include "engine/base/DbSession.h"
#include "engine/base/MemoryFile.h"
#include "platform/os/FileSystem.h"
#include "platform/os/Ticks.h"

namespace orrisel::engine {

TStatus OsErrorStatus(os::OsErrorKind kind) {
    using K = os::OsErrorKind;
    switch (kind) {
    case K::FileNotFound:
    case K::PathNotFound:
    case K::InvalidName: return status::BadPath;
    case K::TooManyOpenFiles: return status::TooManyOpenFiles;
    case K::AccessDenied:
    case K::SharingViolation: return status::AccessDenied;
    case K::InvalidHandle: return status::BadHandle;
    case K::OutOfMemory: return status::OutOfMemory;
    case K::NotSameDevice: return status::FileMoved;
    default: return status::OsError;
    }
}

TFileHandler::~TFileHandler() {
    if (open_) TFileHandler::Close();
}

void TFileHandler::Fail(TStatus code) const {
    RaiseEngineError(code, fileName_);
}

std::string TFileHandler::ApplyFileExtension(std::string_view name) const {
    return std::string(name);
}

void TFileHandler::SetFileName(std::string_view name) {
    if (name == fileName_) return;
    if (open_) Fail(status::FileInUse);
    fileName_ = ApplyFileExtension(EngineText(name));
}

void TFileHandler::SetFlag(bool& flag, bool value) {
    if (flag == value) return;
    if (open_) Fail(status::FileInUse);
    flag = value;
}

void TFileHandler::SetInMemory(bool value) { SetFlag(inMemory_, value); }
void TFileHandler::SetExclusive(bool value) { SetFlag(exclusive_, value); }
void TFileHandler::SetReadOnly(bool value) { SetFlag(readOnly_, value); }

void TFileHandler::SetWriteThrough(bool value) {
    if (!open_) writeThrough_ = value;
}

void TFileHandler::Open() {
    if (open_) return;
    readOnlyByAttribute_ = false;
    if (inMemory_) OpenMemory();
    else OpenDisk();
    open_ = true;
}

void TFileHandler::OpenDisk() {
    if (!os::FileExists(fileName_)) Fail(status::BadPath);
    try {
        if (os::IsReadOnlyFile(fileName_)) {
            readOnly_ = true;
            readOnlyByAttribute_ = true;
        }
        file_ = os::File::Open(fileName_, readOnly_ ? os::FileAccess::ReadOnly : os::FileAccess::ReadWrite,
                               exclusive_ ? os::ShareMode::Exclusive : os::ShareMode::DenyNone, writeThrough_);
    } catch (const os::EOSError& e) {
        Fail(OsErrorStatus(e.Kind()));
    }
}

void TFileHandler::OpenMemory() {
    std::lock_guard lock(EngineFileLock());
    TMemoryFile* file = nullptr;
    memoryHandle_ = CheckMemoryResult(GetEngineSession().MemoryFiles().Open(fileName_, file, exclusive_));
    memoryFile_ = file;
}

void TFileHandler::CreateFile() {
    if (open_) Fail(status::FileInUse);
    if (!exclusive_) Fail(status::ExclusiveNeeded);
    readOnlyByAttribute_ = false;
    if (inMemory_) {
        std::lock_guard lock(EngineFileLock());
        TMemoryFile* file = nullptr;
        memoryHandle_ = CheckMemoryResult(GetEngineSession().MemoryFiles().Create(fileName_, file));
        memoryFile_ = file;
    } else {
        try {
            file_ = os::File::CreateAlways(fileName_, writeThrough_);
        } catch (const os::EOSError& e) {
            Fail(OsErrorStatus(e.Kind()));
        }
    }
    open_ = true;
}

void TFileHandler::Close() {
    if (inMemory_ && memoryFile_) {
        std::lock_guard lock(EngineFileLock());
        memoryFile_->CloseHandle(memoryHandle_);
        memoryFile_ = nullptr;
    }
    file_.Close();
    memoryHandle_ = 0;
    open_ = false;
}

void TFileHandler::Delete() {
    if (open_) Fail(status::FileInUse);
    if (inMemory_) {
        std::lock_guard lock(EngineFileLock());
        if (!GetEngineSession().MemoryFiles().Delete(fileName_)) Fail(status::DeleteError);
        return;
    }
    try {
        os::DeleteFile(fileName_);
    } catch (const os::EOSError&) {
        Fail(status::DeleteError);
    }
}

void TFileHandler::Rename(std::string_view newName) {
    if (open_) Fail(status::FileInUse);
    std::string target = ApplyFileExtension(EngineText(newName));
    if (inMemory_) {
        std::lock_guard lock(EngineFileLock());
        if (!GetEngineSession().MemoryFiles().Rename(fileName_, target)) Fail(status::OsError);
    } else {
        try {
            os::MoveFile(fileName_, target);
        } catch (const os::EOSError&) {
            Fail(status::OsError);
        }
    }
    fileName_ = std::move(target);
}

namespace {

// Moves content in chunks until a read comes back short.
template <typename ReadChunk, typename WriteChunk>
void CopyInChunks(ReadChunk read, WriteChunk write) {
    std::vector<char> buffer(TFileHandler::CopyChunk);
    std::size_t got;
    do {
        got = read(buffer.data(), buffer.size());
        if (got > 0) write(buffer.data(), got);
    } while (got == buffer.size());
}

}  // namespace

std::int32_t TFileHandler::CheckMemoryResult(std::int32_t result) const {
    if (result < 0) Fail(static_cast<TStatus>(-result));
    return result;
}

void TFileHandler::CopyTo(std::string_view target) {
    if (!open_) return;
    if (inMemory_) {
        std::lock_guard lock(EngineFileLock());
        CheckMemoryResult(GetEngineSession().MemoryFiles().CopyTo(*memoryFile_, memoryHandle_, target));
        return;
    }
    try {
        os::File out = os::File::CreateAlways(std::string(target));
        Seek(0, 0);
        CopyInChunks([&](char* b, std::size_t n) { return static_cast<std::size_t>(Read(b, static_cast<std::int32_t>(n), true)); },
                     [&](const char* b, std::size_t n) { out.Write(b, n); });
    } catch (const os::EOSError& e) {
        Fail(OsErrorStatus(e.Kind()));
    }
}

void TFileHandler::CopyFrom(std::string_view source) {
    if (!open_) return;
    if (inMemory_) {
        std::lock_guard lock(EngineFileLock());
        CheckMemoryResult(GetEngineSession().MemoryFiles().CopyFrom(*memoryFile_, memoryHandle_, source));
        return;
    }
    try {
        os::File in = os::File::Open(std::string(source), os::FileAccess::ReadOnly, os::ShareMode::Exclusive);
        Seek(0, 0);
        CopyInChunks([&](char* b, std::size_t n) { return in.Read(b, n); },
                     [&](const char* b, std::size_t n) { Write(b, static_cast<std::int32_t>(n)); });
    } catch (const os::EOSError& e) {
        Fail(OsErrorStatus(e.Kind()));
    }
}

std::int32_t TFileHandler::Read(void* buffer, std::int32_t count, bool allowShort) {
    std::int32_t got = 0;
    if (inMemory_) {
        std::lock_guard lock(EngineFileLock());
        if (!memoryFile_) Fail(status::ReadError);
        got = memoryFile_->Read(memoryHandle_, buffer, count);
    } else {
        if (!file_.IsOpen()) Fail(status::ReadError);
        try {
            got = static_cast<std::int32_t>(file_.Read(buffer, static_cast<std::size_t>(std::max(count, 0))));
        } catch (const os::EOSError&) {
            Fail(status::ReadError);
        }
    }
    if (got < count && !allowShort) Fail(status::ReadError);
    return got;
}

void TFileHandler::Write(const void* buffer, std::int32_t count) {
    if (count < 0) Fail(status::WriteError);
    if (capture_ && count > 0) {
        const std::int64_t position = Seek(0, 1);
        capture_(position, buffer, count);
        Seek(count, 1);
        return;
    }
    if (inMemory_) {
        std::lock_guard lock(EngineFileLock());
        if (!memoryFile_ || memoryFile_->Write(memoryHandle_, buffer, count) != count) Fail(status::WriteError);
        return;
    }
    if (!file_.IsOpen()) Fail(status::WriteError);
    try {
        if (count == 0) file_.Truncate();
        else file_.Write(buffer, static_cast<std::size_t>(count));
    } catch (const os::EOSError&) {
        Fail(status::WriteError);
    }
}

void TFileHandler::Flush() {
    if (inMemory_ || !file_.IsOpen()) return;
    try {
        file_.Flush();
    } catch (const os::EOSError&) {
        Fail(status::WriteError);
    }
}

std::int64_t TFileHandler::Seek(std::int64_t position, int origin) {
    if (inMemory_) {
        std::lock_guard lock(EngineFileLock());
        if (!memoryFile_) Fail(status::BadHandle);
        return memoryFile_->Seek(memoryHandle_, position, origin);
    }
    if (!file_.IsOpen()) Fail(status::BadHandle);
    try {
        return file_.Seek(position, static_cast<os::SeekOrigin>(origin));
    } catch (const os::EOSError& e) {
        Fail(OsErrorStatus(e.Kind()));
    }
}

bool TFileHandler::LockRegion(std::int64_t offset, std::int64_t length, bool lock) {
    if (exclusive_) return true;
    if (inMemory_) {
        std::lock_guard guard(EngineFileLock());
        if (!memoryFile_) return true;
        return lock ? memoryFile_->Lock(offset, length) : memoryFile_->Unlock(offset, length);
    }
    if (!file_.IsOpen() || offset < 0 || length <= 0) return false;
    const auto from = static_cast<std::uint64_t>(offset), span = static_cast<std::uint64_t>(length);
    return lock ? file_.LockRange(from, span) : file_.UnlockRange(from, span);
}

bool TFileHandler::FileExists() const {
    if (inMemory_) {
        std::lock_guard lock(EngineFileLock());
        return GetEngineSession().MemoryFiles().Exists(fileName_);
    }
    return os::FileExists(fileName_);
}

void BusyWait(std::uint32_t ms) {
    os::Sleep(ms);
}

bool LockRegionWithRetry(TFileHandler& file, std::int64_t offset, std::int64_t length) {
    constexpr int MaxFailures = 8192;
    for (int failures = 0;; ) {
        if (file.LockRegion(offset, length, true)) return true;
        if (++failures > MaxFailures) return false;
        os::Sleep(3);
    }
}

}  // namespace orrisel::engine
