/*
 * Checks AnalyseConditionForIndex, which rates a bound condition against the indexes a table
 * offers, returns a level of 0, 1 or 2, stores it in the node and may reorder AND operands. Bound
 * parses and type checks each text against fields A and B (Int32) and Name and C (String). The
 * analysis then runs against FakeIndexes, which answers key-count estimates by scanning in-memory
 * values and logs each operator asked about. In the cases, 0 means every part has a usable index,
 * 1 that only some AND operand has one, and 2 that none applies. The last test ties the shared
 * agreement table to the evaluator's results.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "../ExprAgreementCases.h"
#include "../ExprTestSupport.h"
#include "engine/expr/ExprError.h"
#include "engine/expr/ExprEvaluator.h"
#include "engine/expr/ExprOptimiser.h"
#include "engine/expr/ExprRecord.h"
#include "engine/expr/ExprTypeCheck.h"

namespace orrisel::engine {
namespace {

using namespace testing;
using namespace ExprType;

class ExprOptimiserTest : public ExprTest {};

// A table of 100 records with integer fields A and B and string fields
// Name and C; the index counts keys by scanning the values.
class FakeIndexes : public ExprIndexAccess {
public:
    // Both integer columns start as 100 records of value 3, so an Equal estimate for any other
    // value counts 0 until SetA changes them.
    explicit FakeIndexes(std::vector<ExprIndexInfo> indexes) : indexes_(std::move(indexes)) {
        values_[1] = std::vector<std::int32_t>(100, 3);
        values_[2] = std::vector<std::int32_t>(100, 3);
    }
    // The first `count` records get A = value.
    void SetA(std::int32_t value, int count) {
        for (int i = 0; i < count; ++i) values_[1][i] = value;
    }

    std::size_t IndexCount() const override { return indexes_.size(); }
    ExprIndexInfo Index(std::size_t slot) const override { return indexes_.at(slot); }
    // Fields 3 and 4 are Name and C in Bound's binder.
    bool IsStringField(std::uint16_t field) const override { return field == 3 || field == 4; }
    // Counts the records whose value in the index's first field meets op against the constant.
    // Equal counts exact matches, GreaterEqual counts values at or above it, and any other
    // operator counts all 100. A null constant compares as 0. The trailing byte is ignored.
    std::uint32_t EstimateKeyCount(std::size_t slot, std::int32_t op, const ExpressionNode* constant,
                                   std::uint8_t) override {
        ops.push_back(op);
        const auto& values = values_[indexes_.at(slot).firstField];
        const std::int32_t c = constant ? constant->AsInt32() : 0;
        std::uint32_t n = 0;
        for (std::int32_t v : values) {
            switch (op) {
                case ExprCode::Equal: n += v == c; break;
                case ExprCode::GreaterEqual: n += v >= c; break;
                default: n += 1; break;
            }
        }
        return n;
    }
    std::uint32_t VisibleRecordCount() override { return 100; }

    // Every estimate request is logged here, so a test can tell whether estimation ran and which
    // operators it used.
    std::vector<std::int32_t> ops;

private:
    std::vector<ExprIndexInfo> indexes_;
    std::map<std::uint16_t, std::vector<std::int32_t>> values_;
};

// The field numbers 1 to 4 given here are the ones FakeIndexes and the ExprIndexInfo constants
// refer to.
ExprNodePtr Bound(const std::string& text) {
    auto tree = ParseText(text);
    ExprFieldListBinder binder({{"A", 1, Int32, 0, 4, 0}, {"B", 2, Int32, 0, 4, 0},
                                {"Name", 3, String, 0, 31, 0}, {"C", 4, String, 0, 31, 0}});
    CheckExpressionTypes(kSqlErrorCode, "ctx", *tree, binder);
    return tree;
}

// Each index gives its first field and a flag; the cases show the flag set in kNameCi lets
// UPPER(Name) comparisons use the Name index while a plain Name = 'Kim' loses it, and on integer A
// it changes nothing.
const ExprIndexInfo kA{1, false}, kB{2, false}, kNameCs{3, false}, kNameCi{3, true}, kACi{1, true};

struct LevelCase {
    std::vector<ExprIndexInfo> indexes;
    std::string text;
    int level;
    std::string shapeAfter;  // empty: as parsed
};

TEST_F(ExprOptimiserTest, LevelsWithoutEstimation) {
    // A constant must be on the right of a plain column: 5 < A, A + 1 = 2, A > -B and -A > 3 all
    // get 2, while a sign applied directly to a number folds into the constant.
    const std::vector<LevelCase> cases = {
        {{kNameCs}, "Name = 'Kim'", 0, ""},
        {{kNameCs}, "Name LIKE 'K%'", 2, ""},
        {{kNameCs}, "Name NOT LIKE 'K%'", 2, ""},
        {{kNameCi}, "UPPER(Name) = 'KIM'", 0, ""},
        {{kNameCi}, "Name = 'Kim'", 2, ""},
        {{kNameCs}, "UPPER(Name) = 'KIM'", 2, ""},
        {{kACi}, "A = 1", 0, ""},
        {{}, "A = 1", 2, ""},
        {{kA}, "A > 5", 0, ""},
        // A signed number is the constant it makes.
        {{kA}, "A > -3", 0, "(> A -3)"},
        {{kA}, "A = +3", 0, "(= A 3)"},
        {{kA}, "A IN (1, -2)", 0, "(IN A 1 -2)"},
        {{kA}, "A BETWEEN -5 AND -1", 0, "(BETWEEN A -5 -1)"},
        {{kA}, "A > -B", 2, ""},
        {{kA}, "-A > 3", 2, ""},
        {{kA}, "A <> 1", 0, ""},
        {{kA}, "A IN (1, 2)", 0, ""},
        {{kA}, "A NOT IN (1)", 0, ""},
        {{kA}, "A BETWEEN 1 AND 5", 0, ""},
        {{kA}, "A NOT BETWEEN 1 AND 5", 0, ""},
        {{kA}, "NOT (A = 1)", 0, ""},
        {{kA}, "5 < A", 2, ""},
        {{kA}, "A + 1 = 2", 2, ""},
        {{kA, kB}, "A = B", 2, ""},
        {{kB}, "A = 1 AND B = 2", 1, "(AND (= B 2) (= A 1))"},
        {{kA}, "A = 1 AND B = 2", 1, "(AND (= A 1) (= B 2))"},
        {{kA, kB}, "A = 1 AND B = 2", 0, "(AND (= A 1) (= B 2))"},
        {{}, "A = 1 AND B = 2", 2, "(AND (= A 1) (= B 2))"},
        {{kA, kB}, "(A = 1 AND C LIKE 'x%') AND B = 2", 1,
         "(AND (= B 2) (AND (= A 1) (LIKE C 'x%')))"},
        {{kA}, "A = 1 OR B = 2", 2, ""},
        {{kA, kB}, "A = 1 OR B = 2", 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        FakeIndexes indexes(c.indexes);
        auto tree = Bound(c.text);
        const std::string before = Render(tree.get());
        // Estimation is off, so the index must never be asked for a count, and the returned level
        // must also be stored in the root.
        EXPECT_EQ(AnalyseConditionForIndex(indexes, 0, *tree, false), c.level);
        EXPECT_EQ(tree->optimisationLevel, c.level);
        // The shape changes only where a case names it: with only kB, A = 1 AND B = 2 becomes (AND
        // (= B 2) (= A 1)) at level 1, the indexed operand moved first.
        EXPECT_EQ(Render(tree.get()), c.shapeAfter.empty() ? before : c.shapeAfter);
        EXPECT_TRUE(indexes.ops.empty());
    }
}

TEST_F(ExprOptimiserTest, ChildLevelsAreWrittenIntoTheNodes) {
    FakeIndexes indexes({kB});
    auto tree = Bound("A = 1 AND B = 2");
    AnalyseConditionForIndex(indexes, 0, *tree, false);
    EXPECT_EQ(tree->left->optimisationLevel, 0);   // B = 2, moved first
    EXPECT_EQ(tree->right->optimisationLevel, 2);  // A = 1
}

// Nodes are built by hand: IsBlank and NotBlank on field 1 use an index on that field whatever its
// flag, and a CompareWithOptions node uses the Name index only when its caseInsensitive flag
// matches the index's.
TEST_F(ExprOptimiserTest, NullTestsAndComparisonsWithOptions) {
    struct Case {
        std::vector<ExprIndexInfo> indexes;
        NodeKind kind;
        std::int32_t code;
        std::uint16_t field;
        bool caseInsensitive;
        int level;
    };
    const std::vector<Case> cases = {
        {{kA}, NodeKind::Unary, ExprCode::IsBlank, 1, false, 0},
        {{kACi}, NodeKind::Unary, ExprCode::NotBlank, 1, false, 0},
        {{kB}, NodeKind::Unary, ExprCode::IsBlank, 1, false, 2},
        {{kNameCi}, NodeKind::CompareWithOptions, ExprCode::Equal, 3, true, 0},
        {{kNameCs}, NodeKind::CompareWithOptions, ExprCode::Equal, 3, true, 2},
        {{kNameCs}, NodeKind::CompareWithOptions, ExprCode::NotEqual, 3, false, 0},
    };
    for (const auto& c : cases) {
        FakeIndexes indexes(c.indexes);
        auto node = MakeNode(c.kind, c.code, "op");
        node->caseInsensitive = c.caseInsensitive;
        node->left = MakeNode(NodeKind::Column, 0, "col");
        node->left->fieldNumber = c.field;
        // Only the comparison gets a right operand; the unary tests have just a column.
        if (c.kind == NodeKind::CompareWithOptions) {
            node->right = MakeNode(NodeKind::Constant, 0, "Kim");
            node->right->dataType = String;
        }
        EXPECT_EQ(AnalyseConditionForIndex(indexes, 0, *node, false), c.level) << c.code;
    }
}

struct EstimateCase {
    std::string text;
    int matching;  // records with A = 1, of 100
    int level;
    std::string shapeAfter;
};

// With estimation on and 100 visible records, A = 1 keeps its index at 90 matches but loses it at
// 91, so the AND falls to 1 and B = 2 moves first. A lone A = 1 stays at 0 even at 95. A IN (1, 9)
// is estimated as A >= 1, which counts all 100 records and is dropped. BETWEEN 4 AND 9 is
// estimated as A >= 4, which counts 0 and is kept.
TEST_F(ExprOptimiserTest, EstimationKeepsOnlySelectiveComparisons) {
    const std::vector<EstimateCase> cases = {
        {"A = 1 AND B = 2", 95, 1, "(AND (= B 2) (= A 1))"},
        {"A = 1 AND B = 2", 90, 0, "(AND (= A 1) (= B 2))"},
        {"A = 1 AND B = 2", 91, 1, "(AND (= B 2) (= A 1))"},
        {"A = 1", 95, 0, "(= A 1)"},
        {"A IN (1, 9) AND B = 2", 10, 1, "(AND (= B 2) (IN A 1 9))"},
        {"A BETWEEN 4 AND 9 AND B = 2", 10, 0, "(AND (BETWEEN A 4 9) (= B 2))"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text + " / " + std::to_string(c.matching));
        FakeIndexes indexes({kA, kB});
        indexes.SetA(1, c.matching);
        auto tree = Bound(c.text);
        EXPECT_EQ(AnalyseConditionForIndex(indexes, 0, *tree, true), c.level);
        EXPECT_EQ(Render(tree.get()), c.shapeAfter);
    }
}

// IN and BETWEEN each make one GreaterEqual request from their first value, not one Equal per
// listed value, and the two requests come in operand order.
TEST_F(ExprOptimiserTest, ListsAndRangesAreCountedFromTheirFirstValueUp) {
    FakeIndexes indexes({kA, kB});
    auto tree = Bound("A IN (5, 1) AND B BETWEEN 1 AND 2");
    AnalyseConditionForIndex(indexes, 0, *tree, true);
    EXPECT_EQ(indexes.ops, (std::vector<std::int32_t>{ExprCode::GreaterEqual, ExprCode::GreaterEqual}));
}

// Every agreement condition is one an index would be asked to answer, and
// the evaluator selects exactly the records the table lists.
TEST_F(ExprOptimiserTest, EvaluatorAnswersWhatIndexPathsMustAgreeWith) {
    // Slot 0 is an index on Name with the flag clear, slot 1 one on Name with it set, and slot 2
    // one on Amount. The estimate is never consulted because the analysis below runs without
    // estimation.
    class Indexes : public ExprIndexAccess {
    public:
        std::size_t IndexCount() const override { return 3; }
        ExprIndexInfo Index(std::size_t slot) const override {
            return {static_cast<std::uint16_t>(slot == 2 ? 2 : 1), slot == 1};
        }
        bool IsStringField(std::uint16_t field) const override { return field == 1; }
        std::uint32_t EstimateKeyCount(std::size_t, std::int32_t, const ExpressionNode*,
                                       std::uint8_t) override { return 0; }
        std::uint32_t VisibleRecordCount() override { return 6; }
    } indexes;
    for (const auto& c : kAgreementCases) {
        SCOPED_TRACE(std::string(c.condition) + " locale " + std::to_string(c.localeId));
        auto tree = ParseText(c.condition);
        ExprFieldListBinder binder({{"Name", 1, String, 0, 31, 0}, {"Amount", 2, Int32, 0, 4, 0}});
        CheckExpressionTypes(kSqlErrorCode, "ctx", *tree, binder);
        // Each agreement condition must be fully index-answerable before its evaluated matches are
        // compared.
        EXPECT_EQ(AnalyseConditionForIndex(indexes, 0, *tree, false), 0);
        std::vector<int> matched;
        for (std::size_t i = 0; i < kAgreementRows.size(); ++i) {
            const AgreementRow& row = kAgreementRows[i];
            MemRecord record;
            // A row without a name and a row with amountNull produce null fields, so each
            // condition is also evaluated against nulls.
            if (row.name) record.AddString("Name", row.name);
            else record.AddNull("Name", String, 31);
            if (row.amountNull) record.AddNull("Amount", Int32, 4);
            else record.Add("Amount", Int32, 4, SetI32, row.amount);
            ExpressionNode result;
            EvaluateExpression(*tree, &record, result, 0, c.localeId);
            // Record numbers are 1-based, matching how c.records lists them.
            if (result.AsBool()) matched.push_back(static_cast<int>(i) + 1);
        }
        EXPECT_EQ(matched, c.records);
    }
}

}  // namespace
}  // namespace orrisel::engine
