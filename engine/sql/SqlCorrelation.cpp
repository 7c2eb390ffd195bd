/*
 * Finds the single source an expression tree draws its columns from, and gives small helpers for
 * comparison nodes: a test for column references, a test for comparison codes, and an operand
 * exchange.
 */
#include "engine/sql/SqlCorrelation.h"

#include "engine/sql/SqlColumnLookup.h"

namespace orrisel::engine {

TCorrelation GetSingleCorrelation(const TOwnedList<TSourceDataFile>& sources, const ExpressionNode& node) {
    switch (node.kind) {
        case NodeKind::Column: {
            std::uint16_t number = 0;
            // A column that no source holds comes back with no source, the same as a constant, not
            // as an error.
            return {FindColumnSource(sources, node.correlationName, node.columnName, number), false};
        }
        case NodeKind::Binary:
        case NodeKind::CompareWithOptions: {
            if (!node.left || !node.right) break;
            const TCorrelation l = GetSingleCorrelation(sources, *node.left);
            const TCorrelation r = GetSingleCorrelation(sources, *node.right);
            // Example: a.x = 5 gives l = a and r = none, so a; a.x = b.y names two different
            // sources and so gives several.
            if (l.several || r.several) return {nullptr, true};
            if (l.source == nullptr) return r;
            if (r.source == nullptr || r.source == l.source) return l;
            return {nullptr, true};
        }
        default: break;
    }
    // A binary node missing an operand breaks out to here, so it is judged by its left operand
    // alone.
    if (node.kind == NodeKind::Constant || !node.left) return {};
    return GetSingleCorrelation(sources, *node.left);
}

bool HasColumns(const ExpressionNode& node) {
    if (node.kind == NodeKind::Column) return true;
    return (node.left && HasColumns(*node.left)) || (node.right && HasColumns(*node.right));
}

bool IsComparison(const ExpressionNode& node) {
    return (node.kind == NodeKind::Binary || node.kind == NodeKind::CompareWithOptions) &&
           node.code >= ExprCode::Equal && node.code <= ExprCode::LessEqual && node.left && node.right;
}

// Swapping only the operands would reverse the meaning, so the operator is mirrored too (less-than
// becomes greater-than).
void ExchangeOperands(ExpressionNode& comparison) {
    std::swap(comparison.left, comparison.right);
    comparison.code = MirroredComparison(comparison.code);
}

}  // namespace orrisel::engine
