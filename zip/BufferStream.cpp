/*
 * Puts one buffer in front of a TStream and uses it either to read ahead or to collect writes,
 * with state_ telling which. Switching from reading to writing seeks the stream back over the
 * unread bytes, and switching from writing to reading flushes first, so at every switch the
 * stream's position matches the logical one. LogicalPosition adds or subtracts the buffered bytes,
 * and Seek flushes and then empties the buffer. TLFNFileStream owns the file that the buffer sits
 * on.
 */
#include "zip/BufferStream.h"

#include "zip/ZipErrors.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace orrisel::zip {

TS_BufferStream::TS_BufferStream(TStream& stream) : stream_(stream), buffer_(BufferSize) {}

// A writer that must know its data arrived calls FlushBuffer itself; here a
// failure can only be dropped.
TS_BufferStream::~TS_BufferStream() {
    try {
        FlushBuffer();
    } catch (...) {
    }
}

bool TS_BufferStream::FillBuffer() {
    position_ = 0;
    end_ = stream_.Read(buffer_.data(), buffer_.size());
    state_ = State::Reading;
    AfterFill();
    // Returns false only when the stream gave no bytes, which Read takes as the end of input.
    return end_ > 0;
}

bool TS_BufferStream::FlushBuffer() {
    if (state_ != State::Writing || position_ == 0) return true;
    // Emptied first: a write that throws must not be tried again on the way out.
    const std::size_t pending = position_;
    position_ = 0;
    const std::size_t written = stream_.Write(buffer_.data(), pending);
    const bool complete = written == pending;
    AfterFlush();
    return complete;
}

void TS_BufferStream::DropReadBuffer() {
    // Seeks back over the read-ahead bytes not yet handed out, so the stream stands where the
    // caller stopped reading.
    if (state_ == State::Reading) stream_.Seek(-static_cast<std::int64_t>(end_ - position_), TSeekOrigin::Current);
    position_ = end_ = 0;
    state_ = State::Idle;
}

std::size_t TS_BufferStream::Read(void* buffer, std::size_t count) {
    if (state_ == State::Writing) {
        if (!FlushBuffer()) throw EStreamError("Seek error");
        state_ = State::Idle;
    }
    auto* out = static_cast<std::uint8_t*>(buffer);
    std::size_t done = 0;
    while (done < count) {
        if (state_ != State::Reading || position_ == end_) {
            if (!FillBuffer()) break;
        }
        const std::size_t n = std::min(count - done, end_ - position_);
        std::memcpy(out + done, buffer_.data() + position_, n);
        position_ += n;
        done += n;
    }
    return done;
}

std::size_t TS_BufferStream::Write(const void* buffer, std::size_t count) {
    if (state_ == State::Reading) DropReadBuffer();
    state_ = State::Writing;
    end_ = buffer_.size();
    const auto* in = static_cast<const std::uint8_t*>(buffer);
    std::size_t done = 0;
    while (done < count) {
        // When a flush fails, Write stops and returns fewer bytes than were asked for.
        if (position_ == end_ && !FlushBuffer()) break;
        const std::size_t n = std::min(count - done, end_ - position_);
        std::memcpy(buffer_.data() + position_, in + done, n);
        position_ += n;
        done += n;
    }
    return done;
}

std::int64_t TS_BufferStream::LogicalPosition() {
    const std::int64_t under = stream_.Position();
    // For example, with the stream at 4096 after one fill and 96 of those 4096 bytes handed out,
    // the result is 4096 - 4000 = 96.
    if (state_ == State::Reading) return under - static_cast<std::int64_t>(end_ - position_);
    if (state_ == State::Writing) return under + static_cast<std::int64_t>(position_);
    return under;
}

// Buffered writes may reach past the stream's end: a 100-byte stream with 20 bytes pending at its
// end reports a size of 120.
std::int64_t TS_BufferStream::Size() { return std::max(stream_.Size(), LogicalPosition()); }

std::int64_t TS_BufferStream::Seek(std::int64_t offset, TSeekOrigin origin) {
    const std::int64_t here = LogicalPosition();
    std::int64_t target = 0;
    switch (origin) {
        case TSeekOrigin::Beginning: target = offset; break;
        case TSeekOrigin::Current: target = here + offset; break;
        // The sign of offset is dropped, so both 10 and -10 from End give Size() - 10.
        case TSeekOrigin::End: target = Size() - std::llabs(offset); break;
        default: throw EStreamError("Invalid seek origin (" + std::to_string(static_cast<int>(origin)) + ")");
    }
    if (target == here) return here;
    if (target < 0) throw EStreamError("Seek error");
    if (state_ == State::Writing && !FlushBuffer()) throw EStreamError("Seek error");
    stream_.Seek(target, TSeekOrigin::Beginning);
    position_ = end_ = 0;
    state_ = State::Idle;
    return target;
}

void TS_BufferStream::PutBack(std::uint8_t byte) {
    // Bytes can be put back only into the current read buffer, and at most as many as have been
    // taken from it.
    if (state_ != State::Reading || position_ == 0) throw EStreamError("Putback overflow");
    buffer_[--position_] = byte;
}

TLFNFileStream::TLFNFileStream(std::unique_ptr<TFileStream> file) : TS_BufferStream(*file), file_(std::move(file)) {}

TLFNFileStream::TLFNFileStream(const std::string& name, TFileMode mode)
    : TLFNFileStream(std::make_unique<TFileStream>(name, mode)) {}

// The buffer must reach the file before the file goes.
TLFNFileStream::~TLFNFileStream() {
    try {
        FlushBuffer();
    } catch (...) {
    }
}

}  // namespace orrisel::zip
