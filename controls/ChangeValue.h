#pragma once
// Stores a property's new value; true when it differed, so the setter
// repaints only on a change.
namespace orrisel::controls {

template <typename T>
bool ChangeValue(T& field, const T& value) {
    if (field == value) return false;
    field = value;
    return true;
}

}  // namespace orrisel::controls
