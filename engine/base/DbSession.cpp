/*
 * Keeps the engine's process state: a global session made at start, and a current-session pointer
 * through which the error context, buffers, kept tables, sort keys and disk I/O are found. Every
 * change of the current session goes through MakeCurrent, so raises record into that session's
 * context. It also reserves temporary table names: disk names as empty files on disk, and memory
 * names checked under the file lock.
 */
#include "engine/base/DbSession.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "engine/base/BaseRoutines.h"
#include "engine/base/DbEngineError.h"
#include "engine/base/DiskIo.h"
#include "engine/base/MemoryFile.h"
#include "platform/os/FileSystem.h"
#include "platform/os/OsError.h"
#include "platform/os/Random.h"
#include "platform/os/TempNames.h"
#include "platform/os/Ticks.h"

namespace orrisel::engine {

namespace {

bool started = false;
std::unique_ptr<TFileSession> globalSession;
// Points at globalSession or at a session from CreateEngineSession, or is nullptr.
TFileSession* currentSession = nullptr;

// The one place the current session changes: the raise routine records
// failures in its context from then on.
void MakeCurrent(TFileSession* session) {
    currentSession = session;
    // The context is pointed to only while started, so after StopEngine raises build messages from
    // an empty context.
    SetCurrentErrorContext(started && session ? &session->Context() : nullptr);
}

// The thread id's digits, at most five of them.
std::string ThreadPrefix() {
    // For example, thread id 1234567 gives "12345".
    return std::to_string(os::GetCurrentThreadId()).substr(0, 5);
}

// The name as the system spells it (UTF-8, forward slashes); empty when it
// has no such spelling.
std::string SystemName(const std::string& name) {
    try {
        return os::SystemPath(name);
    } catch (const os::EOSError&) {
        // An empty result makes ReserveDiskName raise a bad path and ReleaseDiskName do nothing.
        return {};
    }
}

// Claims a name on disk; false when it already exists. Other failures
// (missing directory, no rights) are raised.
bool ReserveDiskName(const std::string& name) {
    const std::string path = SystemName(name);
    if (path.empty()) RaiseEngineError(status::BadPath, name);
    // The empty file is made in one call, without opening it; a file system
    // that makes no files that way has one created and closed.
    if (::mknod(path.c_str(), S_IFREG | 0644, 0) == 0) return true;
    if (errno == EPERM || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP) {
        // O_EXCL makes this fallback fail with EEXIST on an existing name, just as mknod does.
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd >= 0) {
            ::close(fd);
            return true;
        }
    }
    // errno is that of the last failed call. EEXIST sends MakeTempTableName on to the next number.
    if (errno == EEXIST) return false;
    RaiseEngineError(errno == ENOENT || errno == ENOTDIR ? status::BadPath : status::AccessDenied, name);
}

}  // namespace

void TPasswordList::Add(std::string_view password) {
    // Empty passwords are ignored, and a password already listed is not added again.
    if (!password.empty() && !Contains(password)) passwords_.push_back(EngineText(password));
}

void TPasswordList::Remove(std::string_view password) {
    auto it = std::find(passwords_.begin(), passwords_.end(), password);
    if (it != passwords_.end()) passwords_.erase(it);
}

bool TPasswordList::Contains(std::string_view password) const {
    return std::find(passwords_.begin(), passwords_.end(), password) != passwords_.end();
}

void TKeptTables::Keep(std::string name, std::unique_ptr<TEntry> entry, std::size_t budget) {
    std::lock_guard lock(mutex_);
    // The name's old entry goes first, even when the new one is null or over budget and is then
    // not kept.
    std::erase_if(entries_, [&](const auto& e) { return e.first == name; });
    if (!entry || entry->Bytes() > budget) return;
    entries_.emplace_back(std::move(name), std::move(entry));
    std::size_t bytes = 0;
    for (const auto& e : entries_) bytes += e.second->Bytes();
    // For example, with a budget of 100 and entries of 30, 50 and 40 bytes, oldest first, the
    // total of 120 drops the 30, leaving 90.
    while (entries_.size() > MaxTables || bytes > budget) {
        bytes -= entries_.front().second->Bytes();
        entries_.erase(entries_.begin());
    }
}

