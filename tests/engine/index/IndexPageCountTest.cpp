/*
 * Checks that an index page's key counts stay consistent through each kind of change.
 * KeysBeforeByHand sums subtree counts afresh. ExpectCountsAgree compares KeysBefore and
 * TotalKeyCount with that sum on an inner page, and with entry positions on a leaf. The test fills
 * a page and a donor page, then applies a list of changes in turn and checks the counts after
 * each.
 */
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <vector>

#include "engine/format/IndexFormat.h"
#include "engine/index/IndexPage.h"

namespace orrisel::engine {
namespace {

// The subtree counts of an inner page summed afresh.
std::uint32_t KeysBeforeByHand(const TPage& page, int n) {
    std::uint32_t sum = 0;
    // Sums entries 1 to n-1, clamped at EntryCount: n=4 adds entries 1..3, and any n past the end
    // adds them all.
    for (int i = 1; i < n && i <= page.EntryCount(); ++i) sum += page.SubtreeCount(i);
    return sum;
}

void ExpectCountsAgree(const TPage& page, const char* after) {
    // n runs two past the last entry so positions beyond the end are checked too; on a leaf each
    // entry is one key, so KeysBefore(n) is n-1, floored at 0 for n=0.
    for (int n = 0; n <= page.EntryCount() + 2; ++n) {
        EXPECT_EQ(page.KeysBefore(n), page.HasChildren() ? KeysBeforeByHand(page, n)
                                                         : static_cast<std::uint32_t>(std::max(0, n - 1)))
            << after << ", entry " << n;
    }
    EXPECT_EQ(page.TotalKeyCount(), page.HasChildren() ? KeysBeforeByHand(page, page.EntryCount() + 1)
                                                       : static_cast<std::uint32_t>(page.EntryCount()))
        << after;
}

// An inner page keeps its key total between changes: every change that
// moves a count must show in the total and in the keys before each entry,
// counted from either end.
TEST(IndexPageCountTest, KeyTotalFollowsEveryChange) {
    TPageFormat format;
    format.keySize = 4;
    TPage page;
    page.SetUp(format);
    TPage other;
    other.SetUp(format);
    const auto key = [](std::uint8_t b) { return std::array<std::uint8_t, 4>{0, 0, 0, b}; };
    for (std::uint8_t b = 1; b <= 9; ++b) {
        page.SetCurrentPosition(b - 1);
        // Subtree counts 10, 20, …, 90 give a starting total of 450; the donor's entries count 3
        // each.
        page.InsertEntry(key(b).data(), b, b * 10u);
        other.SetCurrentPosition(b - 1);
        other.InsertEntry(key(b + 20).data(), b + 20u, 3);
    }
    struct Step {
        const char* what;
        std::function<void()> change;
    };
    // The steps run in order, each on the page the one before left, so later steps rely on the
    // entry counts earlier ones produce.
    const Step steps[] = {
        {"filled", [] {}},
        {"a count raised", [&] { page.SetSubtreeCount(7, 500); }},
        {"a count lowered", [&] { page.SetSubtreeCount(2, 1); }},
        {"an entry inserted",
         [&] {
             page.SetCurrentPosition(4);
             page.InsertEntry(key(40).data(), 40, 77);
         }},
        {"an entry deleted",
         [&] {
             page.SetCurrentPosition(1);
             page.DeleteEntry();
         }},
        {"entries appended", [&] { page.AppendEntries(other, 2, 3); }},
        {"entries prepended", [&] { page.PrependEntries(other, 1, 2); }},
        {"entries removed", [&] { page.RemoveEntries(3, 4); }},
        {"made a leaf", [&] { page.SetKind(idx::KindLeaf); }},
        {"made inner again", [&] { page.SetKind(idx::KindInner); }},
        {"set up empty", [&] { page.SetUp(format); }},
    };
    for (const Step& step : steps) {
        step.change();
        ExpectCountsAgree(page, step.what);
    }
}

}  // namespace
}  // namespace orrisel::engine
