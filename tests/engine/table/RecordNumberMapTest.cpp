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
