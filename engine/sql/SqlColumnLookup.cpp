/*
 * Resolves column names against a statement's sources and its result columns. FindColumn is the
 * one search behind FindColumnSource and TSourceColumnBinder, matching names case-insensitively
 * and taking the first source that answers. DesignatedResultColumn turns an ORDER BY or GROUP BY
 * reference, by number or by name, into a result column number.
 */
#include "engine/sql/SqlColumnLookup.h"

#include "engine/expr/ExprError.h"

namespace orrisel::engine {

namespace {

const EngineFieldDescriptor* FindStoredField(const TDataFile& table, const std::string& name) {
    for (const EngineFieldDescriptor& f : table.StoredFields())
        if (SameTextIgnoreCase(f.name, name)) return &f;
    return nullptr;
}

// A column's source and, when it names a field, the field found there.
struct TFoundColumn {
    TSourceDataFile* source = nullptr;
    const EngineFieldDescriptor* field = nullptr;
};

TFoundColumn FindColumn(const TOwnedList<TSourceDataFile>& sources, const std::string& correlationName,
                        const std::string& columnName) {
    // An empty name or "*" asks only for a source: the first one matching the correlation name, or
    // the first source of all.
    const bool anyField = columnName.empty() || columnName == "*";
    // Without a correlation name the first source holding the field wins; a name found in several
    // sources is not reported.
    for (const auto& source : sources) {
        if (!correlationName.empty() && !SameTextIgnoreCase(source->correlationName, correlationName)) continue;
        if (anyField) return {source.get(), nullptr};
        // A source without an open table cannot supply a named field.
        if (!source->table) continue;
        if (const EngineFieldDescriptor* f = FindStoredField(*source->table, columnName)) return {source.get(), f};
        // A correlation name settles the source: a field missing from the first source of that
        // name is not looked for in later ones.
        if (!correlationName.empty()) return {};
    }
    return {};
}

}  // namespace

ExprFieldInfo SourceFieldInfo(const EngineFieldDescriptor& f) {
    // An auto-increment field is typed as a 4-byte Int32, whatever its stored type.
    if (f.IsAutoIncrement()) return {f.name, f.fieldNumber, ExprType::Int32, 0, 4, 0};
    return {f.name, f.fieldNumber, f.fieldType, f.subType, f.physicalSize, f.decimals};
}

TSourceDataFile* FindColumnSource(const TOwnedList<TSourceDataFile>& sources, const std::string& correlationName,
                                  const std::string& columnName, std::uint16_t& fieldNumber) {
    const TFoundColumn found = FindColumn(sources, correlationName, columnName);
    fieldNumber = found.field != nullptr ? found.field->fieldNumber : 0;
    return found.source;
}

// The field found is typed as it stands: its source's fields are not
// searched a second time.
bool TSourceColumnBinder::BindColumn(ExpressionNode& column) {
    const TFoundColumn found = FindColumn(sources_, column.correlationName, column.columnName);
    // A field numbered 0 is left unbound, as a missing one is.
    if (found.field == nullptr || found.field->fieldNumber == 0) return false;
    ApplyFieldInfo(column, SourceFieldInfo(*found.field));
    return true;
}

const TResultDataField* FindResultColumn(const TOwnedList<TResultDataField>& columns, const std::string& correlationName,
                                         const std::string& columnName, bool groupBy) {
    for (const auto& column : columns) {
        const bool aggregate = column->aggregate != AggregateKind::None;
        // In GROUP BY an aggregate column cannot match by its column name.
        const bool byColumnName = SameTextIgnoreCase(column->columnName, columnName) && !(groupBy && aggregate);
        if (!correlationName.empty()) {
            if (byColumnName && SameTextIgnoreCase(column->correlationName, correlationName)) return column.get();
        } else if (byColumnName || SameTextIgnoreCase(column->resultName, columnName)) {
            return column.get();
        }
    }
    return nullptr;
}

}  // namespace orrisel::engine

namespace orrisel::engine {

std::uint16_t DesignatedResultColumn(const TOwnedList<TResultDataField>& columns, std::uint16_t columnNumber,
                                     const std::string& correlationName, const std::string& columnName,
                                     bool groupBy) {
    const std::string clause = groupBy ? "GROUP BY clause" : "ORDER BY clause";
    // A written number must lie between 1 and the column count: with 3 columns, 4 raises and 2
    // answers 2.
    if (columnNumber != 0) {
        if (columnNumber > columns.size()) {
            RaiseSqlError("Invalid column number '" + std::to_string(columnNumber) + "'" + " specified in " + clause);
        }
        return columnNumber;
    }
    const TResultDataField* column = FindResultColumn(columns, correlationName, columnName, groupBy);
    if (column == nullptr) {
        RaiseSqlError("Invalid column name '" + columnName + "'" + " or table correlation name " + "'" +
                      correlationName + "'" + " specified in " + clause);
    }
    // A match by name answers the column's own resultColumn, not its list position.
    return column->resultColumn;
}

}  // namespace orrisel::engine
