/*
 * Turns field definitions into field objects, copying the definition's size only for types that
 * carry one, and numbers new definitions by position.
 */
#include "platform/data/FieldDefs.h"

#include "platform/data/DatabaseError.h"
#include "platform/data/Field.h"
#include "platform/data/FieldFactory.h"

namespace orrisel::data {

TField* TFieldDef::CreateField(TComponent* owner, TDataSet* dataSet) const {
    std::unique_ptr<TField> field = CreateFieldOfType(owner, DataType);
    if (field == nullptr) throw EDatabaseError("Field '" + Name + "' is of an unknown type");
    field->SetFieldName(Name);
    if (FieldHasSize(DataType)) field->SetSize(Size);
    field->Required = Required;
    field->SetFieldNo(FieldNo);
    field->SetDataSet(dataSet);
    // Until here the unique_ptr holds the field, so if any setter above throws, the field is
    // deleted rather than leaked.
    return field.release();
}

TFieldDef& TFieldDefs::Add(const std::string& name, TFieldType type, int size, bool required) {
    if (name.empty()) throw EDatabaseError("Field name missing");
    TFieldDef def;
    def.Name = name;
    def.DataType = type;
    def.Size = size;
    def.Required = required;
    def.FieldNo = Count() + 1;
    return Append(def);
}

}  // namespace orrisel::data
