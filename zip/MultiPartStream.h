#pragma once
// The parts of a block-split archive read as one stream: part n starts where
// part n - 1 ends. Positions within a part (as the records store them) map
// to positions in the whole through PartStart.
#include "zip/BufferStream.h"

#include <memory>
#include <string>
#include <vector>

namespace orrisel::zip {

class TMultiPartStream : public TStream {
public:
    // Opens every part read-only; the platform's EOSError when one cannot be.
    explicit TMultiPartStream(const std::vector<std::string>& partNames);
    ~TMultiPartStream() override;

    std::size_t Read(void* buffer, std::size_t count) override;
    // Read-only: takes nothing.
    std::size_t Write(const void*, std::size_t) override { return 0; }
    std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override;
    std::int64_t Size() override { return starts_.back(); }

    int PartCount() const noexcept { return static_cast<int>(parts_.size()); }
    // Where part `index` (from 0) begins in the whole.
    std::int64_t PartStart(int index) const { return starts_.at(static_cast<std::size_t>(index)); }

private:
    std::vector<std::unique_ptr<TLFNFileStream>> parts_;
    std::vector<std::int64_t> starts_;  // one more than parts: the last is the total size
    std::int64_t position_ = 0;
};

}  // namespace orrisel::zip
