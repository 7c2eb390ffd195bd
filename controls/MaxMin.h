#pragma once
// The larger and smaller of two signed 32-bit integers.
#include <cstdint>

namespace orrisel::controls {

constexpr std::int32_t MaxInteger(std::int32_t a, std::int32_t b) { return a > b ? a : b; }
constexpr std::int32_t MinInteger(std::int32_t a, std::int32_t b) { return a < b ? a : b; }

}  // namespace orrisel::controls
