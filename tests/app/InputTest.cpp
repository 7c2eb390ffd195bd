// The entry window's rules without a display: which items it offers and
// selects, what it writes back, the amount check against the detail lines,
// the "*" count, the remark's byte size, and which button Enter presses.
#include <gtest/gtest.h>

#include "app/Input.h"
#include "platform/ui/Answering.h"

namespace orrisel::app {
namespace {

const std::string Income = "\xBC\xF6\xC0\xD4";   // 수입
const std::string Outcome = "\xC1\xF6\xC3\xE2";  // 지출
const std::string Ga = "\xB0\xA1";              // 가 (two bytes)

Currency Won(std::int64_t won) { return Currency::FromUnits(won); }

// The window's logic over detail lines the test sets.
class InputLogicTest : public ::testing::Test {
protected:
    TInputLogic& Logic(TInputMode mode = TInputMode::Add, int bigoSize = 200) {
        TInputContext context;
        context.Mode = mode;
        context.BigoSize = bigoSize;
        context.Details.Sum = [this] {
            Currency sum;
            for (Currency line : lines_) sum += line;
            return sum;
        };
        context.Details.Count = [this] { return static_cast<int>(lines_.size()); };
        logic_ = std::make_unique<TInputLogic>(context);
        return *logic_;
    }
    TEntryValues Values(const std::string& kind, const std::string& item = {}) {
        TEntryValues values;
        values.Kind = kind;
        values.Item = item;
        values.Account = 1;
        return values;
    }
    const std::vector<ui::testing::AskedMessage>& Asked() { return services_.Messages().asked; }

    std::vector<Currency> lines_;
    std::unique_ptr<TInputLogic> logic_;
    ui::testing::AnsweringServices services_;
};

TEST_F(InputLogicTest, OffersTheListAndKeepsAnEntrysUnlistedItem) {
    struct Case {
        std::string item;
        std::vector<std::string> offered;
        std::string selected;
    };
    for (const Case& c : std::vector<Case>{
             {"", {"a", "b"}, "a"},             // a new entry: the first item
             {"b", {"a", "b"}, "b"},            // a listed item
             {"old", {"old", "a", "b"}, "old"}  // no longer listed: still offered and selected
         }) {
        SCOPED_TRACE(c.item);
        TInputLogic& logic = Logic(TInputMode::Edit);
        logic.Load(Values(Income, c.item), {"a", "b"});
        EXPECT_EQ(logic.Items(), c.offered);
        EXPECT_EQ(logic.Item(), c.selected);
        TEntryValues back = Values(Income, c.item);
        logic.Store(back);
        EXPECT_EQ(back.Item, c.selected);
    }
    TInputLogic& empty = Logic();
    empty.Load(Values(Income), {});
    EXPECT_EQ(empty.ItemIndex(), -1);
    EXPECT_EQ(empty.Item(), "");
}

TEST_F(InputLogicTest, TheAmountIsTheKindsAndGoesBackThere) {
    TEntryValues values = Values(Outcome, "x");
    values.Income = Won(5);
    values.Outcome = Won(45000);
    values.Account = 0;  // below the minimum
    TInputLogic& logic = Logic(TInputMode::Edit);
    logic.Load(values, {"x"});
    EXPECT_EQ(logic.Amount(), Won(45000));
    EXPECT_EQ(logic.Count(), 1);
    logic.SetAmount(Won(50000));
    logic.SetCount(100000);
    logic.Store(values);
    EXPECT_EQ(values.Outcome, Won(50000));
    EXPECT_EQ(values.Income, Won(5));
    EXPECT_EQ(values.Account, TInputLogic::MaxCount);
}

TEST_F(InputLogicTest, EnterAddsWhileAddingAndConfirmsWhileEditing) {
    EXPECT_EQ(Logic(TInputMode::Add).DefaultResult(), mrOk);
    EXPECT_EQ(Logic(TInputMode::Edit).DefaultResult(), mrYes);
}

TEST_F(InputLogicTest, TheAmountCheckFollowsTheDetailLines) {
    struct Case {
        std::vector<std::int64_t> lines;
        std::int64_t typed, after;
    };
    for (const Case& c : std::vector<Case>{
             {{10000, 20000}, 25000, 30000},  // differs: corrected with a warning
             {{10000, 20000}, 30000, 30000},  // agrees
             {{}, 25000, 25000},              // no lines: any amount stays
             {{10000, -10000}, 700, 700},     // lines summing to 0 count as none
         }) {
        SCOPED_TRACE(c.typed);
        lines_.clear();
        for (std::int64_t line : c.lines) lines_.push_back(Won(line));
        services_.Messages().asked.clear();
        TInputLogic& logic = Logic();
        logic.Load(Values(Income), {"a"});
        logic.SetAmount(Won(c.typed));
        EXPECT_EQ(logic.CheckAmount(), c.typed != c.after);
        EXPECT_EQ(logic.Amount(), Won(c.after));
        EXPECT_EQ(Asked().size(), c.typed != c.after ? 1u : 0u);
    }
    // "확인" and "추가" check before closing; cancel does not.
    lines_ = {Won(10000)};
    for (int result : {mrYes, mrOk, mrNo}) {
        TInputLogic& logic = Logic();
        logic.Load(Values(Income), {"a"});
        logic.Close(result);
        EXPECT_EQ(logic.Amount(), result == mrNo ? Won(0) : Won(10000));
    }
}

TEST_F(InputLogicTest, StarTakesTheLineCountAtLeastOne) {
    TInputLogic& logic = Logic();
    logic.Load(Values(Income), {"a"});
    lines_ = {Won(1), Won(2), Won(3)};
    logic.CountButtonClick();
    EXPECT_EQ(logic.Count(), 3);
    EXPECT_TRUE(Asked().empty());
    lines_.clear();
    logic.CountButtonClick();
    EXPECT_EQ(logic.Count(), 1);
    EXPECT_EQ(Asked().size(), 1u);
}

TEST_F(InputLogicTest, TheRemarkIsCutAtACharacterBoundary) {
    struct Case {
        std::string typed, kept;
        bool whole;
    };
    for (const Case& c : std::vector<Case>{
             {"abcde", "abcde", true},
             {"abcdef", "abcde", false},
             {"abc" + Ga, "abc" + Ga, true},
             {"abcd" + Ga, "abcd", false},  // the double-byte character is not split
             {Ga + Ga + Ga, Ga + Ga, false},
         }) {
        SCOPED_TRACE(c.typed);
        TInputLogic& logic = Logic(TInputMode::Add, 5);
        logic.Load(Values(Income), {"a"});
        EXPECT_EQ(logic.BigoChange(c.typed), c.whole);
        EXPECT_EQ(logic.Bigo(), c.kept);
    }
    // Text CP949 cannot hold is refused with a word and the remark kept.
    TInputLogic& logic = Logic();
    logic.Load(Values(Income), {"a"});
    logic.BigoChange(std::string("ok"));
    EXPECT_FALSE(logic.BigoChange(std::nullopt));
    EXPECT_EQ(logic.Bigo(), "ok");
    EXPECT_EQ(Asked().size(), 1u);
}

}  // namespace
}  // namespace orrisel::app
