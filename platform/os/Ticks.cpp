/*
 * Wraps the monotonic clock, nanosleep and the kernel thread id.
 */
#include "platform/os/Ticks.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

namespace orrisel::os {

std::uint32_t GetTickCount() noexcept {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    auto ms = static_cast<std::uint64_t>(ts.tv_sec) * 1000u + static_cast<std::uint64_t>(ts.tv_nsec) / 1000000u;
    // The cast keeps the low 32 bits, so the count wraps about every 49.7 days. TicksSince still
    // holds across one wrap: start 0xFFFFFFF0 and now 0x10 give 0x20.
    return static_cast<std::uint32_t>(ms);
}

std::uint32_t TicksSince(std::uint32_t start) noexcept { return GetTickCount() - start; }

void Sleep(std::uint32_t ms) noexcept {
    timespec left{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
    // nanosleep writes the remaining time into left, so after a signal only the rest is slept.
    while (nanosleep(&left, &left) == -1 && errno == EINTR) {
    }
}

std::uint32_t GetCurrentThreadId() noexcept { return static_cast<std::uint32_t>(syscall(SYS_gettid)); }

}  // namespace orrisel::os
