#pragma once
// Compressor for method 8 (deflate, RFC 1951): hash chains over a 32 KiB
// window, greedy matching at levels 1-3 and lazy matching at 4-9.
//
// The zip driver keeps one TDeflater for a whole operation (its buffers are
// allocated once) and calls Deflate once per file:
//
//     TDeflateResult r = deflater.Deflate(input, output, PackLevel);
//     entry.CompressedSize = r.CompressedSize;
//     if (r.Stored) entry.CompressionMethod = 0;
//     entry.InternalAttributes = r.InternalAttributes;
//     entry.Flags |= r.Flags;
//
// `input` yields the file's bytes (the driver's CRC-32 and progress sit in
// it); `output` takes the entry's data (the driver's encryption and cancel
// test sit in it). Exceptions of either pass through unchanged.
#include "zip/CodecStreams.h"

#include "platform/os/Exception.h"

#include <cstdint>
#include <memory>
#include <string>

namespace orrisel::zip {

// An emitted match that does not repeat the bytes it points at: the
// compressor itself is at fault, so the operation must not produce the entry.
class EInvalidMatch : public ::orrisel::Exception {
public:
    explicit EInvalidMatch(std::string message) : Exception(std::move(message)) {}
};

struct TDeflateResult {
    // Bytes written to the output.
    std::uint64_t CompressedSize = 0;
    // Method 0: the output is the input unchanged, without any deflate
    // framing, because compressing did not make it smaller (or level 0).
    bool Stored = false;
    // 1 when the data looks like text, 0 for binary (as the entry stores it).
    std::uint16_t InternalAttributes = 0;
    // General purpose flag bits for the level: bit 2 at levels 1 and 2,
    // bit 1 at levels 8 and 9.
    std::uint16_t Flags = 0;
};

class TDeflater {
public:
    TDeflater();
    ~TDeflater();
    TDeflater(const TDeflater&) = delete;
    TDeflater& operator=(const TDeflater&) = delete;

    // Compresses everything `in` yields at `packLevel` 0-9 (0 copies the
    // input as method 0); another level raises orrisel::Exception.
    TDeflateResult Deflate(TCodecInput& in, TCodecOutput& out, int packLevel);

private:
    class TState;
    std::unique_ptr<TState> state_;
};

}  // namespace orrisel::zip
