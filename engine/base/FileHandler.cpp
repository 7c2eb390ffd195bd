/*
 * Keeps one table file open for the engine, wherever its bytes live: on disk through the session's
 * TDiskIo, in the session's in-memory list, or held in memory as unwritten bytes until they pass a
 * bound and are spilled to a disk file. The name and flags are set while the handler is closed.
 * Open then tries, in order, memory, a file kept open from the last close, an offered name, and
 * the name as spelt on disk. Reads, writes and seeks go either to the memory file's handle or to a
 * position the handler keeps for positioned disk calls. OS failures become engine statuses raised
 * through Fail with the file's name.
 */
#include "engine/base/FileHandler.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <utility>
#include <vector>

#include "engine/base/DbEngineError.h"
#include "engine/base/DbSession.h"
#include "engine/base/MemoryFile.h"
#include "engine/base/TableFileName.h"
#include "platform/os/Cp949.h"
#include "platform/os/FileSystem.h"

namespace orrisel::engine {

// Missing files, missing paths and bad names all report BadPath. A sharing violation reports the
// same AccessDenied as a permission refusal, and any kind not listed falls to the generic OsError.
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

// The qualified call runs this class's Close, dropping the kept file, the memory handle and every
// range lock of a handler destroyed while open.
TFileHandler::~TFileHandler() {
    if (open_) TFileHandler::Close();
}

// The file name passed along fills the %f marker of the status message.
void TFileHandler::Fail(TStatus code) const {
    RaiseEngineError(code, fileName_);
}

std::string TFileHandler::ApplyFileExtension(std::string_view name) const {
    return std::string(name);
}

namespace {

// The name cut as EngineText cuts it, without a copy of its own: the copy
// the extension's forcing makes is the one kept. Names are set at every
// open of a table's files.
std::string_view EngineName(std::string_view name) {
    return os::CutCp949(name, MaxEngineText);
}

}  // namespace

// spelt_ and offered_ are cleared on every call, even when the name is unchanged, so a hint given
// for one name never reaches an open under another.
void TFileHandler::SetFileName(std::string_view name) {
    spelt_ = false;
    offered_.clear();
    // Comparing with fileName_, the name after the extension, lets a caller pass the handler's own
    // name back without a change.
    if (name == fileName_) return;
    if (open_) Fail(status::FileInUse);
    // Every open of a table asks for it by the name it was asked by before:
    // the name made of it then is the one made now.
    if (askedName_ && name == *askedName_) return;
    std::string next = ApplyFileExtension(EngineName(name));
    if (next != fileName_) closedUnwritten_.reset();  // the session's list still has them under the old name
    fileName_ = std::move(next);
    askedName_.emplace(name);
}

// Setting a flag to the value it already has is allowed while open; only a real change fails with
// FileInUse.
void TFileHandler::SetFlag(bool& flag, bool value) {
    if (flag == value) return;
    if (open_) Fail(status::FileInUse);
    flag = value;
}

void TFileHandler::SetInMemory(bool value) { SetFlag(inMemory_, value); }
void TFileHandler::SetExclusive(bool value) { SetFlag(exclusive_, value); }
void TFileHandler::SetReadOnly(bool value) { SetFlag(readOnly_, value); }

void TFileHandler::SetSpillBound(std::int32_t bytes) {
    // A negative bound is taken as 0, so after SetSpillBound(-5) a call with 0 changes nothing.
    bytes = std::max(bytes, 0);
    if (bytes == spillBound_) return;
    if (open_) Fail(status::FileInUse);
    spillBound_ = bytes;
}

void TFileHandler::SetWriteThrough(bool value) {
    // Unlike the other setters, this one is silently ignored while open instead of failing.
    if (!open_) writeThrough_ = value;
}

void TFileHandler::Open() {
    if (open_) return;
    readOnlyByAttribute_ = false;
    // The spelling hint, the offered name and the kept file are each taken out here, so they serve
    // this open only. A kept file that is not reclaimed closes when kept goes out of scope at the
    // end.
    const bool spelt = std::exchange(spelt_, false);
    const std::string offered = std::exchange(offered_, std::string());
    std::unique_ptr<TKeptOpen> kept = std::move(keptOpen_);
    // A listed unwritten file always opens from memory, even if a disk file of that name exists. A
    // refused reclaim, or an offered name that is missing, falls through to the plain disk open. A
    // reclaimed record is parked in spareKept_ for TakeOpenFile to reuse.
    if (inMemory_ || HasUnwritten()) OpenMemory();
    else if (kept && ReopenKept(*kept, spelt, offered)) spareKept_ = std::move(kept);
    else if (offered.empty() || !OpenOffered(offered)) OpenDisk(spelt);
    // The look the open took at the file serves as the first stamp: it is
    // no later than anything read from the file after.
    if (disk_) noted_ = disk_->OpenStamp();
    open_ = true;
}

namespace {

// The name spelt as on disk, remembered by the session between statements.
std::string DiskSpelling(const std::string& name) {
    // Outside a session the OS resolves the name each time; a session remembers the answer between
    // statements.
    TFileSession* session = CurrentEngineSession();
    return session ? session->FileNames().Resolve(name) : os::ResolvePath(name);
}

}  // namespace

void TFileHandler::NoteReadOnlyAttribute() {
    // Only a handler opened read-only that asked for it checks the on-disk attribute; every other
    // open leaves the flag as it was.
    if (readOnly_ && asksReadOnlyAttribute_) readOnlyByAttribute_ = disk_->ReadOnlyOnDisk();
}

std::unique_ptr<TDiskFile> TFileHandler::OpenDiskAs(const std::string& name) const {
    // A handler that is neither read-only nor exclusive opens read-write and shares with everyone.
    return io_->Open(name, readOnly_ ? os::FileAccess::ReadOnly : os::FileAccess::ReadWrite,
                     exclusive_ ? os::ShareMode::Exclusive : os::ShareMode::DenyNone);
}

// The name the open would try first: the offered one, the handler's own
// when spelt as on disk, else the session's kept spelling of it or the name
// itself (resolved from a differently spelt one only by a search, which
// the kept file is not taken for).
bool TFileHandler::ReopenKept(TKeptOpen& kept, bool spelt, const std::string& offered) {
    // A kept file is refused when the read-only flag differs, or when a different TDiskIo is now
    // current, so a test's disk installed since the close is not bypassed.
    if (kept.readOnly != readOnly_ || kept.io != CurrentDiskIo()) return false;
    if (offered.empty()) {
        if (kept.fileName != fileName_) return false;
        TFileSession* session = spelt ? nullptr : CurrentEngineSession();
        // Without an offered name, the kept file must carry this handler's name and its disk name
        // must be the spelling the session gives that name now. With spelt set, the disk name must
        // equal the handler's name exactly.
        if (session ? !session->FileNames().NamesAs(fileName_, kept.diskName) : kept.diskName != fileName_)
            return false;
    } else if (kept.diskName != offered) {
        return false;
    }
    // If Reclaim refuses, the kept file closes at the end of Open and a fresh open follows.
    if (!kept.disk->Reclaim(kept.diskName, exclusive_ ? os::ShareMode::Exclusive : os::ShareMode::DenyNone))
        return false;
    // The offered name is taken while the handler is still closed, so SetFileName does not fail
    // with FileInUse.
    if (!offered.empty()) SetFileName(offered);
    io_ = std::move(kept.io);
    disk_ = std::move(kept.disk);
    diskName_ = std::move(kept.diskName);
    position_ = 0;
    try {
        NoteReadOnlyAttribute();
    } catch (const os::EOSError&) {
        disk_.reset();
        return false;  // opened afresh, which tells what is wrong
    }
    return true;
}

bool TFileHandler::OpenKeptSpelling() {
    TFileSession* session = CurrentEngineSession();
    // An empty spelling means the session knows none for this name, and OpenDisk resolves it
    // instead.
    const std::string kept = session ? session->FileNames().Kept(fileName_) : std::string();
    if (kept.empty()) return false;
    try {
        disk_ = OpenDiskAs(kept);
        NoteReadOnlyAttribute();
    } catch (const os::EOSError&) {
        disk_.reset();
        return false;  // gone or refused: resolved afresh, and refused there as before
    }
    position_ = 0;
    diskName_ = kept;
    return true;
}

// The open itself tells whether the file stands there: no stat first.
bool TFileHandler::OpenOffered(const std::string& name) {
    // io_ is set before the open so the handler keeps the TDiskIo its file came from.
    io_ = CurrentDiskIo();
    try {
        disk_ = OpenDiskAs(name);
        NoteReadOnlyAttribute();
    } catch (const os::EOSError& e) {
        disk_.reset();
        const bool missing = e.Kind() == os::OsErrorKind::FileNotFound || e.Kind() == os::OsErrorKind::PathNotFound;
        // Only a missing file or path sends Open on to OpenDisk, and the offered name is then not
        // taken.
        if (missing) return false;
        // There but refused: the open under that name tells why, as before.
        SetFileName(name);
        OpenDisk(true);
        return true;
    }
    // Success makes the offered name both the handler's name and its disk spelling.
    SetFileName(name);
    position_ = 0;
    diskName_ = name;
    return true;
}

void TFileHandler::OpenDisk(bool spelt) {
    io_ = CurrentDiskIo();
    // An unspelt name first tries the session's kept spelling, which saves resolving it again.
    if (!spelt && OpenKeptSpelling()) return;
    const std::string name = spelt ? fileName_ : DiskSpelling(fileName_);
    // The open itself tells a missing or read-only file: the system is asked
    // about the name only when it refuses, or when reading was asked anyway.
    try {
        disk_ = OpenDiskAs(name);
        NoteReadOnlyAttribute();
    } catch (const os::EOSError& e) {
        // A failed open of a file that does not exist reports BadPath, whatever the error kind.
        if (!os::FileExists(name)) Fail(status::BadPath);
        // Only a read-write open refused with AccessDenied on a file marked read-only is retried
        // read-only. Asking to write such a table opens it read-only and sets both flags.
        // readOnly_ stays set after Close, since Close does not reset it.
        if (readOnly_ || e.Kind() != os::OsErrorKind::AccessDenied || !os::IsReadOnlyFile(name)) Fail(OsErrorStatus(e.Kind()));
        readOnly_ = true;
        readOnlyByAttribute_ = true;
        try {
            disk_ = OpenDiskAs(name);
        } catch (const os::EOSError& again) {
            // A failure of the retry reports its own kind, not the first one.
            Fail(OsErrorStatus(again.Kind()));
        }
    }
    position_ = 0;
    diskName_ = name;
}

bool TFileHandler::HasUnwritten() const {
    TFileSession* session = CurrentEngineSession();
    // MayBeUnwritten is asked before the session, so a handler that can never be unwritten takes
    // no lock.
    if (!MayBeUnwritten() || session == nullptr) return false;
    std::lock_guard lock(EngineFileLock());
    return session->UnwrittenFiles().Exists(fileName_);
}

TMemoryFileList& TFileHandler::MemoryList() const {
    TFileSession& session = GetEngineSession();
    // In-memory handlers use the session's memory files; any other handler that gets here uses its
    // unwritten files.
    return inMemory_ ? session.MemoryFiles() : session.UnwrittenFiles();
}

void TFileHandler::OpenMemory() {
    std::lock_guard lock(EngineFileLock());
    TMemoryFile* file = nullptr;
    // A negative result from the list raises through CheckMemoryResult before memoryHandle_ is
    // assigned.
    memoryHandle_ = CheckMemoryResult(MemoryList().Open(fileName_, file, exclusive_));
    memoryFile_ = MemoryList().Share(file);
    // unwritten_ marks bytes that belong on disk: Write may spill them, and Close hands them to
    // closedUnwritten_.
    unwritten_ = !inMemory_;
}

void TFileHandler::CreateFile() {
    if (open_) Fail(status::FileInUse);
    if (!exclusive_) Fail(status::ExclusiveNeeded);
    readOnlyByAttribute_ = false;
    // A handler that may be unwritten always starts in memory, so its first bytes reach disk only
    // through Spill.
    if (inMemory_ || MayBeUnwritten()) {
        std::lock_guard lock(EngineFileLock());
        TMemoryFile* file = nullptr;
        memoryHandle_ = CheckMemoryResult(MemoryList().Create(fileName_, file));
        memoryFile_ = MemoryList().Share(file);
        unwritten_ = !inMemory_;
    } else {
        try {
            io_ = CurrentDiskIo();
            disk_ = io_->Create(fileName_);
            position_ = 0;
            diskName_ = os::ResolvePath(fileName_);
        } catch (const os::EOSError& e) {
            Fail(OsErrorStatus(e.Kind()));
        }
    }
    open_ = true;
}

std::unique_ptr<TFileHandler::TKeptOpen> TFileHandler::TakeOpenFile() {
    // Only an open disk file whose share the OS lets go can be kept. Memory files and a refused
    // release give nullptr, and the handler then keeps its file.
    if (!open_ || HeldInMemory() || !disk_ || !disk_->ReleaseShare()) return nullptr;
    // Every member is set here, so nothing of the record's last use stays.
    std::unique_ptr<TKeptOpen> kept = spareKept_ ? std::move(spareKept_) : std::make_unique<TKeptOpen>();
    kept->io = io_;
    kept->disk = std::move(disk_);
    // assign copies into the reused record's string and keeps its buffer.
    kept->fileName.assign(fileName_);
    // The close that follows clears it: handed on, not copied.
    kept->diskName = std::exchange(diskName_, std::string());
    kept->readOnly = readOnly_;
    return kept;
}

void TFileHandler::Close() {
    // A file kept for the next open but never reclaimed is closed first.
    keptOpen_.reset();
    if (HeldInMemory() && memoryFile_) {
        std::lock_guard lock(EngineFileLock());
        memoryFile_->CloseHandle(memoryHandle_);
        // Bytes that never reached the disk stay this handler's to discard,
        // even when the session that listed them ends first.
        if (unwritten_) closedUnwritten_ = memoryFile_;
        memoryFile_.reset();
    }
    // Every member that tied the handler to its file is reset, while the name and flags stay for
    // the next Open.
    unwritten_ = false;
    noted_.reset();
    disk_.reset();  // releases the share claim and every range lock
    io_.reset();
    diskName_.clear();
    position_ = 0;
    memoryHandle_ = 0;
    open_ = false;
}

void TFileHandler::Delete() {
    if (open_) Fail(status::FileInUse);
    // For a name with unwritten bytes, dropping them is the whole delete; no disk file is touched.
    if (DiscardUnwritten()) return;
    if (inMemory_) {
        std::lock_guard lock(EngineFileLock());
        // A name not in the memory list fails with DeleteError.
        if (!GetEngineSession().MemoryFiles().Delete(fileName_)) Fail(status::DeleteError);
        return;
    }
    try {
        os::DeleteFile(fileName_);
    } catch (const os::EOSError&) {
        // Every OS failure here reports DeleteError, not its own kind.
        Fail(status::DeleteError);
    }
}

bool TFileHandler::DiscardUnwritten(bool reserved) {
    // An open handler, or one that can never be unwritten, has nothing to discard.
    if (open_ || !MayBeUnwritten()) return false;
    bool listed = false;
    if (TFileSession* session = CurrentEngineSession()) {
        std::lock_guard lock(EngineFileLock());
        listed = session->UnwrittenFiles().Delete(fileName_);
    }
    // Bytes held from an earlier close count even when the session's list no longer has them.
    const bool held = closedUnwritten_ != nullptr;
    closedUnwritten_.reset();
    if (!listed && !held) return false;
    // The empty file that reserved a temporary name goes with the bytes.
    if (reserved && NameClaimed()) ReleaseDiskName(fileName_);
    return true;
}

void TFileHandler::Spill() {
    if (nameClaim_) {
        const TNameClaim claim = nameClaim_;  // it takes itself off this handler
        claim();
    }
    std::lock_guard lock(EngineFileLock());
    TMemoryFile& file = *memoryFile_;
    // A Seek by 0 from the current position reads the memory handle's position. It is carried to
    // position_ at the end, so the next write lands where it would have.
    const std::int64_t position = file.Seek(memoryHandle_, 0, 1);
    try {
        std::shared_ptr<TDiskIo> io = CurrentDiskIo();
        // The disk file is created and filled before any member changes. A failure raises with the
        // memory file still in place, and the handler keeps working from memory.
        std::unique_ptr<TDiskFile> disk = io->Create(fileName_);
        if (file.Size() > 0) disk->WriteAt(file.Data(), static_cast<std::size_t>(file.Size()), 0);
        diskName_ = os::ResolvePath(fileName_);
        io_ = std::move(io);
        disk_ = std::move(disk);
    } catch (const os::EOSError& e) {
        Fail(OsErrorStatus(e.Kind()));
    }
    file.CloseHandle(memoryHandle_);
    (void)GetEngineSession().UnwrittenFiles().Delete(fileName_);  // no other handle: it goes
    memoryFile_.reset();
    closedUnwritten_.reset();
    memoryHandle_ = 0;
    unwritten_ = false;
    position_ = position;
}

bool TFileHandler::Outgrows(std::int32_t count) const {
    if (!unwritten_ || !memoryFile_) return false;
    std::lock_guard lock(EngineFileLock());
    // The current position, not the size, is compared. With a bound of 65536, writing 600 bytes at
    // position 65000 reaches 65600, so the file spills first.
    return memoryFile_->Seek(memoryHandle_, 0, 1) + count > spillBound_;
}

void TFileHandler::WriteOutClosed() {
    if (open_ || !HasUnwritten()) return;
    // The handler opens exclusively just for the spill, and its own flag is restored on both
    // paths.
    const bool exclusive = std::exchange(exclusive_, true);
    try {
        OpenMemory();
        open_ = true;
        Spill();
    } catch (...) {
        Close();
        exclusive_ = exclusive;
        throw;
    }
    Close();
    exclusive_ = exclusive;
}

void TFileHandler::MoveUnwritten(std::string_view name) {
    // The new name is derived the way SetFileName derives one. A target already listed fails with
    // FileInUse instead of overwriting its bytes.
    std::string target = ApplyFileExtension(EngineName(name));
    std::lock_guard lock(EngineFileLock());
    TMemoryFileList& list = GetEngineSession().UnwrittenFiles();
    if (list.Exists(target)) Fail(status::FileInUse);
    if (TMemoryFile* file = list.Find(fileName_)) file->SetName(target);
    fileName_ = std::move(target);
    // askedName_ is cleared so the next SetFileName derives the name afresh instead of reusing the
    // old one.
    askedName_.reset();
}

void TFileHandler::Rename(std::string_view newName) {
    if (open_) Fail(status::FileInUse);
    // Unwritten bytes are written out first, so the disk move below finds the file.
    WriteOutClosed();
    std::string target = ApplyFileExtension(EngineName(newName));
    if (inMemory_) {
        std::lock_guard lock(EngineFileLock());
        // Any refusal, by the memory list or the OS, reports OsError, and the handler's name
        // changes only after the move succeeded.
        if (!GetEngineSession().MemoryFiles().Rename(fileName_, target)) Fail(status::OsError);
    } else {
        try {
            os::MoveFile(fileName_, target);
        } catch (const os::EOSError&) {
            Fail(status::OsError);
        }
    }
    fileName_ = std::move(target);
    askedName_.reset();
}

namespace {

// Moves content in chunks until a read comes back short.
template <typename ReadChunk, typename WriteChunk>
void CopyInChunks(ReadChunk read, WriteChunk write) {
    std::vector<char> buffer(TFileHandler::CopyChunk);
    std::size_t got;
    // The loop stops after the first read shorter than the buffer. A file of two and a half chunks
    // takes three reads; one of exactly two chunks takes a third read that returns 0 and writes
    // nothing.
    do {
        got = read(buffer.data(), buffer.size());
        if (got > 0) write(buffer.data(), got);
    } while (got == buffer.size());
}

}  // namespace

std::int32_t TFileHandler::CheckMemoryResult(std::int32_t result) const {
    // Results below zero are negated statuses, so -10031 raises FileInUse; any other result, such
    // as a handle or a count, is passed through.
    if (result < 0) Fail(static_cast<TStatus>(-result));
    return result;
}

TDiskFile& TFileHandler::Disk(TStatus failure) const {
    // A closed or memory-held handler has no disk file, and the caller's own status reports it.
    if (!disk_) Fail(failure);
    return *disk_;
}

void TFileHandler::CopyTo(std::string_view target) {
    // A closed handler copies nothing and raises nothing.
    if (!open_) return;
    if (unwritten_) Spill();  // the copy is a disk file
    if (inMemory_) {
        std::lock_guard lock(EngineFileLock());
        CheckMemoryResult(GetEngineSession().MemoryFiles().CopyTo(*memoryFile_, memoryHandle_, target));
        return;
    }
    try {
        const std::unique_ptr<TDiskFile> out = io_->Create(std::string(target));
        std::int64_t at = 0;
        // Seeking to 0 moves the handler's own position, which is left at the end of the file
        // after the copy.
        Seek(0, 0);
        // Reads allow short results, so the end of the file ends the copy; the target is written
        // at its own running offset.
        CopyInChunks([&](char* b, std::size_t n) { return static_cast<std::size_t>(Read(b, static_cast<std::int32_t>(n), true)); },
                     [&](const char* b, std::size_t n) {
                         out->WriteAt(b, n, at);
                         at += static_cast<std::int64_t>(n);
                     });
    } catch (const os::EOSError& e) {
        Fail(OsErrorStatus(e.Kind()));
    }
}

void TFileHandler::CopyFrom(std::string_view source) {
    if (!open_) return;
    if (unwritten_) Spill();
    if (inMemory_) {
        std::lock_guard lock(EngineFileLock());
        CheckMemoryResult(GetEngineSession().MemoryFiles().CopyFrom(*memoryFile_, memoryHandle_, source));
        return;
    }
    try {
        const std::unique_ptr<TDiskFile> in =
            io_->Open(os::ResolvePath(std::string(source)), os::FileAccess::ReadOnly, os::ShareMode::Exclusive);
        std::int64_t at = 0;
        Seek(0, 0);
        CopyInChunks(
            [&](char* b, std::size_t n) {
                const std::size_t got = in->ReadAt(b, n, at);
                at += static_cast<std::int64_t>(got);
                return got;
            },
            [&](const char* b, std::size_t n) { Write(b, static_cast<std::int32_t>(n)); });
    } catch (const os::EOSError& e) {
        Fail(OsErrorStatus(e.Kind()));
    }
}

std::int32_t TFileHandler::Read(void* buffer, std::int32_t count, bool allowShort) {
    std::int32_t got = 0;
    if (HeldInMemory()) {
        std::lock_guard lock(EngineFileLock());
        if (!memoryFile_) Fail(status::ReadError);
        got = memoryFile_->Read(memoryHandle_, buffer, count);
    } else {
        TDiskFile& disk = Disk(status::ReadError);
        try {
            // A negative count reads nothing, and the position advances only by the bytes actually
            // read.
            got = static_cast<std::int32_t>(disk.ReadAt(buffer, static_cast<std::size_t>(std::max(count, 0)), position_));
        } catch (const os::EOSError&) {
            Fail(status::ReadError);
        }
        position_ += got;
    }
    // Asking for 100 bytes with 40 left gives 40, which raises ReadError unless allowShort is set;
    // memory reads are checked the same way.
    if (got < count && !allowShort) Fail(status::ReadError);
    return got;
}

std::uint8_t* TFileHandler::CaptureSpace(std::int32_t count) {
    // With a capture callback set, a write lands in the space it hands out for the current offset
    // and count, and the position still moves by count. Without a callback, or for an empty write,
    // nullptr sends Write down its normal path.
    if (!space_ || count <= 0) return nullptr;
    noted_.reset();  // the write changes the file's stamp
    std::uint8_t* space = space_(Seek(0, 1), count);
    Seek(count, 1);
    return space;
}

void TFileHandler::Write(const void* buffer, std::int32_t count) {
    // A zero count is a real request: on disk it truncates the file at the current position.
    if (count < 0) Fail(status::WriteError);
    if (std::uint8_t* space = CaptureSpace(count)) {
        std::memcpy(space, buffer, static_cast<std::size_t>(count));
        return;
    }
    noted_.reset();  // the write changes the file's stamp
    // The spill check comes before the memory write, so bytes that would pass the bound go to the
    // new disk file instead.
    if (Outgrows(count)) Spill();
    if (HeldInMemory()) {
        std::lock_guard lock(EngineFileLock());
        if (!memoryFile_ || memoryFile_->Write(memoryHandle_, buffer, count) != count) Fail(status::WriteError);
        return;
    }
    TDiskFile& disk = Disk(status::WriteError);
    try {
        if (count == 0) {
            disk.Truncate(position_);
        } else {
            disk.WriteAt(buffer, static_cast<std::size_t>(count), position_);
            position_ += count;
        }
        // With write-through, every disk write is flushed before returning, truncation included.
        if (writeThrough_) disk.Flush();
    } catch (const os::EOSError&) {
        Fail(status::WriteError);
    }
}

void TFileHandler::Flush() {
    // Memory files, and a handler with no disk file, have nothing to flush.
    if (HeldInMemory() || !disk_) return;
    try {
        disk_->Flush();
    } catch (const os::EOSError&) {
        Fail(status::WriteError);
    }
}

std::int64_t TFileHandler::Seek(std::int64_t position, int origin) {
    if (HeldInMemory()) {
        std::lock_guard lock(EngineFileLock());
        if (!memoryFile_) Fail(status::BadHandle);
        return memoryFile_->Seek(memoryHandle_, position, origin);
    }
    TDiskFile& disk = Disk(status::BadHandle);
    // Origin 0 counts from the start, 1 from position_ and 2 from the disk size; any other origin
    // counts from 0.
    std::int64_t base = 0;
    if (origin == 1) {
        base = position_;
    } else if (origin == 2) {
        try {
            base = disk.Size();
        } catch (const os::EOSError& e) {
            Fail(OsErrorStatus(e.Kind()));
        }
    }
    // A target before the start fails: at position 100, Seek(-150, 1) raises OsError, while
    // Seek(-20, 2) on a 500-byte file gives 480. Only position_ moves; the OS is asked nothing but
    // the size.
    if (position < -base) Fail(status::OsError);
    position_ = base + position;
    return position_;
}

std::optional<os::FileStamp> TFileHandler::Stamp() const {
    // Memory files have no stamp.
    if (HeldInMemory() || !disk_) return std::nullopt;
    try {
        return disk_->Stamp();
    } catch (const os::EOSError& e) {
        Fail(OsErrorStatus(e.Kind()));
    }
}

std::optional<os::FileStamp> TFileHandler::NoteStamp() {
    // A noted stamp serves until a write, a captured write or Close clears it.
    if (noted_) return noted_;
    // A failed look notes nothing.
    noted_ = Stamp();
    return noted_;
}

bool TFileHandler::LockRegion(std::int64_t offset, std::int64_t length, bool lock) {
    // An exclusive handler reports every lock as granted without taking one.
    if (exclusive_) return true;
    if (HeldInMemory()) {
        std::lock_guard guard(EngineFileLock());
        // A memory-held handler with no file grants the lock.
        if (!memoryFile_) return true;
        return lock ? memoryFile_->Lock(offset, length) : memoryFile_->Unlock(offset, length);
    }
    // A negative offset or a non-positive length returns false, the same answer as a refused lock.
    if (!disk_ || offset < 0 || length <= 0) return false;
    const auto from = static_cast<std::uint64_t>(offset), span = static_cast<std::uint64_t>(length);
    try {
        return lock ? disk_->LockRange(from, span) : disk_->UnlockRange(from, span);
    } catch (const os::EOSError& e) {
        Fail(OsErrorStatus(e.Kind()));  // not a refusal: the system could not lock at all
    }
}

// While open, the handler's own TDiskIo does the pause, so a test's disk installed with it also
// controls the waits; a closed handler uses the current one.
void TFileHandler::PauseBeforeRetry(std::uint32_t ms) {
    (io_ ? io_ : CurrentDiskIo())->Pause(ms);
}

bool TFileHandler::FileExists() const {
    if (inMemory_) {
        std::lock_guard lock(EngineFileLock());
        return GetEngineSession().MemoryFiles().Exists(fileName_);
    }
    // Outside memory, listed unwritten bytes count as an existing file even when no disk file has
    // the name.
    return HasUnwritten() || os::FileExists(fileName_);
}

}  // namespace orrisel::engine
