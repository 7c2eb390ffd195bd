#pragma once
// The engine session: the process-level state of the engine (private
// directory, last failure, memory files, known table passwords), the
// engine's start and stop, and its process-wide locks.
#include <algorithm>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/base/BufferPool.h"
#include "engine/base/CollationKeys.h"
#include "engine/base/DbStatus.h"
#include "engine/base/TableFileName.h"

namespace orrisel::engine {

class TMemoryFileList;
class TDiskIo;

// Passwords known for encrypted tables; compared exactly (case-sensitive).
class TPasswordList {
public:
    void Add(std::string_view password);
    void Remove(std::string_view password);
    void Clear() { passwords_.clear(); }
    bool Contains(std::string_view password) const;

private:
    std::vector<std::string> passwords_;
};

// What tables closed in this session leave for their next open there (the
// table layer fills and checks the entries: see TDataFile): a few of them,
// the last closed first, under their data file's name as found on disk,
// within a bound of bytes. Each name holds one entry, taken whole by the
// open that uses it. Statements run once are kept the same way, under their
// text (see KeptStatements.h). Safe to use from several threads.
class TKeptTables {
public:
    class TEntry {
    public:
        virtual ~TEntry() = default;
        // About the bytes the entry holds.
        virtual std::size_t Bytes() const = 0;
    };
    static constexpr std::size_t MaxTables = 4;

    // Replaces the name's entry; entries closed earliest go while there are
    // more than MaxTables or their bytes exceed `budget` (an entry alone
    // above it is not kept). The name is taken over: a caller done with its
    // own hands it on without a copy.
    void Keep(std::string name, std::unique_ptr<TEntry> entry, std::size_t budget);
    // The name's entry, no longer kept; nullptr when there is none.
    std::unique_ptr<TEntry> Take(const std::string& name);
    // The entry whose name `matches` answers true for, no longer kept, its
    // name moved into `name` (a caller keeping it again needs none built);
    // nullptr, `name` untouched, when there is none.
    template <typename Matches>
    std::unique_ptr<TEntry> TakeMatching(Matches&& matches, std::string& name) {
        std::lock_guard lock(mutex_);
        const auto found = std::find_if(entries_.begin(), entries_.end(), [&](const auto& e) { return matches(e.first); });
        if (found == entries_.end()) return nullptr;
        std::unique_ptr<TEntry> entry = std::move(found->second);
        name = std::move(found->first);
        entries_.erase(found);
        return entry;
    }
    // Runs `use` on the name's entry, which stays kept (under the lock, so
    // `use` must not come back here); false when there is none.
    template <typename Use>
    bool Visit(const std::string& name, Use&& use) {
        std::lock_guard lock(mutex_);
        for (auto& [entryName, entry] : entries_) {
            if (entryName != name) continue;
            use(*entry);
            return true;
        }
        return false;
    }
    void Clear();
    std::size_t Count() const;

private:
    mutable std::mutex mutex_;
    // Oldest first.
    std::vector<std::pair<std::string, std::unique_ptr<TEntry>>> entries_;
};

class TFileSession {
public:
    TFileSession();
    ~TFileSession();
    TFileSession(const TFileSession&) = delete;
    TFileSession& operator=(const TFileSession&) = delete;

    const std::string& PrivateDirectory() const { return privateDirectory_; }
    void SetPrivateDirectory(std::string_view directory);

    TErrorContext& Context() { return context_; }
    TMemoryFileList& MemoryFiles() { return *memoryFiles_; }
    // Bytes of disk files not written out yet (see FileHandler.h), under
    // their disk names; apart from the memory tables' files.
    TMemoryFileList& UnwrittenFiles() { return *unwrittenFiles_; }

    // A free name for a temporary table: directory + thread prefix + n +
    // ".DAT", the directory being the private one or, for a disk table
    // when none is set, the process's own temporary folder. A disk name is
    // reserved by creating an empty file under it, so two processes never
    // get the same one.
    std::string MakeTempTableName(bool inMemory);
    // `name`, a temporary disk name this session gave and later gave back
    // while the table's bytes stayed in memory (a kept statement result),
    // claimed again for bytes about to go to disk; when the name was taken
    // meanwhile (another session or process, or a file a crashed process
    // left), a new one as MakeTempTableName gives it.
    std::string ClaimTempTableName(const std::string& name);

    // Disk spellings of the file names this session opened.
    TFileNameCache& FileNames() { return fileNames_; }

    // How this session's file handlers reach the disk (see DiskIo.h).
    const std::shared_ptr<TDiskIo>& DiskIo() const { return diskIo_; }
    void SetDiskIo(std::shared_ptr<TDiskIo> io) { diskIo_ = std::move(io); }

