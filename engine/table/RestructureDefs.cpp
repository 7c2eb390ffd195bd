/*
 * Checks and appends the field and index definitions that describe a table's new shape for an
 * alter. A field is refused when its name is empty, when IndexOf already finds it, or when its
 * size does not suit its type. An index definition is appended without its field names when its
 * options mark it as an expression index. Both lists append through their definition-list base.
 */
#include "engine/table/RestructureDefs.h"

#include "platform/data/DatabaseError.h"

namespace orrisel::engine {

using namespace data;

void CheckFieldSize(TFieldType type, int size) {
    bool valid = false;
    switch (type) {
        // Strings and byte fields need a length from 1 to 250, so size 0 for ftString throws.
        case ftString: case ftBytes: case ftVarBytes: valid = size >= 1 && size <= 250; break;
        case ftBCD: valid = size >= 0 && size <= 8; break;
        default: valid = size == 0; break;
    }
    if (!valid) throw EDatabaseError("Invalid field size");
}

TRestructureFieldDef& TRestructureFieldDefs::Add(const std::string& name, TFieldType type, int size, bool required,
                                                 const std::string& defaultValue, const std::string& minValue,
                                                 const std::string& maxValue, const std::string& description,
                                                 std::int32_t fieldNo) {
    if (name.empty()) throw EDatabaseError("Field name missing");
    if (IndexOf(name) >= 0) throw EDatabaseError("Duplicate field name '" + name + "'");
    CheckFieldSize(type, size);
    // The cast to uint16 cannot truncate, because CheckFieldSize has already limited the size to
    // at most 250.
    return Append(TRestructureFieldDef{name, type, required, static_cast<std::uint16_t>(size), fieldNo, defaultValue,
                                       minValue, maxValue, description});
}

TRestructureIndexDef& TRestructureIndexDefs::Add(const std::string& name, const std::string& fields,
                                                 TIndexOptions options, std::uint8_t compression) {
    // An expression index stores an empty Fields string whatever field names were passed in.
    return Append(TRestructureIndexDef{name, (options & ixExpression) != 0 ? std::string() : fields, options,
                                       compression});
}

}  // namespace orrisel::engine
