#pragma once
// The two ends a decompressor or compressor works between. The unzip and
// zip drivers own everything around the coded bytes (decryption, CRC-32,
// size checks, progress and cancel); a codec only pulls input and pushes
// output through these.
#include <cstddef>
#include <cstdint>

namespace orrisel::zip {

// The coded (or plain, for a compressor) bytes of one entry, already
// decrypted. Read returns fewer than `count` bytes only at the end of the
// entry's data, and 0 once it is exhausted; it never reads past the entry.
class TCodecInput {
public:
    virtual ~TCodecInput() = default;
    virtual std::size_t Read(std::uint8_t* buffer, std::size_t count) = 0;
};

// Receives the produced bytes in order. May throw (a size limit, a write
// failure, a cancel); a codec lets such exceptions pass.
class TCodecOutput {
public:
    virtual ~TCodecOutput() = default;
    virtual void Write(const std::uint8_t* data, std::size_t count) = 0;
};

}  // namespace orrisel::zip
