/*
 * TStream builds size queries, exact-count reads and writes, and copying on three virtual
 * primitives (Read, Write and Seek) that each derived stream supplies. TMemoryStream keeps its
 * bytes in a vector with its own position, while TFileStream hands every call to an os::File.
 * Positions and sizes are signed 32-bit values, and seeking to a position above MaxSize raises
 * EStreamError.
 */
#include "platform/data/Stream.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace orrisel::data {

namespace {
// Highest position or size a stream may reach; Write checks against it before adding, so position_
// + count never overflows.
constexpr std::int32_t MaxSize = std::numeric_limits<std::int32_t>::max();
}

std::int32_t TStream::Size() {
    const std::int32_t pos = Seek(0, soFromCurrent);
    const std::int32_t size = Seek(0, soFromEnd);
    // Going back to the saved position means asking for the size leaves the stream where it was,
    // at the cost of three seeks.
    Seek(pos, soFromBeginning);
    return size;
}

void TStream::SetSize(std::int32_t size) {
    Seek(size, soFromBeginning);
    Truncate();
}

// A stream that overrides neither SetSize nor Truncate cannot be resized: the base SetSize reaches
// this throw after it has already moved the position.
void TStream::Truncate() { throw EStreamError("Stream size cannot be changed"); }

void TStream::ReadBuffer(void* buffer, std::int32_t count) {
    // A zero count succeeds without calling Read. A short read raises only after Read has run, so
    // a TMemoryStream has already advanced past the bytes it did deliver.
    if (count < 0 || (count != 0 && Read(buffer, count) != count)) throw EStreamError("Stream read error");
}

void TStream::WriteBuffer(const void* buffer, std::int32_t count) {
    if (count < 0 || (count != 0 && Write(buffer, count) != count)) throw EStreamError("Stream write error");
}

// With a nonzero count, copying starts at the source's current position. With zero, it starts at
// the source's start, and an empty source copies nothing and returns 0.
std::int32_t TStream::CopyFrom(TStream& source, std::int32_t count) {
    if (count == 0) {
        source.SetPosition(0);
        count = source.Size();
    }
    // The buffer is capped at 64 KiB: a count of 150000 copies in pieces of 65536, 65536 and 18928
    // bytes.
    std::vector<std::uint8_t> chunk(static_cast<std::size_t>(std::min(count, 65536)));
    std::int32_t left = count;
    while (left > 0) {
        const std::int32_t n = std::min(left, static_cast<std::int32_t>(chunk.size()));
        source.ReadBuffer(chunk.data(), n);
        WriteBuffer(chunk.data(), n);
        left -= n;
    }
    return count;
}

std::int32_t TMemoryStream::Read(void* buffer, std::int32_t count) {
    const std::int32_t size = static_cast<std::int32_t>(data_.size());
    // Returns 0 when the position is at or past the end, which Seek allows, and returns fewer
    // bytes near the end.
    if (count <= 0 || position_ >= size) return 0;
    const std::int32_t n = std::min(count, size - position_);
    std::memcpy(buffer, data_.data() + position_, static_cast<std::size_t>(n));
    position_ += n;
    return n;
}

std::int32_t TMemoryStream::Write(const void* buffer, std::int32_t count) {
    if (count <= 0) return 0;
    if (count > MaxSize - position_) throw EStreamError("Out of memory while expanding memory stream");
    const std::size_t end = static_cast<std::size_t>(position_) + static_cast<std::size_t>(count);
    // Writing past the end grows the vector and zero-fills the gap: at position 10 of a 4-byte
    // stream, a 2-byte write leaves size 12 with bytes 4 to 9 zero.
    if (end > data_.size()) data_.resize(end);
    std::memcpy(data_.data() + position_, buffer, static_cast<std::size_t>(count));
    position_ += count;
    return count;
}

std::int32_t TMemoryStream::Seek(std::int32_t offset, TSeekOrigin origin) {
    std::int64_t base = 0;
    if (origin == soFromCurrent) base = position_;
    if (origin == soFromEnd) base = static_cast<std::int64_t>(data_.size());
    // The sum is done in 64 bits so base plus offset cannot overflow; any result from 0 to MaxSize
    // is accepted, including positions past the end.
    const std::int64_t pos = base + offset;
    if (pos < 0 || pos > MaxSize) throw EStreamError("Invalid stream position");
    position_ = static_cast<std::int32_t>(pos);
    return position_;
}

void TMemoryStream::SetSize(std::int32_t size) {
    if (size < 0) throw EStreamError("Invalid stream size");
    data_.resize(static_cast<std::size_t>(size));
    // Growing zero-fills the new bytes; shrinking pulls the position back to the new end.
    position_ = std::min(position_, size);
}

void TMemoryStream::Clear() {
    data_.clear();
    position_ = 0;
}

void TMemoryStream::LoadFromStream(TStream& source) {
    source.SetPosition(0);
    const std::int32_t size = source.Size();
    SetSize(size);
    if (size != 0) source.ReadBuffer(data_.data(), size);
    // The source is left at its end, and this stream restarts at 0.
    position_ = 0;
}

void TMemoryStream::SaveToStream(TStream& dest) {
    // Writes every byte whatever position_ is, at dest's current position.
    dest.WriteBuffer(data_.data(), static_cast<std::int32_t>(data_.size()));
}

void TMemoryStream::LoadFromFile(const std::string& path) {
    TFileStream file(path, fmOpenRead);
    LoadFromStream(file);
}

void TMemoryStream::SaveToFile(const std::string& path) {
    TFileStream file(path, fmCreate);
    SaveToStream(file);
}

TFileStream::TFileStream(const std::string& path, TFileStreamMode mode) {
    if (mode == fmCreate)
        file_ = os::File::CreateAlways(path);
    else
        file_ = os::File::Open(path, mode == fmOpenRead ? os::FileAccess::ReadOnly : os::FileAccess::ReadWrite,
                               os::ShareMode::DenyNone);
}

std::int32_t TFileStream::Read(void* buffer, std::int32_t count) {
    if (count <= 0) return 0;
    return static_cast<std::int32_t>(file_.Read(buffer, static_cast<std::size_t>(count)));
}

std::int32_t TFileStream::Write(const void* buffer, std::int32_t count) {
    if (count <= 0) return 0;
    file_.Write(buffer, static_cast<std::size_t>(count));
    return count;
}

std::int32_t TFileStream::Seek(std::int32_t offset, TSeekOrigin origin) {
    // The origin passes through by its numeric value 0, 1 or 2.
    const std::int64_t pos = file_.Seek(offset, static_cast<os::SeekOrigin>(origin));
    if (pos > MaxSize) throw EStreamError("Invalid stream position");
    return static_cast<std::int32_t>(pos);
}

void TFileStream::Truncate() { file_.Truncate(); }

}  // namespace orrisel::data
