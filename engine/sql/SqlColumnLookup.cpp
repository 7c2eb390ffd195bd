#include "engine/sql/SqlColumnLookup.h"

#include "engine/expr/ExprError.h"

namespace orrisel::engine {

namespace {

const EngineFieldDescriptor* FindStoredField(const TDataFile& table, const std::string& name) {
    for (const EngineFieldDescriptor& f : table.StoredFields())
        if (SameTextIgnoreCase(f.name, name)) return &f;
    return nullptr;
}

}  // namespace

ExprFieldInfo SourceFieldInfo(const EngineFieldDescriptor& f) {
    if (f.IsAutoIncrement()) return {f.name, f.fieldNumber, ExprType::Int32, 0, 4, 0};
    return {f.name, f.fieldNumber, f.fieldType, f.subType, f.physicalSize, f.decimals};
}

TSourceDataFile* FindColumnSource(const TOwnedList<TSourceDataFile>& sources, const std::string& correlationName,
                                  const std::string& columnName, std::uint16_t& fieldNumber) {
    fieldNumber = 0;
    const bool anyField = columnName.empty() || columnName == "*";
    for (const auto& source : sources) {
        if (!correlationName.empty() && !SameTextIgnoreCase(source->correlationName, correlationName)) continue;
        if (anyField) return source.get();
        if (!source->table) continue;
        if (const EngineFieldDescriptor* f = FindStoredField(*source->table, columnName)) {
            fieldNumber = f->fieldNumber;
            return source.get();
        }
        if (!correlationName.empty()) return nullptr;
    }
    return nullptr;
}

bool TSourceColumnBinder::BindColumn(ExpressionNode& column) {
    std::uint16_t number = 0;
    TSourceDataFile* source = FindColumnSource(sources_, column.correlationName, column.columnName, number);
    if (source == nullptr || number == 0) return false;
    const EngineFieldDescriptor* field = FindStoredField(*source->table, column.columnName);
    if (field == nullptr) return false;
    ApplyFieldInfo(column, SourceFieldInfo(*field));
    return true;
}

const TResultDataField* FindResultColumn(const TOwnedList<TResultDataField>& columns, const std::string& correlationName,
                                         const std::string& columnName, bool groupBy) {
    for (const auto& column : columns) {
        const bool aggregate = column->aggregate != AggregateKind::None;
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
    return column->resultColumn;
}

}  // namespace orrisel::engine
