#pragma once
// The field list of a dataset. It refers to the fields; whoever owns a field
// (the dataset for default fields, a form for persistent ones) frees it.
#include <string>
#include <vector>

namespace orrisel::data {

class TField;

class TFields {
public:
    int Count() const { return static_cast<int>(list_.size()); }
    TField* operator[](int index) const;  // "Field index out of range"
    TField* FindField(const std::string& name) const;  // ignoring case
    TField& FieldByName(const std::string& name) const;  // "Field '%s' not found"
    int IndexOf(const TField* field) const;
    void Add(TField* field);  // "Duplicate field name '%s'"
    void Remove(TField* field);
    // Takes the field at `curIndex` out and puts it at `newIndex` (clamped).
    void Move(int curIndex, int newIndex);
    auto begin() const { return list_.begin(); }
    auto end() const { return list_.end(); }

private:
    std::vector<TField*> list_;
};

}  // namespace orrisel::data
