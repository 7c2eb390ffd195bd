#pragma once
// One file of a table: a disk file or an in-memory file of the current
// engine session, behind one set of operations. Failures are raised as
// engine errors naming the file; a refused byte-range lock is an answer.
//
// A disk file goes through the session's disk implementation (DiskIo.h),
// taken at open or create and kept until close. The handler keeps the file
// position itself, so a seek costs no system call and each read or write is
// one positioned call. A write-through file is flushed after every write.
//
// A disk file created exclusively with a spill bound starts unwritten: its
// bytes stay in the session's list of unwritten files, under the file's
// name, until a write takes it past the bound; then the file is created on
// disk with those bytes and goes on as a disk file. Closing keeps the bytes
// for the next open; deleting drops them. Only this process can see such a
// file, so it suits a table no other process looks for (a statement's
// temporary result); a failure to write it out is raised by the write that
// outgrew the bound.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "engine/base/DbStatus.h"
#include "engine/base/DiskIo.h"
#include "platform/os/OsError.h"

namespace orrisel::engine {

class TMemoryFile;
class TMemoryFileList;

class TFileHandler {
public:
    static constexpr std::int32_t CopyChunk = 65535;

    // What a disk file's close leaves for the next open of the same file:
    // the open file, claiming nothing, and how it was opened.
    struct TKeptOpen {
        std::shared_ptr<TDiskIo> io;
        std::unique_ptr<TDiskFile> disk;
        std::string fileName;  // as asked
        std::string diskName;  // as found on disk
        bool readOnly = false;
    };

    TFileHandler() = default;
    virtual ~TFileHandler();
    TFileHandler(const TFileHandler&) = delete;
    TFileHandler& operator=(const TFileHandler&) = delete;

    // Descendants force their own extension here.
    virtual std::string ApplyFileExtension(std::string_view name) const;
    // Opens an existing file with the set share and access; nothing when open.
    virtual void Open();
    virtual void Close();
    // Of an open disk file about to close: the open file, its share claim
    // released, for the close that follows to leave open; nullptr, nothing
    // changed, for a file held in memory, one this disk cannot keep so or
    // one holding a byte-range lock.
    std::unique_ptr<TKeptOpen> TakeOpenFile();
    // For the next Open alone: the file it opens when it would open
    // `diskName` with the same access, with one look at the name proving it
    // the same file; closed otherwise, and by a close before.
    void OfferOpenFile(std::unique_ptr<TKeptOpen> kept) { keptOpen_ = std::move(kept); }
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
    // The open disk file's stamp (os::FileStamp): what a state kept from its
    // bytes is checked against. nullopt for a file held in memory or a disk
    // that cannot tell.
    std::optional<os::FileStamp> Stamp() const;
    // Stamp, noted until this handler next writes or closes (NotedStamp);
    // the open's own look at the file when nothing was written since.
    std::optional<os::FileStamp> NoteStamp();
    // The stamp the open's look or NoteStamp took, while nothing was written
    // through this handler since and it stayed open; nullopt otherwise. State read from
    // the file after the noted stamp may be kept under it: a later stamp
    // equal to it proves the file unchanged since it was taken, a stamp
    // taken later only since then (what another process wrote in between
    // has only its change counter to tell it).
    const std::optional<os::FileStamp>& NotedStamp() const { return noted_; }

    void SetFileName(std::string_view name);
    // `name`, the handler's name, was just found on disk spelt as it stands:
    // the next open takes it without resolving it again.
    void NoteSpeltOnDisk(std::string_view name) { spelt_ = name == fileName_; }
    // How the file most likely stands on disk (beside a table's data file,
    // spelt like it): the next open tries it first, and the handler takes
    // it as its name when it opens; when no such file is there, the open
    // goes on with the handler's own name. Until the next open or name.
    void OfferSpelling(std::string name) { offered_ = std::move(name); }
    void SetInMemory(bool value);
    void SetExclusive(bool value);
    void SetReadOnly(bool value);
    void SetWriteThrough(bool value);
    // 0 (the default) creates disk files on disk at once.
    void SetSpillBound(std::int32_t bytes);
    // While set, writes go into the space `space` gives for them at their
    // file position instead of to the file (the position moves on as if
    // written). A writer that builds its bytes may ask for that space first
    // (CaptureSpace) and build them there, not in a buffer of its own. The
    // space is the writer's until the file's next write or CaptureSpace.
    using TCaptureSpace = std::function<std::uint8_t*(std::int64_t position, std::int32_t count)>;
    void SetCaptureSpace(TCaptureSpace space) { space_ = std::move(space); }
    // The space for `count` (> 0) bytes at the current position, which
    // moves on past them, while a capture space is set; nullptr otherwise
    // (the bytes are then written).
    std::uint8_t* CaptureSpace(std::int32_t count);
    bool Capturing() const { return static_cast<bool>(space_); }
    // Set on a file whose name nothing claims on disk (a kept temporary
    // result gave its claim back, see TDataFile::EmptyForReuse): `claim`
    // runs before the file's bytes first go to disk, claims the name there
    // or moves the file to another (MoveUnwritten), and takes itself off.
    // While set, discarding the file leaves the name on disk alone: a file
    // there is not this one's.
    using TNameClaim = std::function<void()>;
    void SetNameClaim(TNameClaim claim) { nameClaim_ = std::move(claim); }
    bool NameClaimed() const { return !nameClaim_; }
    // The file's bytes, still in the session's memory (open or closed), go
    // on under `name`, its extension forced.
    void MoveUnwritten(std::string_view name);

