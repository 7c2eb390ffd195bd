/*
 * Sends an entry's data to the decoder for its method. Stored data is copied through a 16000-byte
 * piece, methods 2-5 give Unreduce a factor of 1-4 (method 4 gives 3), implode gets its coded
 * length, and deflate gets only the two streams. Method 7 and anything above 8 give false.
 */
#include "zip/Decompress.h"

#include "zip/Explode.h"
#include "zip/Inflate.h"
#include "zip/Unreduce.h"
#include "zip/Unshrink.h"

#include <cstdint>
#include <vector>

namespace orrisel::zip {

namespace {

bool CopyStored(TCodecInput& in, TCodecOutput& out) {
    std::vector<std::uint8_t> piece(16000);
    while (const std::size_t n = in.Read(piece.data(), piece.size())) out.Write(piece.data(), n);
    return true;
}

constexpr std::uint16_t Stored = 0, Shrunk = 1, ReducedFirst = 2, ReducedLast = 5, Imploded = 6, Deflated = 8;

}  // namespace

bool IsSupportedMethod(std::uint16_t method) noexcept {
    return method <= Imploded || method == Deflated;
}

bool Decompress(const TZipHeaderInfo& entry, TCodecInput& in, TCodecOutput& out) {
    const std::uint16_t method = entry.method;
    if (method == Stored) return CopyStored(in, out);
    if (method == Shrunk) return Unshrink(in, out);
    if (method >= ReducedFirst && method <= ReducedLast)
        return Unreduce(in, out, method - ReducedFirst + 1, entry.uncompressedSize);
    if (method == Imploded) {
        // The input is already decrypted, so the encryption header that compressedSize counts is
        // taken off.
        const std::uint64_t coded = entry.compressedSize - (entry.IsEncrypted() ? EncryptionHeaderSize : 0);
        return Explode(in, out, entry.flags, coded, entry.uncompressedSize);
    }
    if (method == Deflated) return Inflate(in, out);
    return false;
}

}  // namespace orrisel::zip
