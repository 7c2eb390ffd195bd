/*
 * Presents a list of part files as one read-only stream. The constructor opens each part and
 * records where each one begins in the whole. A read maps the current position to a part by binary
 * search and can continue across part boundaries in one call. A seek only moves the position; the
 * next read positions the part itself.
 */
#include "zip/MultiPartStream.h"

#include "zip/ZipErrors.h"

#include <algorithm>

namespace orrisel::zip {

TMultiPartStream::TMultiPartStream(const std::vector<std::string>& partNames) {
    // starts_ begins with 0 and gains each part's end. For example, parts of 100 and 50 bytes give
    // {0, 100, 150}, so Size is 150.
    starts_.push_back(0);
    for (const std::string& name : partNames) {
        parts_.push_back(std::make_unique<TLFNFileStream>(name, TFileMode::OpenRead));
        starts_.push_back(starts_.back() + parts_.back()->Size());
    }
}

TMultiPartStream::~TMultiPartStream() = default;

std::size_t TMultiPartStream::Read(void* buffer, std::size_t count) {
    auto* out = static_cast<std::uint8_t*>(buffer);
    std::size_t done = 0;
    while (done < count && position_ < Size()) {
        // The part holding the position: the last whose start is not past it.
        const auto after = std::upper_bound(starts_.begin(), starts_.end() - 1, position_);
        const auto index = static_cast<std::size_t>(after - starts_.begin() - 1);
        TLFNFileStream& part = *parts_[index];
        part.SetPosition(position_ - starts_[index]);
        const std::size_t want = static_cast<std::size_t>(
            std::min<std::int64_t>(static_cast<std::int64_t>(count - done), starts_[index + 1] - position_));
        const std::size_t got = part.Read(out + done, want);
        done += got;
        position_ += static_cast<std::int64_t>(got);
        if (got != want) break;  // a part shorter than when it was opened
    }
    return done;
}

std::int64_t TMultiPartStream::Seek(std::int64_t offset, TSeekOrigin origin) {
    const std::int64_t base = origin == TSeekOrigin::Beginning ? 0 : origin == TSeekOrigin::Current ? position_ : Size();
    // Seeking past the end is allowed; Read then returns 0 because position_ is not below Size.
    if (base + offset < 0) throw EStreamError("Seek error");
    position_ = base + offset;
    return position_;
}

}  // namespace orrisel::zip