std::unique_ptr<TKeptTables::TEntry> TKeptTables::Take(const std::string& name) {
    std::string taken;
    // The taken entry's name is not needed here, so it is discarded.
    return TakeMatching([&](const std::string& entryName) { return entryName == name; }, taken);
}

void TKeptTables::Clear() {
    std::lock_guard lock(mutex_);
    entries_.clear();
}

std::size_t TKeptTables::Count() const {
    std::lock_guard lock(mutex_);
    return entries_.size();
}

TFileSession::TFileSession()
    : memoryFiles_(std::make_unique<TMemoryFileList>()),
      unwrittenFiles_(std::make_unique<TMemoryFileList>()),
      diskIo_(PosixDiskIo()) {}

TFileSession::~TFileSession() = default;

void TFileSession::SetPrivateDirectory(std::string_view directory) {
    privateDirectory_ = EngineText(directory);
}

std::string TFileSession::MakeTempTableName(bool inMemory) {
    std::string directory = privateDirectory_;
    // Never the current folder: the process's own, gone when it exits.
    if (directory.empty() && !inMemory) directory = os::ProcessTempDirectory();
    const std::string stem = AddTrailingBackslash(directory) + ThreadPrefix();
    // The loop ends only with a free name or a raise from ReserveDiskName.
    for (unsigned n = 0;; ++n) {
        std::string candidate = stem + std::to_string(n) + ".DAT";
        if (inMemory) {
            std::lock_guard lock(EngineFileLock());
            if (!memoryFiles_->Exists(candidate)) return candidate;
        } else if (!HoldsUnwritten(candidate) && ReserveDiskName(candidate)) {
            return candidate;
        }
    }
}

bool TFileSession::HoldsUnwritten(const std::string& name) const {
    std::lock_guard lock(EngineFileLock());
    return unwrittenFiles_->Exists(name);
}

std::string TFileSession::ClaimTempTableName(const std::string& name) {
    if (ReserveDiskName(name)) return name;
    return MakeTempTableName(false);
}

void ReleaseDiskName(const std::string& name) {
    const std::string path = SystemName(name);
    // An unlink that succeeds, or a name with no system spelling, ends here.
    if (path.empty() || ::unlink(path.c_str()) == 0) return;
    if (errno == ENOENT || errno == ENOTDIR || errno == EISDIR) return;
    RaiseEngineError(status::DeleteError, name);
}

namespace {

// The kept results close with their own session current: their unwritten
// bytes are its, and their closes give back the names they reserved.
void CloseKeptResults(TFileSession& session) {
    // The previous session is made current again afterwards, even when it was nullptr.
    TFileSession* const previous = currentSession;
    MakeCurrent(&session);
    session.KeptResults().Clear();
    MakeCurrent(previous);
}

}  // namespace

void StartEngine() {
    // The reader slots of shared tables draw from the random generator.
    static std::once_flag seeded;
    // The generator is seeded once per process, even across repeated stop and start.
    std::call_once(seeded, [] { os::Randomize(); });
    // A second start keeps the current session as it is.
    if (started) return;
    started = true;
    globalSession = std::make_unique<TFileSession>();
    MakeCurrent(globalSession.get());
}

void StopEngine() {
    if (!started) return;
    // Kept results are closed before started is cleared: MakeCurrent attaches the context only
    // while started, so their closes still record into it.
    CloseKeptResults(*globalSession);
    started = false;
    MakeCurrent(nullptr);
    // The session is freed only after the error context stopped pointing into it.
    globalSession.reset();
}

bool EngineStarted() {
    return started;
}

