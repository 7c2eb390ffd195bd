#pragma once
// The optimiser's view of a table's indexes, answered from its index file:
// descriptors for the grading, key counts for the estimates. Also turns a
// constant into a key field's stored form where the index would order it
// exactly as the evaluator compares it.
#include <array>
#include <cstdint>

#include "engine/expr/ExprOptimiser.h"
#include "engine/index/IndexKey.h"

namespace orrisel::engine {

class TIndexAccess;

class TIndexExprAccess : public ExprIndexAccess {
public:
    explicit TIndexExprAccess(TIndexAccess& file) : file_(file) {}

    std::size_t IndexCount() const override;
    ExprIndexInfo Index(std::size_t slot) const override;
    bool IsStringField(std::uint16_t field) const override;
    std::uint32_t EstimateKeyCount(std::size_t slot, std::int32_t op, const ExpressionNode* constant,
                                   std::uint8_t partialLength) override;
    std::uint32_t VisibleRecordCount() override;

private:
    TIndexAccess& file_;
};

using TStoredValue = std::array<std::uint8_t, kExprValueSize>;

// How the evaluator treats letter case in a text comparison: as it stands,
// upper-casing the column only (UPPER(column)), or upper-casing both sides
// (a case-insensitive comparison with options).
enum class TCaseFold : std::uint8_t { None, Column, Both };

// The constant in the stored form of the index's first key field, when a
// scan of that index selects exactly the non-null values the evaluator's
// comparison selects: same or widening numeric types, texts that fit, and
// texts only where the table compares bytes and the index folds case as the
// comparison does. False otherwise (and for a null constant).
bool ExactKeyConstant(const TKeyLayout& layout, const ExpressionNode& constant, TCaseFold fold,
                      TStoredValue& stored);

}  // namespace orrisel::engine
