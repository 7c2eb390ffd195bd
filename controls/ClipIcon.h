#pragma once
// Icons drawn in list rows are made at their real size from one image of a
// stored icon: the one whose colours best suit the screen.
#include <cstddef>
#include <cstdint>
#include <span>

namespace orrisel::controls {

// The colour count an icon entry must have to match a screen of that many
// bits per pixel, held in 16 bits as the entries hold it: 0 from 16 bits up.
std::uint16_t ScreenIconColors(int bitsPerPixel);

// The entry of an icon file's directory to draw on such a screen: the first
// whose colour count equals the screen's; else the first with no more
// colours than the screen, replaced by any later entry with more colours
// than that first one; else entry 0. A damaged directory raises "Invalid
// icon".
std::size_t ChooseIconEntry(std::span<const std::uint8_t> iconFile, int bitsPerPixel);

}  // namespace orrisel::controls
