#pragma once
// Field definitions: what a dataset's cursor holds (name, type, size,
// required, field number), from which default fields are made.
#include "platform/data/DefinitionList.h"
#include "platform/data/FieldType.h"

#include <functional>
#include <string>

namespace orrisel::data {

class TComponent;
class TDataSet;
class TField;

struct TFieldDef {
    std::string Name;
    TFieldType DataType = ftUnknown;
    int Size = 0;
    bool Required = false;
    int FieldNo = 0;
    int Precision = 0;

    // A field of the definition's class for `dataSet`, owned by `owner`.
    TField* CreateField(TComponent* owner, TDataSet* dataSet) const;
};

class TFieldDefs : public TDefinitionList<TFieldDef> {
public:
    // `update` refills the list from the dataset (called by Update).
    explicit TFieldDefs(std::function<void()> update = {}) : TDefinitionList(std::move(update), "Field") {}

    // Numbered in order from 1; "Field name missing", "Duplicate field name '%s'".
    TFieldDef& Add(const std::string& name, TFieldType type, int size = 0, bool required = false);
};

}  // namespace orrisel::data
