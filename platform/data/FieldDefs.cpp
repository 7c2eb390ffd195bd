#include "platform/data/FieldDefs.h"

#include "platform/data/DatabaseError.h"
#include "platform/data/Field.h"
#include "platform/data/FieldFactory.h"
#include "platform/os/Collation.h"

namespace orrisel::data {

TField* TFieldDef::CreateField(TComponent* owner, TDataSet* dataSet) const {
    std::unique_ptr<TField> field = CreateFieldOfType(owner, DataType);
    if (field == nullptr) throw EDatabaseError("Field '" + Name + "' is of an unknown type");
    field->SetFieldName(Name);
    if (FieldHasSize(DataType)) field->SetSize(Size);
    field->Required = Required;
    field->SetFieldNo(FieldNo);
    field->SetDataSet(dataSet);
    return field.release();
}

const TFieldDef& TFieldDefs::operator[](int index) const {
    if (index < 0 || index >= Count()) throw EDatabaseError("List index out of bounds (" + std::to_string(index) + ")");
    return defs_[static_cast<std::size_t>(index)];
}

TFieldDef& TFieldDefs::Add(const std::string& name, TFieldType type, int size, bool required) {
    if (name.empty()) throw EDatabaseError("Field name missing");
    if (IndexOf(name) >= 0) throw EDatabaseError("Duplicate field name '" + name + "'");
    TFieldDef def;
    def.Name = name;
    def.DataType = type;
    def.Size = size;
    def.Required = required;
    def.FieldNo = Count() + 1;
    defs_.push_back(def);
    return defs_.back();
}

void TFieldDefs::Clear() { defs_.clear(); }

int TFieldDefs::IndexOf(const std::string& name) const {
    for (std::size_t i = 0; i < defs_.size(); ++i)
        if (os::AnsiCompareText(defs_[i].Name, name) == 0) return static_cast<int>(i);
    return -1;
}

const TFieldDef& TFieldDefs::Find(const std::string& name) const {
    const int i = IndexOf(name);
    if (i < 0) throw EDatabaseError("Field '" + name + "' not found");
    return defs_[static_cast<std::size_t>(i)];
}

void TFieldDefs::Update() {
    if (update_) update_();
    updated_ = true;
}

}  // namespace orrisel::data
