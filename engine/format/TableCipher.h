#pragma once
// The XOR stream that enciphers the stored bytes of a table with a password.
// Each call starts the stream afresh from its seed pair, so a region written
// in pieces must be read back in the same pieces.
#include <cstddef>
#include <cstdint>

namespace orrisel::engine {

// Seeds of headers, descriptors, records, index pages and BLOB blocks.
inline constexpr std::uint8_t kDataSeedA = 90;
inline constexpr std::uint8_t kDataSeedB = 60;
// Seeds of the table password (and description) in the data-file header.
inline constexpr std::uint8_t kPasswordSeedA = 23;
inline constexpr std::uint8_t kPasswordSeedB = 171;

// byte[i] ^= (a + i) mod 256 ^ (b - i) mod 256, in place; its own inverse.
void EncipherBuffer(void* buffer, std::uint16_t length, std::uint8_t a, std::uint8_t b);
void DecipherBuffer(void* buffer, std::uint16_t length, std::uint8_t a, std::uint8_t b);
// One stream over a region of any length (the descriptor block of a table
// with many fields is longer than one call's count).
void EncipherRegion(void* buffer, std::size_t length, std::uint8_t a, std::uint8_t b);

}  // namespace orrisel::engine
