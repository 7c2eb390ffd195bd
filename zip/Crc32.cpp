/*
 * Computes the zip CRC-32 with eight lookup tables built at compile time. UpdateCrc32 runs the
 * folding path when the processor supports it and the table path otherwise, on a running value
 * that can be chained across calls. Crc32 starts that value at all ones and inverts the result.
 */
#include "zip/Crc32.h"

#include "zip/Crc32Fold.h"

#include <array>
#include <cstring>

namespace orrisel::zip {

namespace {

using Table = std::array<std::array<std::uint32_t, 256>, 8>;

// Table 0 is the classic byte table; tables 1-7 let eight bytes be folded at once.
constexpr Table MakeTables() {
    Table t{};
    for (std::uint32_t n = 0; n < 256; ++n) {
        std::uint32_t c = n;
        for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        t[0][n] = c;
    }
    for (std::size_t k = 1; k < 8; ++k) {
        // Table k gives table 0's entry followed by k zero bytes, so each byte of an eight-byte
        // group needs only one lookup.
        for (std::size_t n = 0; n < 256; ++n) t[k][n] = (t[k - 1][n] >> 8) ^ t[0][t[k - 1][n] & 0xFF];
    }
    return t;
}

constexpr Table Tables = MakeTables();

}  // namespace

std::uint32_t Crc32Step(std::uint32_t crc, std::uint8_t byte) noexcept {
    return Tables[0][(crc ^ byte) & 0xFF] ^ (crc >> 8);
}

std::uint32_t UpdateCrc32ByTable(std::uint32_t crc, const void* data, std::size_t count) noexcept {
    const auto* p = static_cast<const std::uint8_t*>(data);
    while (count >= 8) {
        // Only the first four bytes meet the running value. Each of the eight bytes is looked up
        // in the table for the number of bytes still following it, e.g. p[0] in table 7 and p[7]
        // in table 0.
        const std::uint32_t lo = crc ^ (p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24));
        const std::uint32_t hi = p[4] | (p[5] << 8) | (p[6] << 16) | (static_cast<std::uint32_t>(p[7]) << 24);
        crc = Tables[7][lo & 0xFF] ^ Tables[6][(lo >> 8) & 0xFF] ^ Tables[5][(lo >> 16) & 0xFF] ^
              Tables[4][lo >> 24] ^ Tables[3][hi & 0xFF] ^ Tables[2][(hi >> 8) & 0xFF] ^
              Tables[1][(hi >> 16) & 0xFF] ^ Tables[0][hi >> 24];
        p += 8;
        count -= 8;
    }
    while (count-- > 0) crc = Crc32Step(crc, *p++);
    return crc;
}

std::uint32_t UpdateCrc32(std::uint32_t crc, const void* data, std::size_t count) noexcept {
    return Crc32FoldAvailable() ? UpdateCrc32ByFolding(crc, data, count) : UpdateCrc32ByTable(crc, data, count);
}

std::uint32_t Crc32(const void* data, std::size_t count) noexcept {
    return ~UpdateCrc32(Crc32Start, data, count);
}

}  // namespace orrisel::zip
