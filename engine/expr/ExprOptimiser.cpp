/*
 * Grades each node of a parsed condition by how well a table's indexes can answer it, and stores
 * the grade in the node. Grader walks the tree from AnalyseConditionForIndex, passing through NOT,
 * signs, AND and OR. It sends comparisons and null tests to an index chosen by SelectIndexForField
 * over the ExprIndexAccess interface. A comparison is served only when its left side is a column
 * or UPPER of one and its right side is a constant, so signed number constants are folded first.
 * With estimation on, a key-count estimate below a parent operator can downgrade a served test to
 * none, and AND nodes are reordered so the better-graded operand comes first.
 */
#include "engine/expr/ExprOptimiser.h"

#include <cmath>
#include <utility>

#include "engine/expr/ExprError.h"
#include "engine/expr/ExprEvaluator.h"
#include "engine/expr/ExprTypeCheck.h"

namespace orrisel::engine {

namespace {

using namespace ExprCode;

// Grades run best first: a lower number means better served, which And relies on when it compares
// its operands and swaps them.
constexpr std::uint8_t kFull = 0, kPartial = 1, kNone = 2;

// The column a comparison can use: the column itself or the one inside UPPER.
const ExpressionNode* IndexableColumn(const ExpressionNode* side) {
    if (!side) return nullptr;
    if (side->kind == NodeKind::Column) return side;
    if (IsUpperOfColumn(*side)) return side->left.get();
    return nullptr;
}

// A sign applied to a number constant ("Amount > -3") becomes the constant
// it makes, so an index can answer the comparison; the value is the one the
// evaluator gives the sign. True when the node is (now) a constant.
bool FoldSignedConstant(ExpressionNode& node) {
    // Recursion folds nested signs from the inside out: "- -3" first turns the inner node into a
    // constant with text "-3", then the outer node into one with text "--3".
    if (node.kind == NodeKind::Constant) return true;
    const bool sign = node.kind == NodeKind::Unary && (node.code == Negate || node.code == Plus);
    if (!sign || !node.left || !FoldSignedConstant(*node.left)) return false;
    const ExpressionNode& operand = *node.left;
    // Nulls, parameters and non-numeric operands stay unfolded, so the comparison above them is
    // graded as having no constant.
    if (operand.isNull || operand.isParameter || !IsNumericType(operand.dataType)) return false;
    ExpressionNode result;
    // The sign is computed while the node still has its operand; the node keeps the data type the
    // parser copied from that operand.
    EvaluateExpression(node, nullptr, result, 0, 0);
    node.kind = NodeKind::Constant;
    node.code = 0;
    node.text += operand.text;
    node.value = result.value;
    node.isNull = result.isNull;
    node.left.reset();
    return true;
}

// Walks one condition tree, grading each node and writing the grade into it; it holds only the
// index access and the estimate switch for that walk.
class Grader {
public:
    Grader(ExprIndexAccess& indexes, bool estimate) : indexes_(indexes), estimate_(estimate) {}

    std::uint8_t Analyse(std::int32_t parent, ExpressionNode& node, int depth) {
        // The depth check happens on the way down, before any child is visited, and allows two
        // levels beyond the parser's limit.
        if (depth > kMaxExpressionDepth + 2) RaiseDepthError();
        node.optimisationLevel = Level(parent, node, depth);
        return node.optimisationLevel;
    }

private:
    std::uint8_t Level(std::int32_t parent, ExpressionNode& node, int depth);
    std::uint8_t NullTest(std::int32_t parent, const ExpressionNode& node);
    std::uint8_t Comparison(std::int32_t parent, ExpressionNode& node);
    std::uint8_t And(ExpressionNode& node, int depth);
    std::uint8_t Estimated(std::int32_t parent, std::size_t slot, std::int32_t op,
                           const ExpressionNode* constant, std::uint8_t partial);

