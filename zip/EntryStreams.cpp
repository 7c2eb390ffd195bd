/*
 * Two adapters sit between the archive and a decoder. TEntryInput serves the entry's stored bytes
 * in pieces and never reads past the entry's remaining size. It calls its hook before each piece
 * and decrypts each piece in place when keys are present. TEntryOutput gathers decoded bytes in a
 * buffer of BufferSize and refuses any byte beyond the declared uncompressed size. Each flush
 * writes the buffer to the target, feeds those bytes into the CRC and reports the running total.
 * Crc covers only flushed bytes, so a final Flush is needed before reading it.
 */
#include "zip/EntryStreams.h"

#include "zip/Stream.h"
#include "zip/ZipErrors.h"

#include <algorithm>

namespace orrisel::zip {

TEntryInput::TEntryInput(TStream& archive, std::uint64_t size, std::optional<TZipKeys> keys,
                         std::function<void()> beforePiece)
    : archive_(archive), remaining_(size), keys_(std::move(keys)), beforePiece_(std::move(beforePiece)) {}

std::size_t TEntryInput::Read(std::uint8_t* buffer, std::size_t count) {
    std::size_t done = 0;
    while (done < count && remaining_ > 0) {
        if (beforePiece_) beforePiece_();
        // Each piece is capped by the caller's request, the entry's rest and PieceSize. For
        // example, count 40000 with remaining 20000 reads 16000 and then 4000.
        const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>({count - done, remaining_, PieceSize}));
        const std::size_t got = archive_.Read(buffer + done, want);
        // A short read means the archive ended inside the entry.
        if (got != want) throw EFatalUnzipError("Premature end of file reached");
        if (keys_) keys_->Decrypt(buffer + done, got);
        done += got;
        remaining_ -= got;
    }
    return done;
}

TEntryOutput::TEntryOutput(TStream& target, std::uint64_t uncompressedSize,
                           std::function<void(std::uint64_t)> flushed)
    : target_(target), limit_(uncompressedSize), flushed_(std::move(flushed)) {
    buffer_.reserve(BufferSize);
}

void TEntryOutput::Write(const std::uint8_t* data, std::size_t count) {
    while (count > 0) {
        // Written() already counts buffered bytes, so with a limit of 10 and 10 bytes taken, any
        // further byte throws.
        if (Written() + 1 > limit_) throw EBiggerThanUncompressed("File is larger than uncompressed size!");
        // The room is capped by the declared size as well, so the buffer never holds bytes past
        // the limit.
        const std::size_t room = std::min<std::uint64_t>(BufferSize - buffer_.size(), limit_ - Written());
        const std::size_t n = std::min(count, room);
        buffer_.insert(buffer_.end(), data, data + n);
        data += n;
        count -= n;
        if (buffer_.size() == BufferSize) Flush();
    }
}

void TEntryOutput::Flush() {
    if (buffer_.empty()) return;
    target_.WriteBuffer(buffer_.data(), buffer_.size());
    // The CRC advances only over bytes that actually reached the target, in order.
    crc_ = UpdateCrc32(crc_, buffer_.data(), buffer_.size());
    written_ += buffer_.size();
    buffer_.clear();
    if (flushed_) flushed_(written_);
}

}  // namespace orrisel::zip
