#pragma once
// CRC-32 of the zip format (ISO 3309 / ITU-T V.42, reflected 0xEDB88320).
#include <cstddef>
#include <cstdint>

namespace orrisel::zip {

constexpr std::uint32_t Crc32Start = 0xFFFFFFFFu;

// One step of the table-driven CRC: the running value after one more byte.
std::uint32_t Crc32Step(std::uint32_t crc, std::uint8_t byte) noexcept;
// Feeds `count` bytes into a running value (started at Crc32Start): by
// folding where the processor can (Crc32Fold.h), else by the table.
std::uint32_t UpdateCrc32(std::uint32_t crc, const void* data, std::size_t count) noexcept;
// The table path alone (eight bytes a step), which every processor can run.
std::uint32_t UpdateCrc32ByTable(std::uint32_t crc, const void* data, std::size_t count) noexcept;
// The finished CRC-32 of a whole buffer (the running value inverted).
std::uint32_t Crc32(const void* data, std::size_t count) noexcept;

}  // namespace orrisel::zip
