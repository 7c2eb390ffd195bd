#pragma once
// Grades how much of a condition a table's indexes can answer, node by
// node: 0 fully, 1 partly, 2 not at all. Record filters build bitmaps from
// index scans where the grade allows; the SQL engine picks a filtered table
// or a full scan by it.
#include <cstddef>
#include <cstdint>
#include <optional>

#include "engine/expr/ExprNode.h"

namespace orrisel::engine {

// What the grading needs of one index: its first key field and its case.
struct ExprIndexInfo {
    std::uint16_t firstField = 0;
    bool caseInsensitive = false;
};

// The index side of a table as the optimiser sees it; the index file
// implements it over its descriptors and key counts.
class ExprIndexAccess {
public:
    virtual ~ExprIndexAccess() = default;
    // Indexes in the order primary, secondary 1, 2 ...; none when the table
    // has no primary index.
    virtual std::size_t IndexCount() const = 0;
    virtual ExprIndexInfo Index(std::size_t slot) const = 0;
    virtual bool IsStringField(std::uint16_t field) const = 0;
    // Keys of the index that satisfy "first field <op> constant"; the
    // constant is null for the null tests (op 1 and 2).
    virtual std::uint32_t EstimateKeyCount(std::size_t slot, std::int32_t op,
                                           const ExpressionNode* constant,
                                           std::uint8_t partialLength) = 0;
    virtual std::uint32_t VisibleRecordCount() = 0;
};

// The first index, primary first, whose first key field is the field and
// which fits the case wish; any index of a non-string field fits.
std::optional<std::size_t> SelectIndexForField(const ExprIndexAccess& indexes, std::uint16_t field,
                                               bool caseInsensitive, bool anyCase);

// True for UPPER applied to a column.
bool IsUpperOfColumn(const ExpressionNode& node);

// The node's level, also written into it and its analysed descendants. An
// AND puts its better-served operand first. Estimation (SQL) applies only
// below a parent operator.
std::uint8_t AnalyseConditionForIndex(ExprIndexAccess& indexes, std::int32_t parentCode,
                                      ExpressionNode& node, bool estimate);

}  // namespace orrisel::engine
