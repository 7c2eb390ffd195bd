/*
 * Binds column references by a linear scan of one table's field list, copying the matched field's
 * descriptor onto the column node.
 */
#include "engine/expr/ExprRecord.h"

namespace orrisel::engine {

void ApplyFieldInfo(ExpressionNode& column, const ExprFieldInfo& field) {
    column.fieldNumber = field.number;
    column.dataType = field.type;
    column.subType = field.subType;
    column.size = field.size;
    column.decimals = field.decimals;
}

bool ExprFieldListBinder::BindColumn(ExpressionNode& column) {
    for (const auto& field : fields_) {
        // On duplicate names, the first matching field wins.
        if (!SameTextIgnoreCase(field.name, column.columnName)) continue;
        ApplyFieldInfo(column, field);
        return true;
    }
    return false;
}

}  // namespace orrisel::engine
