/*
 * Keeps definitions by value in insertion order, each found through its Name using AnsiSameText.
 * Only subclasses can add entries, through Append, which refuses a name already present. Update
 * runs the callback given at construction, if any, and then marks the list updated. Updated and
 * SetUpdated let the owner track whether a refill is still due.
 */
#pragma once
// The list behind field and index definitions: definitions found by name
// (ignoring case), refilled from the dataset on Update.
#include "platform/data/DatabaseError.h"
#include "platform/os/Collation.h"

#include <functional>
#include <string>
#include <vector>

namespace orrisel::data {

template <class TDef>
class TDefinitionList {
public:
    // `kind` names the definitions in messages: "Field", "Index".
    TDefinitionList(std::function<void()> update, std::string kind)
        : update_(std::move(update)), kind_(std::move(kind)) {}

    int Count() const { return static_cast<int>(defs_.size()); }
    const TDef& operator[](int index) const {
        // A bad index raises EDatabaseError naming the index, instead of reading outside the
        // vector.
        if (index < 0 || index >= Count())
            throw EDatabaseError("List index out of bounds (" + std::to_string(index) + ")");
        return defs_[static_cast<std::size_t>(index)];
    }
    void Clear() { defs_.clear(); }
    // The scan is linear and the first match wins; it returns -1 when no name matches.
    int IndexOf(const std::string& name) const {
        for (std::size_t i = 0; i < defs_.size(); ++i)
            if (os::AnsiSameText(defs_[i].Name, name)) return static_cast<int>(i);
        return -1;
    }
    const TDef& Find(const std::string& name) const {
        const int i = IndexOf(name);
        // For example, kind "Field" and name "Id" give "Field 'Id' not found".
        if (i < 0) throw EDatabaseError(kind_ + " '" + name + "' not found");
        return defs_[static_cast<std::size_t>(i)];
    }
    bool Updated() const { return updated_; }
    void SetUpdated(bool on) { updated_ = on; }
    void Update() {
        if (update_) update_();
        // The list is marked updated even when no callback was given.
        updated_ = true;
    }

protected:
    // "Duplicate field name '%s'" and the like.
    TDef& Append(TDef def) {
        // The test ignores case, so "ID" is refused once "Id" is present. With kind "Field" the
        // message reads "Duplicate field name 'ID'".
        if (IndexOf(def.Name) >= 0) throw EDatabaseError("Duplicate " + Lower(kind_) + " name '" + def.Name + "'");
        defs_.push_back(std::move(def));
        // The returned reference points into the vector, so a later Append may invalidate it.
        return defs_.back();
    }
    auto begin() const { return defs_.begin(); }
    auto end() const { return defs_.end(); }

private:
    static std::string Lower(std::string s) {
        // Only ASCII letters are lowered; other bytes pass through unchanged.
        for (char& c : s)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        return s;
    }

    std::vector<TDef> defs_;
    std::function<void()> update_;
    std::string kind_;
    bool updated_ = false;
};

}  // namespace orrisel::data