    const std::string& FileName() const { return fileName_; }
    // The name the open file was found or made under (spelt as on disk);
    // the file name while closed or in memory.
    const std::string& DiskName() const { return diskName_.empty() ? fileName_ : diskName_; }
    bool InMemory() const { return inMemory_; }
    std::int32_t SpillBound() const { return spillBound_; }
    // Open with its bytes not yet on disk.
    bool Unwritten() const { return unwritten_; }
    // Closed: drops the bytes of a file that never reached the disk and, with
    // `reserved`, the file that may hold its name there (a temporary table's
    // data file; its other files reserve no name); false when it has no such
    // bytes.
    bool DiscardUnwritten(bool reserved = true);
    bool Exclusive() const { return exclusive_; }
    bool ReadOnly() const { return readOnly_; }
    // Read-only on disk: found when a writing open was refused, or asked of
    // the system after a read-only open (not by a handler that does not ask,
    // see the protected constructor).
    bool ReadOnlyByAttribute() const { return readOnlyByAttribute_; }
    bool IsOpen() const { return open_; }
    bool WriteThrough() const { return writeThrough_; }
    TMemoryFile* MemoryFile() const { return memoryFile_.get(); }

protected:
    // A file whose read-only attribute nobody asks for (an index or BLOB file:
    // its data file's attribute decides the table's sharing) skips the
    // system's check of it at every read-only open.
    explicit TFileHandler(bool asksReadOnlyAttribute) : asksReadOnlyAttribute_(asksReadOnlyAttribute) {}

    [[noreturn]] void Fail(TStatus code) const;

private:
    void SetFlag(bool& flag, bool value);
    // After a disk open: read-only on disk whatever the open asked.
    void NoteReadOnlyAttribute();
    // `spelt`: the name needs no resolving (see NoteSpeltOnDisk).
    void OpenDisk(bool spelt);
    // Opens the offered spelling; false, with nothing changed, when no file
    // stands under it.
    bool OpenOffered(const std::string& name);
    // Opens the session's kept spelling of the name as it stands, the open
    // telling whether it still names the file: false when there is none or
    // the open failed (the name is then resolved afresh).
    bool OpenKeptSpelling();
    // Takes the offered open file back (see OfferOpenFile): false, the file
    // dropped, when this open would open another name or access, or the
    // name no longer names it.
    bool ReopenKept(TKeptOpen& kept, bool spelt, const std::string& offered);
    // Opens `name` with the handler's access and share.
    std::unique_ptr<TDiskFile> OpenDiskAs(const std::string& name) const;
    void OpenMemory();
    // The list a file held in memory lives in.
    TMemoryFileList& MemoryList() const;
    bool HeldInMemory() const { return inMemory_ || unwritten_; }
    bool MayBeUnwritten() const { return spillBound_ > 0 && !inMemory_; }
    // The session holds unwritten bytes under this file's name.
    bool HasUnwritten() const;
    // A write of `count` bytes here takes an unwritten file past its bound.
    bool Outgrows(std::int32_t count) const;
    // Creates the file on disk with the unwritten bytes and goes on there.
    void Spill();
    // Closed: an unwritten file of this name is written out to disk.
    void WriteOutClosed();
    // Raises a memory-file list's negative status; passes a handle through.
    std::int32_t CheckMemoryResult(std::int32_t result) const;
    // The open disk file; `failure` when there is none.
    TDiskFile& Disk(TStatus failure) const;

    bool inMemory_ = false;
    bool unwritten_ = false;
    std::int32_t spillBound_ = 0;
    std::shared_ptr<TMemoryFile> memoryFile_;        // while open in memory
    std::shared_ptr<TMemoryFile> closedUnwritten_;  // bytes of the last open, never written
    std::string fileName_;
    // The name SetFileName last made fileName_ of; none once it was set
    // otherwise (a rename).
    std::optional<std::string> askedName_;
    std::string diskName_;  // of the open disk file
    std::int32_t memoryHandle_ = 0;
    std::shared_ptr<TDiskIo> io_;
    std::unique_ptr<TDiskFile> disk_;
    std::int64_t position_ = 0;  // of the disk file
    bool exclusive_ = false;
    bool readOnly_ = false;
    bool readOnlyByAttribute_ = false;
    bool asksReadOnlyAttribute_ = true;
    bool open_ = false;
    bool writeThrough_ = false;
    bool spelt_ = false;  // see NoteSpeltOnDisk; until the next open or name
    std::string offered_;  // see OfferSpelling
    TCaptureSpace space_;
    TNameClaim nameClaim_;  // see SetNameClaim
    std::optional<os::FileStamp> noted_;  // see NotedStamp
    std::unique_ptr<TKeptOpen> keptOpen_;  // see OfferOpenFile
    // The record of a kept file the last open took its file from, emptied:
    // the next TakeOpenFile fills it again (its names in their own room)
    // instead of making one, as a statement run again closes and opens
    // the same handler each time.
    std::unique_ptr<TKeptOpen> spareKept_;
};

// The engine status an operating-system failure stands for.
TStatus OsErrorStatus(os::OsErrorKind kind);

}  // namespace orrisel::engine
