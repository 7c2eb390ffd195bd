#pragma once
// A condition on one column against constants, compiled once into a test on
// the record's bytes: the column's value is read where the record holds it,
// without value holders or the field layer, and the constants are decoded
// once. The answer is the evaluator's for the same tree in every case (null
// and blank texts, the collation's order, LIKE), so callers use it in place
// of EvaluateExpression(...).AsBool() and fall back to the evaluator for any
// tree Compile refuses.
//
// Compiled: a column compared with a constant (=, <>, <, >, <=, >=), the
// partial and case-insensitive text comparisons, LIKE / NOT LIKE, IN / NOT
// IN a list of constants, BETWEEN / NOT BETWEEN constants, and IS [NOT]
// NULL; the column on the left, every constant of the column's type (texts,
// dates, times, timestamps, booleans, integers, floats).
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/expr/ExprNode.h"
#include "engine/format/EngineFieldDescriptor.h"

namespace orrisel::engine {

class TConstantComparison {
public:
    // The column the condition tests, when it has the shape above; the
    // caller finds the column's field and record.
    static const ExpressionNode* ColumnOf(const ExpressionNode& condition);

    // The test of `condition` for records holding the column as `field`
    // (the descriptor the column's reader reads it with); none for a shape
    // or type not compiled, a computed or BLOB field.
    static std::optional<TConstantComparison> Compile(const ExpressionNode& condition,
                                                      const EngineFieldDescriptor& field, std::uint16_t sortId,
                                                      std::uint16_t localeId);

    // Whether the condition holds for the record buffer. Asked of every row
    // read: a text's = and <> go straight to their comparison of bytes.
    bool Holds(const std::uint8_t* record) const {
        return byteEquality_ ? EqualityOnStoredText(record) : HoldsOtherwise(record);
    }

private:
    enum class Form : std::uint8_t { Compare, CompareWithOptions, Like, In, Between, NullTest };
    // A constant as the evaluator sees it: null flag, text or number.
    struct Constant {
        bool isNull = false;
        std::string text;
        long double number = 0;
    };
    // The column's value in one record.
    struct Value {
        bool isNull = false;
        const char* text = nullptr;  // not terminated; `length` bytes
        std::size_t length = 0;
        long double number = 0;
    };

    TConstantComparison() = default;
    Value Read(const std::uint8_t* record) const;
    static std::array<char, 256> Terminated(const Value& value);
    bool Equal(const Value& value, const Constant& constant) const;
    bool StoredTextEquals(const std::uint8_t* text, const Constant& constant) const;
    bool EqualityOnStoredText(const std::uint8_t* record) const;
    bool EqualityOnStoredTexts(const std::uint8_t* record) const;
    bool HoldsOtherwise(const std::uint8_t* record) const;
    static std::optional<std::string> StoredImage(const Constant& constant, std::uint16_t size);
    int Order(const Value& value, const Constant& constant) const;
    bool Answer(const Value& value) const;

    Form form_ = Form::Compare;
    std::int32_t code_ = 0;
    std::uint8_t type_ = 0;
    bool text_ = false;
    // = / <> / IN on a text: decided on the stored bytes alone.
    bool byteEquality_ = false;
    // = / <> one text that a field can hold: the field's bytes from its
    // start that hold exactly that text.
    std::optional<std::string> image_;
    // Where the field lies in a record buffer.
    bool nullable_ = true;
    std::uint16_t flagAt_ = 0, valueAt_ = 0, size_ = 0;
    std::uint16_t sortId_ = 0, localeId_ = 0;
    std::uint8_t partialLength_ = 0;
    bool caseInsensitive_ = false;
    std::vector<Constant> constants_;
    // LIKE '%text%' without other wildcards: the text searched for.
    std::string contained_;
};

}  // namespace orrisel::engine