    ExprIndexAccess& indexes_;
    bool estimate_;
};

std::uint8_t Grader::Level(std::int32_t parent, ExpressionNode& node, int depth) {
    switch (node.kind) {
        case NodeKind::Unary:
            // A null test gets the parent passed in from above, so a null test at the top of the
            // tree is never estimated.
            if (node.code == IsBlank || node.code == NotBlank) return NullTest(parent, node);
            // NOT and signs pass their own code as the parent, so the test beneath them is
            // estimated, and they take the operand's grade unchanged.
            if (node.code == Not || node.code == Negate || node.code == Plus)
                return node.left ? Analyse(node.code, *node.left, depth + 1) : kNone;
            return kNone;
        case NodeKind::Binary:
            if (node.code == ExprCode::And) return And(node, depth);
            if (node.code == Or) {
                const std::uint8_t l = Analyse(Or, *node.left, depth + 1);
                const std::uint8_t r = Analyse(Or, *node.right, depth + 1);
                // OR is served only when both sides are fully served; a partial side makes it
                // none.
                return l == kFull && r == kFull ? kFull : kNone;
            }
            if (node.code >= Equal && node.code <= LessEqual) return Comparison(parent, node);
            return kNone;
        case NodeKind::CompareWithOptions: return Comparison(parent, node);
        case NodeKind::ExtendedPredicate:
            // LIKE is never served; BETWEEN, IN and their negations go through Comparison, with
            // their first item as the constant.
            if (node.code == Like || node.code == NotLike) return kNone;
            return Comparison(parent, node);
        default: return kNone;
    }
}

std::uint8_t Grader::NullTest(std::int32_t parent, const ExpressionNode& node) {
    const ExpressionNode* column = node.left.get();
    if (!column || column->kind != NodeKind::Column) return kNone;
    // Case is ignored for null tests, so the first index led by the column serves.
    const auto slot = SelectIndexForField(indexes_, column->fieldNumber, false, true);
    if (!slot) return kNone;
    return Estimated(parent, *slot, node.code, nullptr, 0);
}

std::uint8_t Grader::Comparison(std::int32_t parent, ExpressionNode& node) {
    const ExpressionNode* column = IndexableColumn(node.left.get());
    // IN lists and BETWEEN bounds chain their items through the right link.
    for (ExpressionNode* item = node.right.get(); column && item; item = item->right.get()) {
        // Signs are folded on the first item of a plain comparison and on every item of a list or
        // range, before the first item is checked for being a constant.
        FoldSignedConstant(*item);
        if (node.kind != NodeKind::ExtendedPredicate) break;
    }
    const ExpressionNode* constant = node.right.get();
    // Only the column-on-the-left form qualifies: "3 < Amount" grades none.
    if (!column || !constant || constant->kind != NodeKind::Constant) return kNone;
    const bool upper = IsUpperOfColumn(*node.left);
    // UPPER(column) or a case-insensitive comparison needs a case-insensitive index when the field
    // is a string.
    const bool caseInsensitive =
        upper || (node.kind == NodeKind::CompareWithOptions && node.caseInsensitive);
    const auto slot = SelectIndexForField(indexes_, column->fieldNumber, caseInsensitive, false);
    if (!slot) return kNone;
    // Lists and ranges are counted from their first item or low bound up.
    const bool listOrRange = node.kind == NodeKind::ExtendedPredicate;
    // Example: "Amount BETWEEN 5 AND 9" is estimated as "Amount >= 5".
    const std::int32_t op = listOrRange ? GreaterEqual : node.code;
    // Only comparisons with options carry a partial length; every other form passes 0.
    const std::uint8_t partial = node.kind == NodeKind::CompareWithOptions ? node.partialLength : 0;
    return Estimated(parent, *slot, op, constant, partial);
}

std::uint8_t Grader::And(ExpressionNode& node, int depth) {
    const std::uint8_t l = Analyse(ExprCode::And, *node.left, depth + 1);
    const std::uint8_t r = Analyse(ExprCode::And, *node.right, depth + 1);
    if (l == kFull && r == kFull) return kFull;
    if (l == kNone && r == kNone) return kNone;
    // The better-served operand goes first.
    if (r < l) std::swap(node.left, node.right);
    return kPartial;
}

std::uint8_t Grader::Estimated(std::int32_t parent, std::size_t slot, std::int32_t op,
                               const ExpressionNode* constant, std::uint8_t partial) {
    // Without estimation, or at the top of the tree (parent 0), any usable index counts as full.
    if (!estimate_ || parent == 0) return kFull;
    const std::uint32_t keys = indexes_.EstimateKeyCount(slot, op, constant, partial);
    // Example: 1000 visible records give a limit of 900, so an estimate of 900 keys grades full
    // and 901 grades none.
    const auto limit = static_cast<std::uint32_t>(std::nearbyint(indexes_.VisibleRecordCount() * 0.9));
    return keys <= limit ? kFull : kNone;
}

}  // namespace

std::optional<std::size_t> SelectIndexForField(const ExprIndexAccess& indexes, std::uint16_t field,
                                               bool caseInsensitive, bool anyCase) {
    // Case narrows the choice only for string fields; with anyCase set or a non-string field, the
    // first index led by the field wins, primary first.
    const bool caseMatters = !anyCase && indexes.IsStringField(field);
    for (std::size_t slot = 0; slot < indexes.IndexCount(); ++slot) {
        const ExprIndexInfo info = indexes.Index(slot);
        if (info.firstField != field) continue;
        if (!caseMatters || info.caseInsensitive == caseInsensitive) return slot;
    }
    return std::nullopt;
}

bool IsUpperOfColumn(const ExpressionNode& node) {
    return node.kind == NodeKind::Function && node.code == ExprCode::Upper && node.left &&
           node.left->kind == NodeKind::Column;
}

std::uint8_t AnalyseConditionForIndex(ExprIndexAccess& indexes, std::int32_t parentCode,
                                      ExpressionNode& node, bool estimate) {
    return Grader(indexes, estimate).Analyse(parentCode, node, 1);
}

}  // namespace orrisel::engine
