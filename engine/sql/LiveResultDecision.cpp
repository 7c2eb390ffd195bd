/*
 * Decides whether a SELECT can be served live from its single source table and, if so, reshapes
 * that table's reader-visible fields into the result columns. DecideLiveResult is the entry point:
 * it resets the binding's live flags, rejects any statement that is not writable or that is
 * distinct, joined, grouped or INTO, and then asks FindServingIndex for an index matching any
 * ORDER BY. Only after all of that passes does it mark the binding live and call
 * ProjectLiveColumns.
 */
#include "engine/sql/LiveResultDecision.h"

#include <optional>

#include "engine/index/IndexFile.h"
#include "engine/sql/QueryResultLayout.h"
#include "engine/sql/SqlColumnLookup.h"
#include "platform/os/Cp949.h"

namespace orrisel::engine {

// Builds the key an index would need for the ORDER BY, then looks first in the primary slot and
// then in secondary slots 1 through GetSecondaryIndexCount for one that IndexDefinitionsEqual
// accepts.
std::optional<std::uint8_t> FindServingIndex(const TParsedStatement& query) {
    TIndexDescriptor wanted;
    bool allDescending = true;
    for (const auto& item : query.orderBy) {
        const std::uint16_t n =
            DesignatedResultColumn(query.resultFields, item->columnNumber, item->correlationName, item->columnName, false);
        // DesignatedResultColumn's answer counts from 1, so the first result column is at index 0.
        const TResultDataField& column = *query.resultFields[n - 1u];
        // A computed or aggregate column has no stored field, so no index over the source can
        // order it.
        if (column.computed || column.aggregate != AggregateKind::None) return std::nullopt;
        if (wanted.fieldCount >= idx::MaxKeyFields) return std::nullopt;
        wanted.fieldNumbers[wanted.fieldCount] = column.fieldNumber;
        wanted.fieldDescending[wanted.fieldCount] = item->descending ? 1 : 0;
        ++wanted.fieldCount;
        allDescending = allDescending && item->descending;
    }
    // The index-wide descending flag is set only when every item is descending: ORDER BY a DESC, b
    // gives 0 with per-field flags 1, 0.
    wanted.descending = allDescending ? 1 : 0;
    wanted.caseInsensitive = query.noCase ? 1 : 0;
    TIndexFile& indexes = query.sources.front()->table->IndexFile();
    // The primary slot is skipped when the table has no primary index.
    if (!indexes.GetNoPrimaryIndex() && IndexDefinitionsEqual(indexes.GetIndexDescriptor(idx::PrimarySlot), wanted))
        return static_cast<std::uint8_t>(idx::PrimarySlot);
    for (int slot = 1; slot <= indexes.GetSecondaryIndexCount(); ++slot)
        if (IndexDefinitionsEqual(indexes.GetIndexDescriptor(slot), wanted)) return static_cast<std::uint8_t>(slot);
    return std::nullopt;
}

bool DecideLiveResult(const TParsedStatement& query, TStatementBinding& binding) {
    // Every flag is cleared first, so a false answer always leaves the binding non-live.
    binding.live = binding.liveWritable = binding.orderByServedByIndex = false;
    binding.liveIndexSlot = 0;
    const bool grouped = query.grouped || binding.aggregateOnly;
    if (!query.openWritable || query.distinct || query.sources.size() != 1 || query.hasJoin || grouped ||
        !query.intoName.empty())
        return false;
    // With no ORDER BY, any row order of the source is accepted and liveIndexSlot stays 0.
    if (query.hasOrderBy) {
        const std::optional<std::uint8_t> slot = FindServingIndex(query);
        if (!slot) return false;
        binding.orderByServedByIndex = true;
        binding.liveIndexSlot = *slot;
    }
    binding.live = binding.liveWritable = true;
    ProjectLiveColumns(query);
    return true;
}

void ProjectLiveColumns(const TParsedStatement& query) {
    TDataFile& table = *query.sources.front()->table;
    FieldDescriptorList fields;
    for (const auto& column : query.resultFields) {
        EngineFieldDescriptor f;
        if (column->computed) {
            f.fieldType = column->dataType;
            f.subType = column->subType;
            // A string's descriptor size is one less than the column's size, so a size of 21
            // becomes 20; a size of 0 stays 0.
            const bool string = column->dataType == ExprType::String && column->size > 0;
            f.size = string ? static_cast<std::uint8_t>(column->size - 1) : column->size;
            f.decimals = column->decimals;
            f.computed = 1;
            f.computedText = column->expressionText;
        } else {
            // When no stored field has this number, f keeps its defaults, which hold only the
            // number and name set below.
            for (const EngineFieldDescriptor& stored : table.StoredFields())
                if (stored.fieldNumber == column->fieldNumber) f = stored;
        }
        // Here the reader's field number is resultColumn itself, not resultColumn + 1 as in the
        // result table layout.
        f.fieldNumber = column->resultColumn;
        f.name = std::string(os::CutCp949(column->resultName, EngineFieldDescriptor::MaxName));
        fields.push_back(std::move(f));
    }
    // This replaces the field list that the table's readers see.
    table.Fields().SetLogicalFields(std::move(fields));
}

}  // namespace orrisel::engine