TFileSession& GetEngineSession() {
    if (!started || !currentSession) RaiseEngineError(status::EngineNotStarted);
    return *currentSession;
}

TFileSession* CurrentEngineSession() {
    return started ? currentSession : nullptr;
}

void SetEngineSession(TFileSession* session) {
    MakeCurrent(session);
}

std::unique_ptr<TFileSession> CreateEngineSession() {
    return std::make_unique<TFileSession>();
}

void FreeEngineSession(std::unique_ptr<TFileSession>& session) {
    // Kept results are closed while the session still exists, even when it was not current.
    if (session) CloseKeptResults(*session);
    if (session.get() == currentSession) MakeCurrent(nullptr);
    session.reset();
}

TBufferPool::TBuffer TakeSessionBuffer() {
    TFileSession* session = CurrentEngineSession();
    return session != nullptr ? session->Buffers().Take() : TBufferPool::TBuffer{};
}

void GiveSessionBuffer(TBufferPool::TBuffer& buffer) noexcept {
    TFileSession* session = CurrentEngineSession();
    if (session != nullptr) {
        session->Buffers().Give(buffer);
    } else {
        TBufferPool::TBuffer().swap(buffer);  // an assignment of {} would keep its capacity
    }
}

std::unique_ptr<TCollationKeys> TFileSession::TakeCollationKeys(os::Lcid lcid) {
    std::unique_ptr<TCollationKeys> keys;
    {
        std::lock_guard lock(collationMutex_);
        keys = std::move(collationKeys_);
    }
    // Keys of another locale are dropped, and a new empty set is made.
    if (!keys || keys->Lcid() != lcid) keys = std::make_unique<TCollationKeys>(lcid);
    return keys;
}

void TFileSession::GiveCollationKeys(std::unique_ptr<TCollationKeys>& keys) noexcept {
    if (!keys) return;
    // Over-large sets are dropped instead of kept, so collationKeys_ stays as it was.
    if (keys->Count() > KeptSortKeyTexts) {
        keys.reset();
        return;
    }
    std::lock_guard lock(collationMutex_);
    // The other table's keys are as good; the last given are kept.
    std::swap(collationKeys_, keys);
    // After the swap, keys holds the previously kept set, which is freed here.
    keys.reset();
}

std::unique_ptr<TCollationKeys> TakeSessionCollationKeys(os::Lcid lcid) {
    TFileSession* session = CurrentEngineSession();
    return session != nullptr ? session->TakeCollationKeys(lcid) : std::make_unique<TCollationKeys>(lcid);
}

void GiveSessionCollationKeys(std::unique_ptr<TCollationKeys>& keys) noexcept {
    TFileSession* session = CurrentEngineSession();
    if (session != nullptr) session->GiveCollationKeys(keys);
    else keys.reset();
}

void SetSessionDirectory(std::string_view directory) {
    GetEngineSession().SetPrivateDirectory(directory);
}

std::string GetSessionDirectory() {
    return GetEngineSession().PrivateDirectory();
}

std::recursive_mutex& EngineFileLock() {
    static std::recursive_mutex lock;
    return lock;
}

std::recursive_mutex& EngineFormatLock() {
    static std::recursive_mutex lock;
    return lock;
}

std::shared_ptr<TDiskIo> CurrentDiskIo() {
    TFileSession* session = CurrentEngineSession();
    // A session whose disk I/O was set to null falls back to POSIX.
    return session && session->DiskIo() ? session->DiskIo() : PosixDiskIo();
}

TScopedDiskIo::TScopedDiskIo(std::shared_ptr<TDiskIo> io)
    : session_(GetEngineSession()), previous_(session_.DiskIo()) {
    session_.SetDiskIo(std::move(io));
}

TScopedDiskIo::~TScopedDiskIo() { session_.SetDiskIo(std::move(previous_)); }

}  // namespace orrisel::engine
