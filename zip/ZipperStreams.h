#pragma once
// The zip driver's ends of one file's compression: the file's bytes as read
// (counted, run through the CRC-32, reported as progress), and the entry's
// data as written into the archive's parts (encrypted when a password is set,
// each write followed by the driver's cancel check).
#include "zip/CodecStreams.h"
#include "zip/Crc32.h"
#include "zip/ZipCrypt.h"

#include <cstdint>
#include <functional>
#include <optional>

namespace orrisel::zip {

class TStream;
class TPartWriter;

class TFileEntryInput : public TCodecInput {
public:
    // The most bytes one entry may hold without Zip64.
    static constexpr std::uint64_t MaxEntrySize = 0xFFFFFFFE;

    // `afterRead` gets the bytes read so far after every read.
    TFileEntryInput(TStream& file, std::function<void(std::uint64_t)> afterRead);

    // EUnsupportedZip when the file grows past MaxEntrySize while read.
    std::size_t Read(std::uint8_t* buffer, std::size_t count) override;

    std::uint64_t BytesRead() const noexcept { return read_; }
    std::uint32_t Crc() const noexcept { return ~crc_; }

private:
    TStream& file_;
    std::function<void(std::uint64_t)> afterRead_;
    std::uint64_t read_ = 0;
    std::uint32_t crc_ = Crc32Start;
};

class TArchiveEntryOutput : public TCodecOutput {
public:
    TArchiveEntryOutput(TPartWriter& archive, std::optional<TZipKeys> keys, std::function<void()> afterWrite);

    void Write(const std::uint8_t* data, std::size_t count) override;
    std::uint64_t Written() const noexcept { return written_; }

private:
    TPartWriter& archive_;
    std::optional<TZipKeys> keys_;
    std::function<void()> afterWrite_;
    std::uint64_t written_ = 0;
};

// The CRC-32 of a whole stream read from its position to its end in
// 4096-byte pieces (the first pass an encrypted entry's header needs).
std::uint32_t StreamCrc32(TStream& stream);

}  // namespace orrisel::zip
