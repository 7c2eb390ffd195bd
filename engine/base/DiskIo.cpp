#include "engine/base/DiskIo.h"

#include "platform/os/OsError.h"
#include "platform/os/Ticks.h"

namespace orrisel::engine {
namespace {

// The system keeps the cached bytes of one write together in a unit as large
// as the write (up to megabytes), and every later write into a unit walks all
// of it: a byte written into a unit made by a 1 MB write cost 4.3 us here,
// into one made by page-sized writes 0.65 us. A table's small updates land
// in pages that its long writes (an exclusive flush, a copy) put there, so
// long writes go in aligned pieces that keep the units small.
constexpr std::size_t WritePiece = 16384;

class TPosixDiskFile final : public TDiskFile {
public:
    explicit TPosixDiskFile(os::File file) : file_(std::move(file)) {}

    std::size_t ReadAt(void* buffer, std::size_t count, std::int64_t position) override {
        return file_.ReadAt(buffer, count, position);
    }
    void WriteAt(const void* buffer, std::size_t count, std::int64_t position) override {
        const auto* bytes = static_cast<const std::uint8_t*>(buffer);
        while (count > 0) {
            const auto room = WritePiece - static_cast<std::size_t>(position % WritePiece);
            const std::size_t piece = count < room ? count : room;
            file_.WriteAt(bytes, piece, position);
            bytes += piece;
            count -= piece;
            position += static_cast<std::int64_t>(piece);
        }
    }
    void WriteAtOnce(const void* buffer, std::size_t count, std::int64_t position) override {
        file_.WriteAt(buffer, count, position);
    }
    void Flush() override { file_.Flush(); }
    std::int64_t Size() override { return file_.Size(); }
    std::optional<os::FileStamp> Stamp() override { return file_.Stamp(); }
    std::optional<os::FileStamp> OpenStamp() override { return file_.OpenStamp(); }
    bool ReleaseShare() override { return file_.ReleaseShare(); }
    bool Reclaim(const std::string& path, os::ShareMode share) override { return file_.Reclaim(path, share); }
    bool ReadOnlyOnDisk() override { return file_.ReadOnlyOnDisk(); }
    void Truncate(std::int64_t size) override { file_.Truncate(size); }
    void Shorten(std::int64_t size) override { file_.Shorten(size); }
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
    std::unique_ptr<TDiskFile> OpenIfPresent(const std::string& path, os::FileAccess access,
                                             os::ShareMode share) override {
        os::File file = os::File::OpenIfPresent(path, access, share);
        if (!file.IsOpen()) return nullptr;
        return std::make_unique<TPosixDiskFile>(std::move(file));
    }
    std::unique_ptr<TDiskFile> Create(const std::string& path) override {
        return std::make_unique<TPosixDiskFile>(os::File::CreateAlways(path));
    }
    void Pause(std::uint32_t ms) override { os::Sleep(ms); }
};

}  // namespace

// A disk that opens only through Open (a test's) tells a missing file by
// its failure.
std::unique_ptr<TDiskFile> TDiskIo::OpenIfPresent(const std::string& path, os::FileAccess access,
                                                  os::ShareMode share) {
    try {
        return Open(path, access, share);
    } catch (const os::EOSError& e) {
        if (e.Kind() == os::OsErrorKind::FileNotFound) return nullptr;
        throw;
    }
}

std::shared_ptr<TDiskIo> PosixDiskIo() {
    static const std::shared_ptr<TDiskIo> posix = std::make_shared<TPosixDiskIo>();
    return posix;
}

}  // namespace orrisel::engine
