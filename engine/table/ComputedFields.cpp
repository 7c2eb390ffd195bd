/*
 * Compiles a computed field's expression text into a type-checked tree bound to the table's stored
 * fields, and evaluates such a tree against one record buffer. CompileComputedField parses the
 * text and checks its column references against descriptors built by ColumnsOf.
 * EvaluateComputedField runs the tree with TRecordColumnReader, which fetches and checks each
 * referenced column from the record, then converts the result into the field's stored form.
 */
#include "engine/table/ComputedFields.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/base/DbEngineError.h"
#include "engine/base/EngineFormatSettings.h"
#include "engine/expr/ExprError.h"
#include "engine/expr/ExprEvaluator.h"
#include "engine/expr/ExprParser.h"
#include "engine/expr/ExprRecord.h"
#include "engine/expr/ExprTypeCheck.h"
#include "engine/table/FieldValue.h"
#include "engine/base/ValueConvert.h"

namespace orrisel::engine {

namespace {

std::vector<ExprFieldInfo> ColumnsOf(const FieldDescriptorList& stored) {
    std::vector<ExprFieldInfo> columns;
    for (const EngineFieldDescriptor& f : stored) {
        const bool autoIncrement = f.IsAutoIncrement();
        // Auto-increment fields are offered to the type check with subtype 0 and size 4 instead of
        // their stored subtype and physical size.
        columns.push_back({f.name, f.fieldNumber, f.fieldType, autoIncrement ? std::uint8_t{0} : f.subType,
                           autoIncrement ? std::uint8_t{4} : f.physicalSize, f.decimals});
    }
    return columns;
}

// Hands the evaluator the stored fields of one record buffer.
class TRecordColumnReader : public ExprRecordReader {
public:
    TRecordColumnReader(const TComputedFieldSource& source, const std::uint8_t* record)
        : source_(source), record_(record) {}

    void ReadColumn(const ExpressionNode& column, ExpressionNode& result) override {
        const FieldDescriptorList& stored = *source_.stored;
        // Field numbers are 1-based: number 3 reads stored[2], while 0 or anything past the list
        // raises UnknownField naming the file and column.
        if (column.fieldNumber == 0 || column.fieldNumber > stored.size()) {
            RaiseEngineError(status::UnknownField, source_.fileName, column.columnName);
        }
        const EngineFieldDescriptor& field = stored[column.fieldNumber - 1u];
        result.ClearValue();
        // GetFieldValue's return is the null flag; only a non-null value is checked.
        result.isNull = GetFieldValue(field, record_, result.value.data(), source_.blobs);
        if (!result.isNull) CheckFieldValue(field, result.value.data(), source_.fileName);
    }

private:
    const TComputedFieldSource& source_;
    const std::uint8_t* record_;
};

}  // namespace

ExprNodePtr CompileComputedField(const EngineFieldDescriptor& field, const FieldDescriptorList& stored) {
    // The fixed settings hold for as long as `settings` lives, which covers both the parse and the
    // type check.
    TFormatSettingsScope settings(BuildFormatSettings(false, 0, 0));
    const std::string context = "computed field " + field.name;
    TExpressionParser parser;
    parser.SetText(field.computedText);
    parser.NextToken();
    ExprNodePtr tree = parser.ParseCondition(ExprFlag::Extended, context);
    // The parse must use up the whole text: a leftover token, such as a trailing ')', raises an
    // error naming that token and the field.
    if (parser.TokenType() != ExprToken::End) {
        RaiseSqlError("Invalid use of '" + parser.GetTokenText() + "' in " + context);
    }
    ExprFieldListBinder binder(ColumnsOf(stored));
    CheckExpressionTypes(kSqlErrorCode, context, *tree, binder);
    return tree;
}

bool EvaluateComputedField(const ExpressionNode& tree, const EngineFieldDescriptor& field,
                           const TComputedFieldSource& source, const std::uint8_t* record, std::uint8_t* value) {
    // Cleared first, so a false return leaves `value` all zero.
    std::memset(value, 0, MaxFieldValueSize);
    TRecordColumnReader reader(source, record);
    ExpressionNode result;
    EvaluateExpression(tree, &reader, result, source.sortId, source.localeId);
    if (result.isNull) return false;
    // Room for a string of the expression's size converted in place.
    std::array<std::uint8_t, kExprValueSize + 1> work{};
    std::copy(result.value.begin(), result.value.end(), work.begin());
    // The result's own type is used; when it is 0, the type the check gave the tree is used
    // instead.
    const std::uint8_t type = result.dataType != 0 ? result.dataType : tree.dataType;
    if (type != field.fieldType &&
        !ConvertFieldValue(type, result.size, result.decimals, field.fieldType, field.size, field.decimals,
                           work.data(), work.size())) {
        return false;
    }
    // At most the field's physical size is copied, capped at MaxFieldValueSize; the remaining
    // bytes stay zero.
    std::memcpy(value, work.data(), std::min<std::size_t>(field.physicalSize, MaxFieldValueSize));
    return true;
}

}  // namespace orrisel::engine