    void AddPassword(std::string_view password) { passwords_.Add(password); }
    void RemovePassword(std::string_view password) { passwords_.Remove(password); }
    void RemoveAllPasswords() { passwords_.Clear(); }
    bool HasPassword(std::string_view password) const { return passwords_.Contains(password); }

    // Large buffers its tables keep between statements (see BufferPool.h).
    TBufferPool& Buffers() { return buffers_; }
    // What its closed tables left for their next open.
    TKeptTables& KeptTables() { return keptTables_; }
    // What statements freed after their run left for the next preparation
    // of the same text.
    TKeptTables& KeptStatements() { return keptStatements_; }
    // The SELECTs among them, kept apart: the views a posting refreshes do
    // not push the posting's own statement out.
    TKeptTables& KeptQueries() { return keptQueries_; }
    // Temporary result tables their statements left, emptied, for the next
    // statement with a result of the same layout (see KeptResults.h). They
    // hold bytes of this session's unwritten files and reserve their names
    // on disk: they are closed while the session is still current (at
    // FreeEngineSession and StopEngine).
    TKeptTables& KeptResults() { return keptResults_; }

    // The collation sort keys a statement's result table kept, for the next
    // statement's: the same names are grouped and ordered again and again.
    // One table holds them at a time (another takes fresh ones); keys of
    // another locale, and keys of more than KeptSortKeyTexts texts (a list
    // of every name, which would hold its memory for nothing), are dropped.
    // Safe to use from several threads.
    static constexpr std::size_t KeptSortKeyTexts = 1024;
    std::unique_ptr<TCollationKeys> TakeCollationKeys(os::Lcid lcid);
    void GiveCollationKeys(std::unique_ptr<TCollationKeys>& keys) noexcept;

private:
    // The name is one of this session's tables whose bytes are still in
    // memory: a kept result holds it without a file claiming it on disk.
    bool HoldsUnwritten(const std::string& name) const;

    std::string privateDirectory_;
    TErrorContext context_;
    std::unique_ptr<TMemoryFileList> memoryFiles_;
    std::unique_ptr<TMemoryFileList> unwrittenFiles_;
    TPasswordList passwords_;
    std::shared_ptr<TDiskIo> diskIo_;
    TFileNameCache fileNames_;
    TBufferPool buffers_;
    TKeptTables keptTables_;
    TKeptTables keptStatements_;
    TKeptTables keptQueries_;
    TKeptTables keptResults_;
    std::mutex collationMutex_;
    std::unique_ptr<TCollationKeys> collationKeys_;
};

// Removes the empty file that reserved a temporary disk name. Only this
// process uses the name, so it is unlinked without a claim; nothing happens
// when no file is there (a folder is left alone). Other failures are raised
// as a delete error naming the file.
void ReleaseDiskName(const std::string& name);

void StartEngine();
void StopEngine();
bool EngineStarted();

// The current session; status 10758 when the engine is not started.
TFileSession& GetEngineSession();
// The current session, or nullptr when there is none.
TFileSession* CurrentEngineSession();
void SetEngineSession(TFileSession* session);

std::unique_ptr<TFileSession> CreateEngineSession();
// Frees the session; a freed current session stops being current.
void FreeEngineSession(std::unique_ptr<TFileSession>& session);

// A buffer from the current session's pool, as TBufferPool::Take gives it;
// a new empty one without a session. Given back to whichever session is current then (or freed
// without one): buffers are interchangeable.
TBufferPool::TBuffer TakeSessionBuffer();
void GiveSessionBuffer(TBufferPool::TBuffer& buffer) noexcept;
// Sort keys kept by the current session, or fresh ones; given back to
// whichever session is current then (or freed without one).
std::unique_ptr<TCollationKeys> TakeSessionCollationKeys(os::Lcid lcid);
void GiveSessionCollationKeys(std::unique_ptr<TCollationKeys>& keys) noexcept;

void SetSessionDirectory(std::string_view directory);
std::string GetSessionDirectory();

// Guards every operation on memory files of any session and the search for
// a free memory-table name.
std::recursive_mutex& EngineFileLock();
// Guards each copy of the run-time format settings.
std::recursive_mutex& EngineFormatLock();

// The implementation of the current engine session (POSIX without one).
std::shared_ptr<TDiskIo> CurrentDiskIo();

// Installs `io` in the current engine session for its own lifetime and puts
// the previous one back at the end; the session must outlive it.
class TScopedDiskIo {
public:
    explicit TScopedDiskIo(std::shared_ptr<TDiskIo> io);
    ~TScopedDiskIo();
    TScopedDiskIo(const TScopedDiskIo&) = delete;
    TScopedDiskIo& operator=(const TScopedDiskIo&) = delete;

private:
    TFileSession& session_;
    std::shared_ptr<TDiskIo> previous_;
};

}  // namespace orrisel::engine
