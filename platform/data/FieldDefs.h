#pragma once
// Field definitions: what a dataset's cursor holds (name, type, size,
// required, field number), from which default fields are made.
#include "platform/data/FieldType.h"

#include <functional>
#include <string>
#include <vector>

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

class TFieldDefs {
public:
    // `update` refills the list from the dataset (called by Update).
    explicit TFieldDefs(std::function<void()> update = {}) : update_(std::move(update)) {}

    int Count() const { return static_cast<int>(defs_.size()); }
    const TFieldDef& operator[](int index) const;
    TFieldDef& Add(const std::string& name, TFieldType type, int size = 0, bool required = false);
    void Clear();
    int IndexOf(const std::string& name) const;  // ignoring case; -1 when none
    const TFieldDef& Find(const std::string& name) const;  // "Field '%s' not found"
    bool Updated() const { return updated_; }
    void SetUpdated(bool on) { updated_ = on; }
    void Update();

private:
    std::vector<TFieldDef> defs_;
    std::function<void()> update_;
    bool updated_ = false;
};

}  // namespace orrisel::data
