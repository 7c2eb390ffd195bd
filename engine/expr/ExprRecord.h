#pragma once
// How expressions reach table data: a binder resolves column references to
// fields while a tree is checked, a reader hands over a field's value while
// it is evaluated. Data files, SQL sources and tests implement them.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/expr/ExprNode.h"

namespace orrisel::engine {

// What a column reference needs of a field descriptor.
struct ExprFieldInfo {
    std::string name;
    std::uint16_t number = 0;  // 1-based field number
    std::uint8_t type = 0;
    std::uint8_t subType = 0;
    std::uint8_t size = 0;  // value bytes; a string's length + 1
    std::uint8_t decimals = 0;
};

// Gives a column node the field's number, type, subtype, size and decimals.
void ApplyFieldInfo(ExpressionNode& column, const ExprFieldInfo& field);

class ExprColumnBinder {
public:
    virtual ~ExprColumnBinder() = default;
    // True when the node's column name (and correlation name) names a column;
    // then its field number, type, subtype, size and decimals are filled in.
    virtual bool BindColumn(ExpressionNode& column) = 0;
};

class ExprRecordReader {
public:
    virtual ~ExprRecordReader() = default;
    // Fills the null flag and every value byte of `result` (zeros past the
    // field's bytes): the evaluator hands over a holder as it was left.
    virtual void ReadColumn(const ExpressionNode& column, ExpressionNode& result) = 0;
};

// Binds names against one table's fields, without regard to A-Z case; a
// correlation name is not consulted (one table).
class ExprFieldListBinder : public ExprColumnBinder {
public:
    explicit ExprFieldListBinder(std::vector<ExprFieldInfo> fields) : fields_(std::move(fields)) {}
    bool BindColumn(ExpressionNode& column) override;
    const std::vector<ExprFieldInfo>& Fields() const { return fields_; }

private:
    std::vector<ExprFieldInfo> fields_;
};

}  // namespace orrisel::engine
