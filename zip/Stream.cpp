/*
 * Builds the whole-buffer reads and writes, Size and CopyFrom of TStream on top of its three
 * virtual primitives, Read, Write and Seek.
 */
#include "zip/Stream.h"

#include "zip/ZipErrors.h"

#include <algorithm>
#include <vector>

namespace orrisel::zip {

std::int64_t TStream::Size() {
    const std::int64_t here = Position();
    const std::int64_t end = Seek(0, TSeekOrigin::End);
    // The position is restored, so asking for the size does not move the stream.
    Seek(here, TSeekOrigin::Beginning);
    return end;
}

void TStream::ReadBuffer(void* buffer, std::size_t count) {
    if (Read(buffer, count) != count) throw EStreamError("Stream read error");
}

void TStream::WriteBuffer(const void* buffer, std::size_t count) {
    if (Write(buffer, count) != count) throw EStreamError("Stream write error");
}

void TStream::CopyFrom(TStream& source, std::uint64_t count) {
    // The buffer is never larger than 16000 bytes. Example: 40000 bytes are copied as 16000, 16000
    // and 8000; a count of 0 copies nothing.
    std::vector<std::uint8_t> piece(std::min<std::uint64_t>(count, 16000));
    while (count > 0) {
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(count, piece.size()));
        source.ReadBuffer(piece.data(), n);
        WriteBuffer(piece.data(), n);
        count -= n;
    }
}

}  // namespace orrisel::zip
