/*
 * Splits ";"-separated field lists and finds the first index, in list order, whose key begins with
 * the requested fields.
 */
#include "platform/data/IndexDefs.h"

#include "platform/data/DatabaseError.h"
#include "platform/os/Collation.h"

namespace orrisel::data {

std::vector<std::string> SplitFieldNames(const std::string& names) {
    std::vector<std::string> out;
    std::size_t pos = 0;
    // The loop runs while pos is at most the size, so a trailing ";" yields one more empty piece
    // that is then dropped. "A; B;" gives A and B, an empty string gives an empty list, and only
    // spaces are trimmed.
    while (pos <= names.size()) {
        std::size_t end = names.find(';', pos);
        if (end == std::string::npos) end = names.size();
        std::string name = names.substr(pos, end - pos);
        const auto first = name.find_first_not_of(' ');
        const auto last = name.find_last_not_of(' ');
        if (first != std::string::npos) out.push_back(name.substr(first, last - first + 1));
        pos = end + 1;
    }
    return out;
}

namespace {
bool StartsWithFields(const TIndexDef& def, const std::vector<std::string>& wanted) {
    // Expression indexes never match, and an empty request matches nothing rather than every
    // index.
    if ((def.Options & ixExpression) != 0 || wanted.empty()) return false;
    const std::vector<std::string> have = SplitFieldNames(def.Fields);
    // A prefix is enough: asking for "A" matches an index on "A;B", but asking for "A;B" doesn't
    // match one on "A".
    if (have.size() < wanted.size()) return false;
    for (std::size_t i = 0; i < wanted.size(); ++i)
        if (!os::AnsiSameText(have[i], wanted[i])) return false;
    return true;
}
}  // namespace

const TIndexDef* TIndexDefs::GetIndexForFields(const std::string& fields, bool caseInsensitive) const {
    const std::vector<std::string> wanted = SplitFieldNames(fields);
    for (const TIndexDef& def : *this) {
        if (caseInsensitive && (def.Options & ixCaseInsensitive) == 0) continue;
        if (StartsWithFields(def, wanted)) return &def;
    }
    return nullptr;
}

const TIndexDef& TIndexDefs::FindIndexForFields(const std::string& fields) const {
    const TIndexDef* def = GetIndexForFields(fields, false);
    if (def == nullptr) throw EDatabaseError("No index for fields '" + fields + "'");
    return *def;
}

}  // namespace orrisel::data
