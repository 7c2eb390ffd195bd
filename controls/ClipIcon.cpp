/*
 * Picks which image of a stored icon file to draw by reading its directory. The directory is a
 * 6-byte header, then one 16-byte entry per image. The 16-bit word at offset 2 of each entry is
 * compared with the colour count the screen's depth implies.
 */
#include "controls/ClipIcon.h"

#include "platform/os/Exception.h"

namespace orrisel::controls {

namespace {

constexpr std::size_t kHeaderSize = 6;
constexpr std::size_t kEntrySize = 16;

std::uint16_t Word(std::span<const std::uint8_t> bytes, std::size_t at) {
    // Little-endian 16-bit read; the callers' size checks keep `at + 1` inside the span.
    return static_cast<std::uint16_t>(bytes[at] | (bytes[at + 1] << 8));
}

}  // namespace

std::uint16_t ScreenIconColors(int bitsPerPixel) {
    if (bitsPerPixel >= 16 || bitsPerPixel <= 0) return 0;
    return static_cast<std::uint16_t>(1u << bitsPerPixel);
}

std::size_t ChooseIconEntry(std::span<const std::uint8_t> iconFile, int bitsPerPixel) {
    // Reserved 0, type 1 (icon), then the entry count and the entries.
    if (iconFile.size() < kHeaderSize || Word(iconFile, 0) != 0 || Word(iconFile, 2) != 1)
        throw Exception("Invalid icon");
    const std::size_t count = Word(iconFile, 4);
    if (count == 0 || iconFile.size() < kHeaderSize + count * kEntrySize) throw Exception("Invalid icon");
    const std::uint16_t screen = ScreenIconColors(bitsPerPixel);
    const auto colors = [&](std::size_t i) { return Word(iconFile, kHeaderSize + i * kEntrySize + 2); };
    std::size_t chosen = 0;
    bool haveFirst = false;
    std::uint16_t firstColors = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint16_t c = colors(i);
        // Any later count above the first fitting one replaces it, even one over the screen's: at
        // 4 bits (16 colours), counts 2 and 256 choose entry 1.
        if (c == screen) return i;
        if (!haveFirst && c <= screen) {
            haveFirst = true;
            firstColors = c;
            chosen = i;
        } else if (haveFirst && c > firstColors) {
            chosen = i;
        }
    }
    return chosen;
}

}  // namespace orrisel::controls
