#include <gtest/gtest.h>

#include <cstdint>
#include <map>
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

// The lookup against an ordered map over keys that stress it: the empty
// key, keys that differ only by trailing zeros or by being a prefix of
// another, long keys, thousands of them so the entries grow many times.
// Every key is asked before and after it is added; a probe taken before
// other keys were added (the values' probe held while a row's group is
// added) still adds its key once, where Find then finds it.
TEST(GroupStoreTest, LookupFindsWhatAnOrderedMapFinds) {
    TGroupStore store(0, 1);
    TGroupLookup lookup;
    std::map<std::string, TGroupState*> expected;
    std::vector<std::string> keys{std::string(), std::string(1, '\0'), std::string(2, '\0'), "a", std::string("a\0", 2),
                                  "ab", std::string(300, 'k'), std::string(301, 'k')};
    for (int i = 0; i < 3000; ++i) keys.push_back("group " + std::to_string(i % 1500) + std::string(i / 1500, '\0'));
    keys.insert(keys.end(), {"a", std::string(), "group 7"});  // met again
    std::vector<TGroupState> states(keys.size());
    for (std::size_t i = 0; i < keys.size(); ++i) {
        SCOPED_TRACE(i);
        const TGroupLookup::TProbe before = lookup.Find(keys[i]);
        ASSERT_EQ(before.value == nullptr, expected.count(keys[i]) == 0);
        if (before.value != nullptr) continue;
        // Every third key's probe outlives the next key's add.
        if (i % 3 == 0 && i + 1 < keys.size() && keys[i + 1] != keys[i] && lookup.Find(keys[i + 1]).value == nullptr) {
            const TGroupLookup::TProbe next = lookup.Find(keys[i + 1]);
            lookup.Add(next, store.KeepKey(keys[i + 1])) = &states[i + 1];
            expected[keys[i + 1]] = &states[i + 1];
        }
        TGroupState*& value = lookup.Add(before, store.KeepKey(keys[i]));
        EXPECT_EQ(value, nullptr);
        value = &states[i];
        expected[keys[i]] = &states[i];
    }
    for (const auto& [key, state] : expected) {
        const TGroupLookup::TProbe found = lookup.Find(key);
        ASSERT_NE(found.value, nullptr) << key.size();
        EXPECT_EQ(*found.value, state) << key.size();
    }
    for (const std::string& absent : {std::string("group 1500"), std::string(3, '\0'), std::string("b")})
        EXPECT_EQ(lookup.Find(absent).value, nullptr);
}

}  // namespace
}  // namespace orrisel::engine
