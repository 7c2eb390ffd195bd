/*
 * Implements the in-memory stream over one byte vector and a position. Reads copy from the
 * position and stop at the end of the data. Writes overwrite and extend the vector as needed.
 * Seeks may move the position past the end, where a later write fills the gap.
 */
#include "zip/MemoryStream.h"

#include "zip/ZipErrors.h"

#include <algorithm>
#include <cstring>

namespace orrisel::zip {

std::size_t TMemoryStream::Read(void* buffer, std::size_t count) {
    // A position past the end, reached by a seek beyond the size, reads nothing rather than
    // failing.
    if (position_ >= bytes_.size() || count == 0) return 0;
    const std::size_t n = std::min(count, bytes_.size() - position_);
    std::memcpy(buffer, bytes_.data() + position_, n);
    position_ += n;
    return n;
}

std::size_t TMemoryStream::Write(const void* buffer, std::size_t count) {
    if (count == 0) return 0;
    // resize zero-fills any gap left by a seek past the end: with size 4 and position 10, a 2-byte
    // write gives size 12, with bytes 4..9 zero.
    if (position_ + count > bytes_.size()) bytes_.resize(position_ + count);
    std::memcpy(bytes_.data() + position_, buffer, count);
    position_ += count;
    return count;
}

std::int64_t TMemoryStream::Seek(std::int64_t offset, TSeekOrigin origin) {
    std::int64_t base = 0;
    if (origin == TSeekOrigin::Current) base = static_cast<std::int64_t>(position_);
    if (origin == TSeekOrigin::End) base = static_cast<std::int64_t>(bytes_.size());
    const std::int64_t target = base + offset;
    // Only a negative target is refused; any position past the end is accepted.
    if (target < 0) throw EStreamError("Seek error");
    position_ = static_cast<std::size_t>(target);
    return target;
}

}  // namespace orrisel::zip
