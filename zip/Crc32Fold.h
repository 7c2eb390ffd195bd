#pragma once
// CRC-32 by folding with carry-less multiplication: sixteen bytes per step in
// four independent lanes, then a Barrett reduction to 32 bits. Gives the
// same running values as the table path in Crc32.h for every input.
#include <cstddef>
#include <cstdint>

namespace orrisel::zip {

// True when this processor multiplies without carries (checked once).
bool Crc32FoldAvailable() noexcept;

// Feeds `count` bytes into a running value. Only call it when
// Crc32FoldAvailable(); inputs too short to fold and the last bytes that do
// not fill sixteen go through the table.
std::uint32_t UpdateCrc32ByFolding(std::uint32_t crc, const void* data, std::size_t count) noexcept;

}  // namespace orrisel::zip
