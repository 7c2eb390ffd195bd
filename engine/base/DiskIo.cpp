#include "engine/base/DiskIo.h"

#include "platform/os/Ticks.h"

namespace orrisel::engine {
namespace {

class TPosixDiskFile final : public TDiskFile {
public:
    explicit TPosixDiskFile(os::File file) : file_(std::move(file)) {}

    std::size_t ReadAt(void* buffer, std::size_t count, std::int64_t position) override {
        return file_.ReadAt(buffer, count, position);
    }
    void WriteAt(const void* buffer, std::size_t count, std::int64_t position) override {
        file_.WriteAt(buffer, count, position);
    }
    void Flush() override { file_.Flush(); }
    std::int64_t Size() override { return file_.Size(); }
    bool ReadOnlyOnDisk() override { return file_.ReadOnlyOnDisk(); }
    void Truncate(std::int64_t size) override { file_.Truncate(size); }
    bool LockRange(std::uint64_t offset, std::uint64_t length) override { return file_.LockRange(offset, length); }
    bool UnlockRange(std::uint64_t offset, std::uint64_t length) override {
        return file_.UnlockRange(offset, length);
    }

private:
    os::File file_;
};

class TPosixDiskIo final : public TDiskIo {
public:
    std::unique_ptr<TDiskFile> Open(const std::string& path, os::FileAccess access, os::ShareMode share) override {
        return std::make_unique<TPosixDiskFile>(os::File::OpenAsSpelt(path, access, share));
    }
    std::unique_ptr<TDiskFile> Create(const std::string& path) override {
        return std::make_unique<TPosixDiskFile>(os::File::CreateAlways(path));
    }
    void Pause(std::uint32_t ms) override { os::Sleep(ms); }
};

}  // namespace

std::shared_ptr<TDiskIo> PosixDiskIo() {
    static const std::shared_ptr<TDiskIo> posix = std::make_shared<TPosixDiskIo>();
    return posix;
}

}  // namespace orrisel::engine
