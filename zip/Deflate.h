#pragma once
// Compressor for method 8 (deflate, RFC 1951): hash chains over a 32 KiB
// window, greedy matching at levels 1-3 and lazy matching at 4-9.
//
// The zip driver keeps one TDeflater for a whole operation (its buffers are
// allocated once) and calls Deflate once per file:
//
//     TDeflateResult r = deflater.Deflate(input, output, PackLevel);
//     entry.compressedSize = r.CompressedSize;   // (+12 when encrypted)
//     entry.method = r.Stored ? 0 : 8;
//     entry.internalAttributes = r.InternalAttributes;
//     entry.flags |= r.Flags;
//
// `input` yields the file's bytes (the driver's CRC-32 and progress sit in
// it); `output` takes the entry's data (the driver's encryption and cancel
// test sit in it). Exceptions of either pass through unchanged. Every match
// is checked against the window before it is emitted; a mismatch (a fault of
// the compressor, never of the data) raises EInvalidMatch, so no entry is
// written from it.
#include "zip/CodecStreams.h"

#include "zip/ZipErrors.h"

#include <cstdint>
#include <memory>

namespace orrisel::zip {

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
