#pragma once
// The field class of each field type, as default fields are made.
#include "platform/data/FieldType.h"

#include <memory>

namespace orrisel::data {

class TComponent;
class TField;

// nullptr for a type no field class stands for (ftUnknown).
std::unique_ptr<TField> CreateFieldOfType(TComponent* owner, TFieldType type);
// Whether a definition's size carries over to the field.
bool FieldHasSize(TFieldType type);
const char* FieldTypeName(TFieldType type);

}  // namespace orrisel::data
