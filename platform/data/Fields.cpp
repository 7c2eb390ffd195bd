/*
 * Holds a dataset's field pointers in order and finds them by position or by name, ignoring case.
 * Add applies that same comparison to keep names unique, so FindField never has two candidates.
 */
#include "platform/data/Fields.h"

#include "platform/data/DatabaseError.h"
#include "platform/data/Field.h"
#include "platform/os/Collation.h"

#include <algorithm>

namespace orrisel::data {

TField* TFields::operator[](int index) const {
    if (index < 0 || index >= Count()) throw EDatabaseError("Field index out of range");
    return list_[static_cast<std::size_t>(index)];
}

TField* TFields::FindField(const std::string& name) const {
    for (TField* f : list_)
        if (os::AnsiSameText(f->FieldName(), name)) return f;
    return nullptr;
}

TField& TFields::FieldByName(const std::string& name) const {
    TField* f = FindField(name);
    if (f == nullptr) throw EDatabaseError("Field '" + name + "' not found");
    return *f;
}

int TFields::IndexOf(const TField* field) const {
    const auto it = std::find(list_.begin(), list_.end(), field);
    return it == list_.end() ? -1 : static_cast<int>(it - list_.begin());
}

void TFields::Add(TField* field) {
    if (FindField(field->FieldName()) != nullptr)
        throw EDatabaseError("Duplicate field name '" + field->FieldName() + "'");
    list_.push_back(field);
}

void TFields::Remove(TField* field) {
    // Drops every entry equal to the pointer; an absent field leaves the list unchanged.
    list_.erase(std::remove(list_.begin(), list_.end(), field), list_.end());
}

void TFields::Move(int curIndex, int newIndex) {
    TField* field = (*this)[curIndex];
    // curIndex is checked first by operator[], then newIndex is clamped. With 5 fields, Move(1, 9)
    // puts the field last at index 4, and that index is still valid once erase and insert have
    // run.
    newIndex = std::clamp(newIndex, 0, Count() - 1);
    list_.erase(list_.begin() + curIndex);
    list_.insert(list_.begin() + newIndex, field);
}

}  // namespace orrisel::data
