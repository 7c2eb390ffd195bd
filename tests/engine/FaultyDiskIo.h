#pragma once
// A disk for tests: the system's files, with a plan that fails a window of
// writes or flushes (an I/O error, as a full disk gives) or of reads (a bad
// sector), or refuses a window of lock attempts, and that counts every
// write, flush, read, lock attempt, pause and open. Pauses do not sleep, so every retry of a lock runs at once.
#include <array>
#include <cctype>
#include <cerrno>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/DbSession.h"
#include "engine/base/DiskIo.h"
#include "platform/os/OsError.h"

namespace orrisel::engine::testing {

enum class TDiskOp { Write, Flush, Lock, Read };

struct TFaultPlan {
    // Calls numbered from 1 since the last Arm; calls first .. first + count - 1 fail.
    struct TWindow {
        long first = 0;
        long count = 0;
    };
    std::array<long, 4> calls{};
    std::array<TWindow, 4> failing{};
    long pauses = 0;
    // The names of all files opened by name (a kept open file taken back is
    // not opened again), in order.
    std::vector<std::string> opened;
    // Only files whose name ends so are counted and failed; empty for all but
    // a table's journal, whose calls only a plan naming ".JNL" counts (so the
    // calls of a table's own files number as they do without a journal).
    std::string extension;

    // Once a call has failed, every read fails too: a disk that went away.
    // Arm clears it.
    bool readsLostAfterFailure = false;

    // Counts from zero again with `count` calls of `op` failing from the `first`.
    void Arm(TDiskOp op, long first, long count = 1, std::string onlyExtension = {}) {
        calls = {};
        failing = {};
        pauses = 0;
        opened.clear();
        readsLostAfterFailure = false;
        failed_ = false;
        failing[Slot(op)] = {first, count};
        extension = std::move(onlyExtension);
    }
    void Disarm() { Arm(TDiskOp::Write, 0, 0); }
    long Calls(TDiskOp op) const { return calls[Slot(op)]; }

    // Counts the call; true when it is to fail.
    bool Fails(TDiskOp op, const std::string& path) {
        if (extension.empty() ? EndsWith(path, ".JNL") : !EndsWith(path, extension)) return false;
        const long n = ++calls[Slot(op)];
        if (op == TDiskOp::Read && readsLostAfterFailure && failed_) return true;
        const TWindow& w = failing[Slot(op)];
        const bool fails = n >= w.first && n - w.first < w.count;
        failed_ = failed_ || fails;
        return fails;
    }

private:
    bool failed_ = false;
    static std::size_t Slot(TDiskOp op) { return static_cast<std::size_t>(op); }
    static bool EndsWith(const std::string& text, const std::string& tail) {
        if (text.size() < tail.size()) return false;
        for (std::size_t i = 0; i < tail.size(); ++i) {
            const char a = text[text.size() - tail.size() + i];
            if (std::toupper(static_cast<unsigned char>(a)) != std::toupper(static_cast<unsigned char>(tail[i])))
                return false;
        }
        return true;
    }
};

class TFaultyDiskFile final : public TDiskFile {
public:
    TFaultyDiskFile(std::unique_ptr<TDiskFile> inner, std::string path, std::shared_ptr<TFaultPlan> plan)
        : inner_(std::move(inner)), path_(std::move(path)), plan_(std::move(plan)) {}

    std::size_t ReadAt(void* buffer, std::size_t count, std::int64_t position) override {
        if (plan_->Fails(TDiskOp::Read, path_)) Throw("Cannot read file");
        return inner_->ReadAt(buffer, count, position);
    }
    void WriteAt(const void* buffer, std::size_t count, std::int64_t position) override {
        if (plan_->Fails(TDiskOp::Write, path_)) Throw("Cannot write file");
        inner_->WriteAt(buffer, count, position);
    }
    void Flush() override {
        if (plan_->Fails(TDiskOp::Flush, path_)) Throw("Cannot flush file");
        inner_->Flush();
    }
    std::int64_t Size() override { return inner_->Size(); }
    std::optional<os::FileStamp> Stamp() override { return inner_->Stamp(); }
    std::optional<os::FileStamp> OpenStamp() override { return inner_->OpenStamp(); }
    bool ReleaseShare() override { return inner_->ReleaseShare(); }
    bool Reclaim(const std::string& path, os::ShareMode share) override { return inner_->Reclaim(path, share); }
    bool ReadOnlyOnDisk() override { return inner_->ReadOnlyOnDisk(); }
    void Truncate(std::int64_t size) override {
        if (plan_->Fails(TDiskOp::Write, path_)) Throw("Cannot truncate file");
        inner_->Truncate(size);
    }
    bool LockRange(std::uint64_t offset, std::uint64_t length) override {
        return !plan_->Fails(TDiskOp::Lock, path_) && inner_->LockRange(offset, length);
    }
    bool UnlockRange(std::uint64_t offset, std::uint64_t length) override {
        return inner_->UnlockRange(offset, length);
    }

private:
    [[noreturn]] void Throw(const std::string& what) const {
        throw os::EOSError(os::OsErrorKind::Other, EIO, what + " " + path_);
    }

    std::unique_ptr<TDiskFile> inner_;
    std::string path_;
    std::shared_ptr<TFaultPlan> plan_;
};

class TFaultyDiskIo final : public TDiskIo {
public:
    std::shared_ptr<TFaultPlan> plan = std::make_shared<TFaultPlan>();

    std::unique_ptr<TDiskFile> Open(const std::string& path, os::FileAccess access, os::ShareMode share) override {
        plan->opened.push_back(path);
        return std::make_unique<TFaultyDiskFile>(PosixDiskIo()->Open(path, access, share), path, plan);
    }
    std::unique_ptr<TDiskFile> Create(const std::string& path) override {
        return std::make_unique<TFaultyDiskFile>(PosixDiskIo()->Create(path), path, plan);
    }
    void Pause(std::uint32_t) override { ++plan->pauses; }
};

// A faulty disk installed in the current session for the scope's lifetime.
struct TFaultyDiskScope {
    std::shared_ptr<TFaultyDiskIo> io = std::make_shared<TFaultyDiskIo>();
    TScopedDiskIo installed{io};
    TFaultPlan& plan = *io->plan;
};

}  // namespace orrisel::engine::testing
