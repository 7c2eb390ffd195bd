#pragma once
// The layout of a SELECT's result table ("Query Result Set"): its stored
// fields, its indexes for ORDER BY, GROUP BY and DISTINCT, and the field
// list its readers see.
#include <cstdint>

#include "engine/table/DataFile.h"
#include "engine/format/IndexFormat.h"
#include "engine/sql/SqlParsedStatement.h"
#include "engine/sql/SqlStatementBinding.h"

namespace orrisel::engine {

inline constexpr const char* kRowNumberField = "Row___No";
inline constexpr const char* kAvgCountField = "Avg__Count";
inline constexpr const char* kResultTableDescription = "Query Result Set";
inline constexpr std::uint16_t kResultBlobBlockSize = 512;
inline constexpr std::size_t kMaxDistinctColumns = 16;

// Same field count, descending and case flags, and field by field the same
// numbers and descending flags.
bool IndexDefinitionsEqual(const TIndexDescriptor& a, const TIndexDescriptor& b);

// What the result table is created from: "Row___No" and one field per bound
// result column, the indexes of the statement, its locale `languageId`.
// Notes in the binding when the primary index serves the grouping or
// DISTINCT as well.
TTableCreateArgs BuildResultTableArgs(const TParsedStatement& statement, TStatementBinding& binding,
                                      std::uint16_t languageId);

// The reader's field list of the created table: the result columns numbered
// from 1, then the hidden row count when the statement averages.
FieldDescriptorList ResultLogicalFields(const FieldDescriptorList& stored, bool hasAvg);

}  // namespace orrisel::engine
