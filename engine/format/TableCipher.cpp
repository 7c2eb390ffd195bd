/*
 * XORs bytes in place with a key stream drawn from two seed bytes. Applying it twice restores the
 * bytes, so deciphering is the same call. EncipherRegion covers lengths beyond a 16-bit count.
 */
#include "engine/format/TableCipher.h"

#include <algorithm>

namespace orrisel::engine {

void EncipherBuffer(void* buffer, std::uint16_t length, std::uint8_t a, std::uint8_t b) {
    auto* bytes = static_cast<std::uint8_t*>(buffer);
    for (std::uint16_t i = 0; i < length; ++i) {
        // With a 90, b 60: byte 0 takes 90^60 and byte 1 takes 91^59, all in 8 bits, so the key
        // repeats every 256 bytes.
        bytes[i] ^= static_cast<std::uint8_t>(a + i) ^ static_cast<std::uint8_t>(b - i);
    }
}

void DecipherBuffer(void* buffer, std::uint16_t length, std::uint8_t a, std::uint8_t b) {
    EncipherBuffer(buffer, length, a, b);
}

void EncipherRegion(void* buffer, std::size_t length, std::uint8_t a, std::uint8_t b) {
    // The key repeats every 256 bytes, so pieces of whole periods continue
    // the stream exactly.
    constexpr std::size_t piece = 255 * 256;
    auto* bytes = static_cast<std::uint8_t*>(buffer);
    for (std::size_t done = 0; done < length; done += piece) {
        // Each 65280-byte piece fits a 16-bit count and is a whole number of periods, so
        // restarting at i 0 continues the stream; the last piece may be shorter.
        const std::size_t count = std::min(piece, length - done);
        EncipherBuffer(bytes + done, static_cast<std::uint16_t>(count), a, b);
    }
}

}  // namespace orrisel::engine
