#pragma once
// The inner rows of a join for one outer row, taken from an index of the
// inner table instead of a scan: the link's condition holds an equality of
// an outer expression with an inner column that an index leads with, so
// the outer row's value is a key, and only the records under that key are
// read. Candidates only: the caller still checks the whole link condition.
#include <cstdint>
#include <optional>
#include <vector>

#include "engine/expr/ExprNode.h"
#include "engine/index/IndexKey.h"

namespace orrisel::engine {

class TDataFile;
struct TSourceDataFile;

class TJoinProbe {
public:
    // The first equality of the AND-joined condition whose right side is a
    // column of `inner` with an index on it; none without one. `isInner`
    // tells whether a column node belongs to the inner table.
    template <typename IsInner>
    static std::optional<TJoinProbe> Plan(TDataFile& inner, const ExpressionNode& condition, IsInner isInner);

    // The outer side of the equality, evaluated for the current outer row.
    const ExpressionNode& OuterOperand() const { return *comparison_->left; }

    // Reads the records whose key equals `value` and that the inner
    // table's filters and range show, in physical order, into `rows` (one
    // record after another). False when the index cannot answer exactly for
    // this value; then the caller scans.
    bool Fetch(TDataFile& inner, const ExpressionNode& value, std::vector<std::uint8_t>& rows) const;

    // From now on Fetch answers from `rows` instead of the index: the inner
    // table's rows that its filters and range show, read before the loops
    // (one record after another, in physical order), less any the caller's
    // checks would turn down. Only where the index compares this column's
    // keys as bytes (so equal keys are equal bytes); false, and nothing
    // changed, elsewhere or when a row's value is no exact key.
    bool Adopt(TDataFile& inner, std::vector<std::uint8_t> rows);
    // Whether Fetch answers from adopted rows: those passed the inner
    // table's own checks already.
    bool Adopted() const { return adopted_.has_value(); }
    // Whether every row Fetch gives from adopted rows satisfies `condition`:
    // it is the probed equality alone, between whole numbers, whose keys
    // are equal exactly when the numbers are.
    bool Settles(const ExpressionNode& condition) const;

private:
    TJoinProbe(const ExpressionNode& comparison, std::uint8_t slot) : comparison_(&comparison), slot_(slot) {}
    static std::optional<std::uint8_t> IndexFor(TDataFile& inner, std::uint16_t field);
    bool Collect(TDataFile& inner, const ExpressionNode& value, std::vector<std::uint32_t>& records) const;
    // The value's bytes as a key of the index's first field; false when it
    // is no exact key there.
    static bool KeyBytes(const TKeyLayout& layout, const ExpressionNode& value, std::uint8_t* key);
    void Take(const std::uint8_t* key, std::vector<std::uint8_t>& rows) const;

    // Rows adopted, with their keys sorted (rows of equal keys in the order
    // they came): key i (`keyWidth` bytes) belongs to row `keyRows[i]`.
    struct TAdopted {
        TKeyLayout layout;
        std::size_t recordSize = 0, keyWidth = 0;
        std::vector<std::uint8_t> rows, keys;
        std::vector<std::uint32_t> keyRows;
    };

    const ExpressionNode* comparison_;
    std::uint8_t slot_;
    std::optional<TAdopted> adopted_;
};

template <typename IsInner>
std::optional<TJoinProbe> TJoinProbe::Plan(TDataFile& inner, const ExpressionNode& condition, IsInner isInner) {
    if (condition.kind == NodeKind::Binary && condition.code == ExprCode::And) {
        if (condition.left) {
            if (auto plan = Plan(inner, *condition.left, isInner)) return plan;
        }
        return condition.right ? Plan(inner, *condition.right, isInner) : std::nullopt;
    }
    const bool equality = condition.kind == NodeKind::Binary && condition.code == ExprCode::Equal;
    if (!equality || !condition.left || !condition.right) return std::nullopt;
    const ExpressionNode& column = *condition.right;
    if (column.kind != NodeKind::Column || column.left || column.right || !isInner(column)) return std::nullopt;
    const auto slot = IndexFor(inner, column.fieldNumber);
    if (!slot) return std::nullopt;
    return TJoinProbe(condition, *slot);
}

}  // namespace orrisel::engine
