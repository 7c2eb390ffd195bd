#pragma once
// A stream over one disk file of the platform layer (share modes included).
#include "platform/os/File.h"
#include "zip/Stream.h"

#include <string>

namespace orrisel::zip {

enum class TFileMode { OpenRead, OpenReadWrite, Create };

class TFileStream : public TStream {
public:
    // Throws the platform's EOSError when the file cannot be opened or created.
    TFileStream(const std::string& name, TFileMode mode);
    explicit TFileStream(os::File file) : file_(std::move(file)) {}

    std::size_t Read(void* buffer, std::size_t count) override { return file_.Read(buffer, count); }
    std::size_t Write(const void* buffer, std::size_t count) override;
    std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override;
    std::int64_t Size() override { return file_.Size(); }

    os::File& Handle() noexcept { return file_; }

private:
    os::File file_;
};

}  // namespace orrisel::zip
