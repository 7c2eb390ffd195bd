/*
 * XORs each byte with a key byte built from its position and wrapping at 8 bits, so applying it
 * twice restores the buffer and deciphering reuses enciphering.
 */
#include "engine/TableCipher.h"

namespace orrisel::engine {

void EncipherBuffer(void* buffer, std::uint16_t length, std::uint8_t a, std::uint8_t b) {
    auto* bytes = static_cast<std::uint8_t*>(buffer);
    for (std::uint16_t i = 0; i < length; ++i) {
        bytes[i] ^= static_cast<std::uint8_t>(a + i) ^ static_cast<std::uint8_t>(b - i);
    }
}

void DecipherBuffer(void* buffer, std::uint16_t length, std::uint8_t a, std::uint8_t b) {
    EncipherBuffer(buffer, length, a, b);
}

}  // namespace orrisel::engine
