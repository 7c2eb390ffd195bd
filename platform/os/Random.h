#pragma once
// The process's pseudo-random generator: one sequence, seeded on demand.
#include <cstdint>

namespace orrisel::os {

// Seeds the generator from the clock and the process id.
void Randomize() noexcept;
// Seeds with a fixed value (repeatable sequences in tests).
void SetRandomSeed(std::uint32_t seed) noexcept;
// A number in [0, range); 0 when range is 0.
std::uint32_t Random(std::uint32_t range) noexcept;

}  // namespace orrisel::os
