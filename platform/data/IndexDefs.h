#pragma once
// Index definitions: the indexes a table holds, by name and key fields.
#include <functional>
#include <string>
#include <vector>

namespace orrisel::data {

enum TIndexOption : unsigned {
    ixPrimary = 1, ixUnique = 2, ixDescending = 4, ixCaseInsensitive = 8, ixExpression = 16,
};
using TIndexOptions = unsigned;

struct TIndexDef {
    std::string Name;
    std::string Fields;  // ";"-separated
    TIndexOptions Options = 0;
};

class TIndexDefs {
public:
    explicit TIndexDefs(std::function<void()> update = {}) : update_(std::move(update)) {}

    int Count() const { return static_cast<int>(defs_.size()); }
    const TIndexDef& operator[](int index) const;
    // "Duplicate index name '%s'"
    TIndexDef& Add(const std::string& name, const std::string& fields, TIndexOptions options);
    void Clear();
    int IndexOf(const std::string& name) const;  // ignoring case; -1 when none
    const TIndexDef& Find(const std::string& name) const;  // "Index '%s' not found"
    // The first index whose key fields start with `fields` (ignoring case)
    // and, with caseInsensitive, that ignores case; nullptr when none.
    const TIndexDef* GetIndexForFields(const std::string& fields, bool caseInsensitive) const;
    // As above, any case sensitivity; none raises "No index for fields '%s'".
    const TIndexDef& FindIndexForFields(const std::string& fields) const;
    bool Updated() const { return updated_; }
    void SetUpdated(bool on) { updated_ = on; }
    void Update();

private:
    std::vector<TIndexDef> defs_;
    std::function<void()> update_;
    bool updated_ = false;
};

// The names of a ";"-separated field list, blanks around names dropped.
std::vector<std::string> SplitFieldNames(const std::string& names);

}  // namespace orrisel::data
