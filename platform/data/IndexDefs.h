#pragma once
// Index definitions: the indexes a table holds, by name and key fields.
#include "platform/data/DefinitionList.h"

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

class TIndexDefs : public TDefinitionList<TIndexDef> {
public:
    explicit TIndexDefs(std::function<void()> update = {}) : TDefinitionList(std::move(update), "Index") {}

    // "Duplicate index name '%s'"
    TIndexDef& Add(const std::string& name, const std::string& fields, TIndexOptions options) {
        return Append(TIndexDef{name, fields, options});
    }
    // The first index whose key fields start with `fields` (ignoring case)
    // and, with caseInsensitive, that ignores case; nullptr when none.
    const TIndexDef* GetIndexForFields(const std::string& fields, bool caseInsensitive) const;
    // As above, any case sensitivity; none raises "No index for fields '%s'".
    const TIndexDef& FindIndexForFields(const std::string& fields) const;
};

// The names of a ";"-separated field list, blanks around names dropped.
std::vector<std::string> SplitFieldNames(const std::string& names);

}  // namespace orrisel::data
