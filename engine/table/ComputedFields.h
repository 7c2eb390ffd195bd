#pragma once
// Computed fields: the expression text of a field parsed and type-checked
// against a table's stored fields, and its value evaluated from a record
// buffer into the field's stored form.
#include <cstdint>
#include <string>

#include "engine/format/EngineFieldDescriptor.h"
#include "engine/expr/ExprNode.h"

namespace orrisel::engine {

class TBlobFile;

// The stored fields a computed field's columns name, and where they live.
struct TComputedFieldSource {
    const FieldDescriptorList* stored = nullptr;
    const TBlobFile* blobs = nullptr;  // nullptr when the table has none
    std::string fileName;
    std::uint16_t localeId = 0;
    std::uint16_t sortId = 0;
};

// The checked tree of the field's computed text, read as SQL text is (fixed
// US settings). Columns bind to stored fields by name. A text that does not
// parse or check is 11949 naming the token and the field.
ExprNodePtr CompileComputedField(const EngineFieldDescriptor& field, const FieldDescriptorList& stored);

// Evaluates the tree for the record buffer and writes the result in the
// field's stored form into `value` (MaxFieldValueSize bytes, cleared
// first); false when the result is null or does not convert to the field's
// type. Column values are checked before use (8962 for unsound ones).
bool EvaluateComputedField(const ExpressionNode& tree, const EngineFieldDescriptor& field,
                           const TComputedFieldSource& source, const std::uint8_t* record, std::uint8_t* value);

}  // namespace orrisel::engine
