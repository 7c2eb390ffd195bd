#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/sql/GroupStore.h"

namespace orrisel::engine {
namespace {

// What one group is given: its row's bytes, and per column a count, a sum
// and an accumulator value, all telling the group and column apart.
std::uint8_t RowByte(std::size_t group, std::size_t at) { return static_cast<std::uint8_t>(group * 7 + at + 1); }
std::int32_t TakenOf(std::size_t group, std::size_t column) { return static_cast<std::int32_t>(group * 10 + column); }

// Groups spread over many blocks keep what each was given while later
// groups come in: no two groups share a byte of row or a column's state,
// and a new group starts from zero bytes and fresh accumulators.
TEST(GroupStoreTest, GroupsKeepTheirRowsAndColumnsAcrossBlocks) {
    for (const std::size_t columns : {std::size_t{0}, std::size_t{1}, std::size_t{3}}) {
        SCOPED_TRACE(columns);
        constexpr std::size_t rowSize = 13, groups = 300;
        TGroupStore store(columns, rowSize);
        std::vector<TGroupState*> states;
        for (std::size_t g = 0; g < groups; ++g) {
            TGroupState& group = store.Add();
            EXPECT_EQ(group.number, g);
            EXPECT_FALSE(group.accumulated);
            std::uint8_t* row = store.Row(group);
            for (std::size_t at = 0; at < rowSize; ++at) {
                ASSERT_EQ(row[at], 0) << "group " << g << " byte " << at;
                row[at] = RowByte(g, at);
            }
            for (std::size_t c = 0; c < columns; ++c) {
                ExpressionNode& accumulator = store.Accumulator(group, c);
                ASSERT_FALSE(accumulator.isNull);
                ASSERT_EQ(accumulator.AsInt32(), 0);
                accumulator.SetInt32(-TakenOf(g, c));
                ASSERT_EQ(store.Taken(group, c), 0);
                store.Taken(group, c) = TakenOf(g, c);
                store.AvgSum(group, c) = 0.5 * TakenOf(g, c);
            }
            states.push_back(&group);
        }
        ASSERT_EQ(store.Groups().size(), groups);
        for (std::size_t g = 0; g < groups; ++g) {
            EXPECT_EQ(&store.Groups()[g], states[g]);
            const std::uint8_t* row = store.Row(*states[g]);
            for (std::size_t at = 0; at < rowSize; ++at) ASSERT_EQ(row[at], RowByte(g, at)) << g;
            for (std::size_t c = 0; c < columns; ++c) {
                ASSERT_EQ(store.Accumulator(*states[g], c).AsInt32(), -TakenOf(g, c)) << g;
                ASSERT_EQ(store.Taken(*states[g], c), TakenOf(g, c)) << g;
                ASSERT_EQ(store.AvgSum(*states[g], c), 0.5 * TakenOf(g, c)) << g;
            }
        }
    }
}

// Kept keys read back as given while many more are kept: short ones packed
// together, empty ones (the first before any block), one longer than a
// block, keys with zero bytes.
TEST(GroupStoreTest, KeptKeysStayAsGiven) {
    TGroupStore store(1, 4);
    std::vector<std::string> given;
    for (int i = 0; i < 600; ++i) {
        std::string key = "key " + std::to_string(i) + std::string(static_cast<std::size_t>(i % 40), '\0') + "end";
        if (i == 0 || i == 17) key.clear();
        if (i == 300) key.assign(10000, 'x');
        given.push_back(key);
    }
    std::vector<std::string_view> kept;
    for (const std::string& key : given) {
        std::string buffer = key;  // gone before the views are read
        kept.push_back(store.KeepKey(buffer));
    }
    for (std::size_t i = 0; i < given.size(); ++i) EXPECT_EQ(kept[i], given[i]) << i;
}

}  // namespace
}  // namespace orrisel::engine
