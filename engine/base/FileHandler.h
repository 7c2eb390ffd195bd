#pragma once
// One file of a table: a disk file or an in-memory file of the current
// engine session, behind one set of operations. Failures are raised as
// engine errors naming the file; a refused byte-range lock is an answer.
//
// A disk file goes through the session's disk implementation (DiskIo.h),
// taken at open or create and kept until close. The handler keeps the file
// position itself, so a seek costs no system call and each read or write is
// one positioned call. A write-through file is flushed after every write.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "engine/base/DbStatus.h"
#include "engine/base/DiskIo.h"
#include "platform/os/OsError.h"

namespace orrisel::engine {

class TMemoryFile;

class TFileHandler {
public:
    static constexpr std::int32_t CopyChunk = 65535;

    TFileHandler() = default;
    virtual ~TFileHandler();
    TFileHandler(const TFileHandler&) = delete;
    TFileHandler& operator=(const TFileHandler&) = delete;

    // Descendants force their own extension here.
    virtual std::string ApplyFileExtension(std::string_view name) const;
    // Opens an existing file with the set share and access; nothing when open.
    virtual void Open();
    virtual void Close();
    // Creates (or empties) the file and leaves it open; must be exclusive.
    virtual void CreateFile();
    virtual void Delete();
    virtual void Rename(std::string_view newName);
    // Copies this open file's content into a new file `target`.
    virtual void CopyTo(std::string_view target);
    // Reads at the current position; a short read is an error unless allowed.
    virtual std::int32_t Read(void* buffer, std::int32_t count, bool allowShort);
    // Writes at the current position; a count of 0 truncates there.
    virtual void Write(const void* buffer, std::int32_t count);
    virtual void Flush();

    // One attempt to lock or unlock the byte range.
    bool LockRegion(std::int64_t offset, std::int64_t length, bool lock);
    // The wait between two lock attempts (see LockRetry.h).
    void PauseBeforeRetry(std::uint32_t ms);
    // Origin 0 start, 1 current, 2 end; returns the new position.
    std::int64_t Seek(std::int64_t position, int origin);
    // Overwrites this open file from position 0 with the named file's
    // content; the tail beyond it stays.
    void CopyFrom(std::string_view source);
    bool FileExists() const;

    void SetFileName(std::string_view name);
    void SetInMemory(bool value);
    void SetExclusive(bool value);
    void SetReadOnly(bool value);
    void SetWriteThrough(bool value);
    // While set, writes go to `capture` with their file position instead of
    // to the file (the position moves on as if written).
    using TWriteCapture = std::function<void(std::int64_t position, const void* buffer, std::int32_t count)>;
    void SetWriteCapture(TWriteCapture capture) { capture_ = std::move(capture); }

    const std::string& FileName() const { return fileName_; }
    // The name the open file was found or made under (spelt as on disk);
    // the file name while closed or in memory.
    const std::string& DiskName() const { return diskName_.empty() ? fileName_ : diskName_; }
    bool InMemory() const { return inMemory_; }
    bool Exclusive() const { return exclusive_; }
    bool ReadOnly() const { return readOnly_; }
    bool ReadOnlyByAttribute() const { return readOnlyByAttribute_; }
    bool IsOpen() const { return open_; }
    bool WriteThrough() const { return writeThrough_; }
    TMemoryFile* MemoryFile() const { return memoryFile_; }

protected:
    [[noreturn]] void Fail(TStatus code) const;

private:
    void SetFlag(bool& flag, bool value);
    void OpenDisk();
    // Opens `name` with the handler's access and share.
    std::unique_ptr<TDiskFile> OpenDiskAs(const std::string& name) const;
    void OpenMemory();
    // Raises a memory-file list's negative status; passes a handle through.
    std::int32_t CheckMemoryResult(std::int32_t result) const;
    // The open disk file; `failure` when there is none.
    TDiskFile& Disk(TStatus failure) const;

    bool inMemory_ = false;
    TMemoryFile* memoryFile_ = nullptr;
    std::string fileName_;
    std::string diskName_;  // of the open disk file
    std::int32_t memoryHandle_ = 0;
    std::shared_ptr<TDiskIo> io_;
    std::unique_ptr<TDiskFile> disk_;
    std::int64_t position_ = 0;  // of the disk file
    bool exclusive_ = false;
    bool readOnly_ = false;
    bool readOnlyByAttribute_ = false;
    bool open_ = false;
    bool writeThrough_ = false;
    TWriteCapture capture_;
};

// The engine status an operating-system failure stands for.
TStatus OsErrorStatus(os::OsErrorKind kind);

}  // namespace orrisel::engine
