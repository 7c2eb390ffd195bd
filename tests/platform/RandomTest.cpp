/*
 * Checks the shared random generator: the same seed gives the same sequence, Random(n) stays
 * within 0 to n-1, and bounds of 0 and 1 give 0. It also checks that thread ids differ between
 * threads and that tick differences still count forward when the counter wraps.
 */
#include "platform/os/Random.h"
#include "platform/os/Ticks.h"

#include <gtest/gtest.h>

#include <set>
#include <thread>
#include <vector>

namespace orrisel::os {
namespace {

TEST(Random, SeedRepeatsAndRangeHolds) {
    // Each draw reseeds first, so its result does not depend on earlier calls.
    auto draw = [](std::uint32_t seed) {
        SetRandomSeed(seed);
        std::vector<std::uint32_t> v;
        for (int i = 0; i < 200; ++i) v.push_back(Random(10));
        return v;
    };
    std::vector<std::uint32_t> a = draw(42), b = draw(42), c = draw(43);
    EXPECT_EQ(a, b);
    EXPECT_NE(a, c);
    std::set<std::uint32_t> seen(a.begin(), a.end());
    // Over 200 draws of Random(10), every value from 0 to 9 shows up and nothing else does.
    EXPECT_EQ(seen, (std::set<std::uint32_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
    EXPECT_EQ(Random(0), 0u);
    EXPECT_EQ(Random(1), 0u);
    Randomize();
    EXPECT_LT(Random(32767), 32767u);
}

TEST(Ticks, ThreadIdsDifferAndElapsedWraps) {
    std::uint32_t mine = GetCurrentThreadId(), other = 0;
    // join happens before the comparison, so other has already been written.
    std::thread([&] { other = GetCurrentThreadId(); }).join();
    EXPECT_NE(mine, 0u);
    EXPECT_NE(mine, other);
    // Elapsed time is the unsigned difference, so a wrap of the counter still counts forward.
    std::uint32_t now = GetTickCount();
    EXPECT_LT(TicksSince(now), 1000u * 60 * 60);
    // If the counter is below 5, now - 5 wraps, and the unsigned difference is still at least 5.
    EXPECT_GE(TicksSince(now - 5), 5u);
}

}  // namespace
}  // namespace orrisel::os
