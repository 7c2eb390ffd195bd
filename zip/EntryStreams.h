#pragma once
// The driver's ends of one entry's decoding: the entry's bytes taken from the
// archive (bounded by the compressed size, decrypted), and the produced bytes
// checked against the declared size, run through the CRC-32 and written.
#include "zip/CodecStreams.h"
#include "zip/Crc32.h"
#include "zip/ZipCrypt.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace orrisel::zip {

class TStream;

class TEntryInput : public TCodecInput {
public:
    static constexpr std::size_t PieceSize = 16000;

    // `beforePiece` runs before every read from the archive (message pumping
    // and the cancel check); `keys` decrypt when given.
    TEntryInput(TStream& archive, std::uint64_t size, std::optional<TZipKeys> keys,
                std::function<void()> beforePiece);

    // Reads never pass the entry's end; the archive ending first is
    // EFatalUnzipError "Premature end of file reached".
    std::size_t Read(std::uint8_t* buffer, std::size_t count) override;

private:
    TStream& archive_;
    std::uint64_t remaining_;
    std::optional<TZipKeys> keys_;
    std::function<void()> beforePiece_;
};

class TEntryOutput : public TCodecOutput {
public:
    static constexpr std::size_t BufferSize = 16000;

    // `flushed` gets the bytes written so far after every flush (progress).
    TEntryOutput(TStream& target, std::uint64_t uncompressedSize, std::function<void(std::uint64_t)> flushed);

    // EBiggerThanUncompressed "File is larger than uncompressed size!" as soon
    // as the data would pass the declared size.
    void Write(const std::uint8_t* data, std::size_t count) override;
    void Flush();

    std::uint64_t Written() const noexcept { return written_ + buffer_.size(); }
    std::uint32_t Crc() const noexcept { return ~crc_; }

private:
    TStream& target_;
    std::uint64_t limit_;
    std::function<void(std::uint64_t)> flushed_;
    std::vector<std::uint8_t> buffer_;
    std::uint64_t written_ = 0;
    std::uint32_t crc_ = Crc32Start;
};

}  // namespace orrisel::zip
