/*
 * Keeps one process-wide seed behind a mutex, so seeding and every draw advance a single shared
 * sequence from any thread.
 */
#include "platform/os/Random.h"

#include "platform/os/Ticks.h"

#include <unistd.h>

#include <ctime>
#include <mutex>

namespace orrisel::os {
namespace {

std::mutex seedMutex;
// With no Randomize or SetRandomSeed call, the sequence starts from 0 and repeats on every run.
std::uint32_t seed = 0;

}  // namespace

void Randomize() noexcept {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    // Mixing in the pid and thread id makes seeds differ between processes or threads that seed in
    // the same nanosecond.
    SetRandomSeed(static_cast<std::uint32_t>(ts.tv_nsec) ^ static_cast<std::uint32_t>(ts.tv_sec) ^
                  (static_cast<std::uint32_t>(getpid()) << 16) ^ GetCurrentThreadId());
}

void SetRandomSeed(std::uint32_t value) noexcept {
    std::lock_guard lock(seedMutex);
    seed = value;
}

std::uint32_t Random(std::uint32_t range) noexcept {
    std::lock_guard lock(seedMutex);
    // A linear congruential step; the high bits of the product pick the number.
    seed = seed * 0x08088405u + 1u;
    // Scaling by range keeps the result below range.
    return static_cast<std::uint32_t>((static_cast<std::uint64_t>(seed) * range) >> 32);
}

}  // namespace orrisel::os
