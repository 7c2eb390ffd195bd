/*
 * Describes a SELECT's result table before it is created and the field list its readers get
 * afterwards. BuildResultTableArgs stores Row___No as an auto-increment field 1, then one field
 * per result column, each shifted one place to make room for it. Its indexes come from
 * ResultIndexes, which combines the ORDER BY key with a GROUP BY or DISTINCT key.
 * ResultLogicalFields later drops Row___No again and renumbers the remaining fields from 1, adding
 * a hidden computed count when the statement averages.
 */
#include "engine/sql/QueryResultLayout.h"

#include <optional>

#include "engine/base/DbEngineError.h"
#include "platform/os/Cp949.h"

namespace orrisel::engine {

namespace {

// Every index that NewIndex makes gets this compression.
constexpr std::uint8_t kKeyCompression = 3;

EngineFieldDescriptor NewField(std::uint16_t number, std::string_view name, std::uint8_t type,
                               std::uint8_t subType, std::uint8_t size, std::uint8_t decimals) {
    EngineFieldDescriptor f;
    f.fieldNumber = number;
    // Names longer than EngineFieldDescriptor::MaxName are cut by os::CutCp949.
    f.name = std::string(os::CutCp949(name, EngineFieldDescriptor::MaxName));
    f.fieldType = type;
    f.subType = subType;
    f.size = size;
    f.decimals = decimals;
    return f;
}

// Finds the source's stored field by number; when none matches, it raises UnknownField with the
// table and column names.
const EngineFieldDescriptor& SourceField(const TResultDataField& column) {
    for (const EngineFieldDescriptor& f : column.source->table->StoredFields())
        if (f.fieldNumber == column.fieldNumber) return f;
    RaiseEngineError(status::UnknownField, column.source->tableName, column.columnName);
}

EngineFieldDescriptor ResultField(const TResultDataField& column) {
    // Result columns count from 1 and Row___No is stored field 1, so result column 1 becomes
    // stored field 2.
    const auto number = static_cast<std::uint16_t>(column.resultColumn + 1);
    if (!column.computed && column.aggregate == AggregateKind::None) {
        const EngineFieldDescriptor& s = SourceField(column);
        // An auto-increment source field becomes a plain Int32 with no subtype and zero size.
        if (s.IsAutoIncrement()) return NewField(number, column.resultName, ExprType::Int32, 0, 0, 0);
        return NewField(number, column.resultName, s.fieldType, s.subType, s.size, s.decimals);
    }
    // AVG is always stored as Float with size and decimals 0, keeping only the column's subtype.
    if (column.aggregate == AggregateKind::Avg)
        return NewField(number, column.resultName, ExprType::Float, column.subType, 0, 0);
    const bool string = column.dataType == ExprType::String;
    // A string's stored size is one less than the column's, so 31 becomes 30; a size of 0 stays 0.
    const std::uint8_t size = string && column.size > 0 ? static_cast<std::uint8_t>(column.size - 1) : column.size;
    return NewField(number, column.resultName, column.dataType, column.subType, size, column.decimals);
}

// Appends key fields with the same one-place shift as ResultField, so Add(0) keys on Row___No;
// adding past MaxKeyFields raises BadIndexField.
struct TIndexBuilder {
    TIndexDescriptor index;
    void Add(std::uint16_t resultColumn, bool descending) {
        if (index.fieldCount >= idx::MaxKeyFields) RaiseEngineError(status::BadIndexField);
        index.fieldNumbers[index.fieldCount] = static_cast<std::uint16_t>(resultColumn + 1);
        index.fieldDescending[index.fieldCount] = descending ? 1 : 0;
        ++index.fieldCount;
    }
};

TIndexDescriptor NewIndex(const char* name) {
    TIndexDescriptor d;
    d.name = name;
    d.compression = kKeyCompression;
    return d;
}

TIndexDescriptor OrderByIndex(const TParsedStatement& query) {
    TIndexBuilder b{NewIndex("")};
    bool allDescending = true;
    for (const auto& item : query.orderBy) {
        b.Add(item->columnNumber, item->descending);
        allDescending = allDescending && item->descending;
    }
    b.index.descending = allDescending ? 1 : 0;
    b.index.caseInsensitive = query.noCase ? 1 : 0;
    return b.index;
}

// GROUP BY keys are always ascending, whatever order the statement gives.
TIndexDescriptor GroupByIndex(const TParsedStatement& query) {
    TIndexBuilder b{NewIndex("GroupBy")};
    for (const auto& item : query.groupBy) b.Add(item->columnNumber, false);
    return b.index;
}

// Keys on every result column, so a statement with more than MaxKeyFields columns raises
// BadIndexField.
TIndexDescriptor DistinctIndex(const TParsedStatement& query) {
    TIndexBuilder b{NewIndex("Distinct")};
    for (const auto& column : query.resultFields) b.Add(column->resultColumn, false);
    return b.index;
}

// A GROUP BY key takes precedence over DISTINCT, and an aggregate-only statement gets no grouping
// key at all. Without ORDER BY, that key alone becomes the unnamed primary index. When the ORDER
// BY key equals it, one index serves both and the binding records this. Otherwise the ORDER BY key
// leads and the grouping or DISTINCT index follows as a second index under its own name.
std::vector<TIndexDescriptor> ResultIndexes(const TParsedStatement& query, TStatementBinding& binding) {
    std::optional<TIndexDescriptor> second;
    if (query.grouped && !binding.aggregateOnly) second = GroupByIndex(query);
    else if (query.distinct) second = DistinctIndex(query);
    if (!query.hasOrderBy) {
        if (!second) return {};
        second->name.clear();
        return {*second};
    }
    TIndexDescriptor primary = OrderByIndex(query);
    if (second && IndexDefinitionsEqual(primary, *second)) {
        binding.primaryIndexServesGrouping = true;
        return {primary};
    }
    TIndexBuilder b{primary};
    // "Row___No" keeps equal keys in insertion order, where the key has room.
    if (b.index.fieldCount < idx::MaxKeyFields) b.Add(0, false);
    std::vector<TIndexDescriptor> indexes{b.index};
    if (second) indexes.push_back(*second);
    return indexes;
}

}  // namespace

// Flags are compared only as zero or nonzero. A field count above MaxKeyFields counts as unequal,
// which keeps the loop inside the arrays.
bool IndexDefinitionsEqual(const TIndexDescriptor& a, const TIndexDescriptor& b) {
    if (a.fieldCount != b.fieldCount || (a.descending != 0) != (b.descending != 0) ||
        (a.caseInsensitive != 0) != (b.caseInsensitive != 0) || a.fieldCount > idx::MaxKeyFields)
        return false;
    for (std::size_t i = 0; i < a.fieldCount; ++i) {
        if (a.fieldNumbers[i] != b.fieldNumbers[i] || (a.fieldDescending[i] != 0) != (b.fieldDescending[i] != 0))
            return false;
    }
    return true;
}

TTableCreateArgs BuildResultTableArgs(const TParsedStatement& query, TStatementBinding& binding,
                                      std::uint16_t languageId) {
    TTableCreateArgs args;
    args.format.localeId = languageId;
    args.format.sortId = 0;
    args.format.blobBlockSize = kResultBlobBlockSize;
    args.format.description = kResultTableDescription;
    args.format.encrypted = query.encrypted;
    args.format.password = query.password;
    // Row___No is always field 1, numbered before any result column.
    args.fields.push_back(NewField(1, kRowNumberField, ExprType::Int32, fieldsubtype::AutoIncrement, 0, 0));
    for (const auto& column : query.resultFields) args.fields.push_back(ResultField(*column));
    args.indexes = ResultIndexes(query, binding);
    // When there are no indexes, the flag records it, and the keyless definition below still
    // provides a primary entry.
    args.noPrimaryIndex = args.indexes.empty();
    // A primary definition without key fields: rows stay in insertion order.
    if (args.noPrimaryIndex) args.indexes.push_back(NewIndex(""));
    return args;
}

// Skips Row___No only when it is field 1, then numbers the rest consecutively. For example, stored
// Row___No, A, B gives A = 1 and B = 2, and with hasAvg a computed Avg__Count = 3.
FieldDescriptorList ResultLogicalFields(const FieldDescriptorList& stored, bool hasAvg) {
    FieldDescriptorList fields;
    for (const EngineFieldDescriptor& f : stored) {
        if (f.name == kRowNumberField && f.fieldNumber == 1) continue;
        fields.push_back(f);
        fields.back().fieldNumber = static_cast<std::uint16_t>(fields.size());
    }
    if (hasAvg) {
        EngineFieldDescriptor count = NewField(static_cast<std::uint16_t>(fields.size() + 1), kAvgCountField,
                                               ExprType::Int32, 0, 0, 0);
        count.computed = 1;
        fields.push_back(count);
    }
    return fields;
}

}  // namespace orrisel::engine
