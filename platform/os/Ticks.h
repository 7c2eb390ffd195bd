#pragma once
// Milliseconds, waits and the thread id.
#include <cstdint>

namespace orrisel::os {

// Monotonic milliseconds as a wrapping 32-bit count; elapsed time is the
// unsigned difference of two readings.
std::uint32_t GetTickCount() noexcept;
std::uint32_t TicksSince(std::uint32_t start) noexcept;

// Suspends the thread for at least `ms` milliseconds.
void Sleep(std::uint32_t ms) noexcept;

// A positive number naming the calling thread (the kernel's thread id).
std::uint32_t GetCurrentThreadId() noexcept;

}  // namespace orrisel::os
