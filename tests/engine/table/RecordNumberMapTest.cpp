#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <random>

#include "engine/table/RecordNumberMap.h"

namespace orrisel::engine {
namespace {

// Stand-ins for cached records: the map only keeps and hands back pointers.
TRecord* RecordAt(std::uintptr_t n) { return reinterpret_cast<TRecord*>(n * 16); }

void ExpectSame(const TRecordNumberMap& map, const std::map<std::uint32_t, TRecord*>& model,
                std::uint32_t lowest, std::uint32_t highest) {
    ASSERT_EQ(map.Size(), model.size());
    for (std::uint32_t n = lowest; n <= highest; ++n) {
        const auto found = model.find(n);
        ASSERT_EQ(map.Find(n), found == model.end() ? nullptr : found->second) << "number " << n;
    }
}

// A cache's life: a window of consecutive numbers moving through the table
// (each scan step drops the oldest and adds the next), with removals in
// between, so probe runs wrap around the table's end and removals must
// move later entries back.
TEST(RecordNumberMapTest, AgreesWithAnOrderedMapThroughAScanningWindow) {
    TRecordNumberMap map;
    std::map<std::uint32_t, TRecord*> model;
    std::mt19937 random(7);
    constexpr std::uint32_t Window = 40, Steps = 3000;
    for (std::uint32_t n = 1; n <= Steps; ++n) {
        map.Set(n, RecordAt(n));
        model[n] = RecordAt(n);
        if (n > Window) {
            map.Erase(n - Window);
            model.erase(n - Window);
        }
        const std::uint32_t victim = 1 + random() % n;
        if (random() % 4 == 0) {
            map.Erase(victim);
            model.erase(victim);
        }
        ExpectSame(map, model, n > Window ? n - Window - 1 : 0, n + 1);
        if (n % 97 == 0) ExpectSame(map, model, 0, n + 1);
    }
    ExpectSame(map, model, 0, Steps + 1);
}

// Room made ahead of a read run, at any fill and to any size (smaller
// than the table, between powers of two, many times larger): every number
// stays where a lookup finds it, and the sets and removals after it agree.
TEST(RecordNumberMapTest, ReserveKeepsEveryNumberAtAnyFill) {
    struct TCase {
        std::uint32_t before;  // numbers set first, from 1
        std::size_t reserve;
    };
    for (const TCase c : {TCase{0, 0}, TCase{0, 1}, TCase{0, 9}, TCase{5, 3}, TCase{8, 9}, TCase{30, 33},
                          TCase{100, 1000}, TCase{7, 5000}}) {
        SCOPED_TRACE(::testing::Message() << "before " << c.before << " reserve " << c.reserve);
        TRecordNumberMap map;
        std::map<std::uint32_t, TRecord*> model;
        // Numbers far apart as well as neighbours, so the probe runs differ.
        const auto numberAt = [](std::uint32_t k) { return k % 3 == 0 ? k * 7919u : k; };
        for (std::uint32_t k = 1; k <= c.before; ++k) {
            map.Set(numberAt(k), RecordAt(k));
            model[numberAt(k)] = RecordAt(k);
        }
        map.Reserve(c.reserve);
        ASSERT_EQ(map.Size(), model.size());
        for (const auto& [number, record] : model) ASSERT_EQ(map.Find(number), record) << number;
        for (std::uint32_t k = c.before + 1; k <= c.before + 50; ++k) {
            map.Set(numberAt(k), RecordAt(k));
            model[numberAt(k)] = RecordAt(k);
            if (k % 4 == 0) {
                map.Erase(numberAt(k / 2));
                model.erase(numberAt(k / 2));
            }
        }
        ASSERT_EQ(map.Size(), model.size());
        for (std::uint32_t k = 0; k <= c.before + 51; ++k) {
            const auto found = model.find(numberAt(k));
            ASSERT_EQ(map.Find(numberAt(k)), found == model.end() ? nullptr : found->second) << numberAt(k);
        }
    }
}

TEST(RecordNumberMapTest, SetReplacesEraseOfAbsentAndZeroChangeNothing) {
    TRecordNumberMap map;
    EXPECT_EQ(map.Find(5), nullptr);  // empty table
    map.Erase(5);
    map.Set(5, RecordAt(1));
    map.Set(5, RecordAt(2));
    map.Set(0, RecordAt(3));  // 0 names no record
    map.Erase(6);
    map.Erase(0);
    EXPECT_EQ(map.Size(), 1u);
    EXPECT_EQ(map.Find(5), RecordAt(2));
    EXPECT_EQ(map.Find(0), nullptr);
    map.Clear();
    EXPECT_EQ(map.Size(), 0u);
    EXPECT_EQ(map.Find(5), nullptr);
    map.Set(5, RecordAt(4));
    EXPECT_EQ(map.Find(5), RecordAt(4));
}

}  // namespace
}  // namespace orrisel::engine
