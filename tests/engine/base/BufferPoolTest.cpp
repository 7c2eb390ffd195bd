/*
 * These tests check TBufferPool. Give moves a buffer's storage into the pool and leaves the caller
 * an empty vector. Take hands back kept buffers, largest capacity first, or a new empty one once
 * none are left. A pool limited in bytes and count frees any buffer that would go past either
 * limit. The session helpers lend through the current engine session's pool and free buffers when
 * no session is set.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/base/BufferPool.h"
#include "engine/base/DbSession.h"

namespace orrisel::engine {
namespace {

using TBuffer = TBufferPool::TBuffer;

// Returns an empty buffer with room reserved. Asking for zero bytes gives a vector with no
// capacity, which the pool does not keep.
TBuffer WithCapacity(std::size_t bytes) {
    TBuffer buffer;
    buffer.reserve(bytes);
    return buffer;
}

// A taker that sizes within the old size finds the last user's bytes, not
// cleared ones; past it, the new bytes are zero as a fresh vector's.
TEST(BufferPoolTest, AGivenBufferComesBackAsGivenAndGrowsZeroFilled) {
    TBufferPool pool;
    // 128 KiB is reserved so that growing to 96 KiB later stays in the same block.
    TBuffer buffer(64 * 1024, 0xAB);
    buffer.reserve(128 * 1024);
    const std::uint8_t* storage = buffer.data();
    pool.Give(buffer);
    EXPECT_EQ(buffer.capacity(), 0u);  // the caller keeps nothing of it
    TBuffer again = pool.Take();
    EXPECT_EQ(again.data(), storage);  // the same memory, not a new block
    ASSERT_EQ(again.size(), 64u * 1024);
    again.resize(32 * 1024);
    EXPECT_TRUE(std::all_of(again.begin(), again.end(), [](std::uint8_t b) { return b == 0xAB; }));
    again.resize(96 * 1024);
    EXPECT_EQ(again.data(), storage);
    EXPECT_TRUE(std::all_of(again.begin() + 32 * 1024, again.end(), [](std::uint8_t b) { return b == 0; }));
    EXPECT_EQ(pool.KeptCount(), 0u);
}

TEST(BufferPoolTest, TakesTheLargestFirstThenNewOnes) {
    TBufferPool pool;
    // The buffers go in unsorted, so the largest-first order must come from the pool. The
    // zero-capacity one is dropped.
    for (std::size_t bytes : {1024u, 8192u, 0u, 4096u}) {
        TBuffer buffer = WithCapacity(bytes);
        pool.Give(buffer);
    }
    EXPECT_EQ(pool.KeptCount(), 3u);  // one without capacity is not kept
    std::vector<std::size_t> taken;
    // The fourth Take finds the pool empty and gets a new buffer with no capacity.
    for (int i = 0; i < 4; ++i) taken.push_back(pool.Take().capacity());
    EXPECT_EQ(taken, (std::vector<std::size_t>{8192, 4096, 1024, 0}));
    EXPECT_EQ(pool.KeptBytes(), 0u);
}

TEST(BufferPoolTest, KeepsWithinItsBoundAndCount) {
    struct Case {
        const char* name;
        std::size_t bound;
        std::vector<std::size_t> given;
        std::size_t keptBytes, keptCount;
    };
    // With a bound of 10000, 4096 + 4096 = 8192 fits and a third 4096 would make 12288, so it is
    // freed. A lone 16384 is over the bound and freed, while the 2048 after it is kept.
    const std::vector<Case> cases = {
        {"all fit", 16384, {4096, 4096, 8192}, 16384, 3},
        {"one past the bound is freed", 10000, {4096, 4096, 4096}, 8192, 2},
        {"a larger one than the bound is freed", 10000, {16384, 2048}, 2048, 1},
        {"no more than the count", std::size_t{1} << 30, std::vector<std::size_t>(TBufferPool::MaxBuffers + 3, 64),
         64 * TBufferPool::MaxBuffers, TBufferPool::MaxBuffers},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TBufferPool pool(c.bound);
        for (std::size_t bytes : c.given) {
            TBuffer buffer = WithCapacity(bytes);
            ASSERT_EQ(buffer.capacity(), bytes);
            pool.Give(buffer);
            EXPECT_EQ(buffer.capacity(), 0u);
        }
        EXPECT_EQ(pool.KeptBytes(), c.keptBytes);
        EXPECT_EQ(pool.KeptCount(), c.keptCount);
        pool.Clear();
        EXPECT_EQ(pool.KeptBytes(), 0u);
        EXPECT_EQ(pool.Take().capacity(), 0u);
    }
}

TEST(BufferPoolTest, TheCurrentSessionLendsBuffersAndNoSessionFreesThem) {
    StartEngine();
    TFileSession& session = GetEngineSession();
    // Earlier tests may have left buffers in the session pool, so it is emptied before the byte
    // count is checked.
    session.Buffers().Clear();
    TBuffer buffer = WithCapacity(4096);
    GiveSessionBuffer(buffer);
    EXPECT_EQ(session.Buffers().KeptBytes(), 4096u);
    EXPECT_EQ(TakeSessionBuffer().capacity(), 4096u);

    SetEngineSession(nullptr);
    buffer = WithCapacity(4096);
    GiveSessionBuffer(buffer);  // freed: nobody to keep it
    EXPECT_EQ(buffer.capacity(), 0u);
    EXPECT_EQ(TakeSessionBuffer().capacity(), 0u);
    // The session is restored for later tests. Its pool is empty again because the Take above
    // removed the one buffer.
    SetEngineSession(&session);
    EXPECT_EQ(session.Buffers().KeptBytes(), 0u);
}

}  // namespace
}  // namespace orrisel::engine
