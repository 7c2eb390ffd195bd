#pragma once
// The records a parsed SQL statement is made of: select-list items, source
// tables, GROUP BY and ORDER BY items, INSERT/UPDATE target columns and
// values. The parser fills the names; the binder completes the rest (the
// fields marked "binder"), in place: the items stay the parsed statement's.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/table/DataFile.h"
#include "engine/expr/ExprNode.h"
#include "engine/sql/SourceDataLink.h"

namespace orrisel::engine {

struct TSourceDataFile;

template <typename T>
using TOwnedList = std::vector<std::unique_ptr<T>>;

// Aggregate kind of a select-list item.
namespace AggregateKind {
inline constexpr std::uint8_t None = 0, Sum = 1, Min = 2, Max = 3, Avg = 4, Count = 5;
}

struct TResultDataField {
    TSourceDataFile* source = nullptr;  // binder
    std::string columnName;             // "*" for a star item
    std::uint16_t fieldNumber = 0;      // binder
    std::string correlationName;
    std::string resultName;  // alias or plain column name until bound
    std::uint16_t resultColumn = 0;  // binder
    bool computed = false;
    std::uint8_t dataType = 0, subType = 0, size = 0, decimals = 0;  // binder
    std::uint8_t aggregate = AggregateKind::None;
    std::string expressionText;  // source text of a computed item
    ExprNodePtr expression;
};

// A source or target table: the parser fills its names, the binder opens it.
struct TSourceDataFile {
    bool inMemory = false;
    std::uint16_t sourceNumber = 0;  // 1, 2, ... in the order written
    std::string tableName;           // file name, directory in front
    std::string correlationName;
    std::uint16_t level = 0;            // binder: position in the source list, from 1
    std::unique_ptr<TDataFile> table;   // binder: the open table; none once the statement is closed
    // A write's target or a SELECT's source as the statement's close left
    // it, closed: the next run opens this object again instead of building
    // another.
    std::unique_ptr<TDataFile> closedTable;
    FieldDescriptorList boundFields;     // binder: the fields its columns were resolved against
    std::vector<std::uint8_t> recordBuffer;  // the current row of this source
    TSourceDataLinks links;
    TSourceDataLink* incoming = nullptr;  // the link whose target this is
};

struct TGroupByDataField {
    std::string columnName;
    std::string correlationName;
    std::uint16_t columnNumber = 0;  // 0 when the item names a column
};

struct TOrderByDataField {
    std::string columnName;
    std::string correlationName;
    std::uint16_t columnNumber = 0;  // 0 when named; the binder fills it in
    bool descending = false;
};

struct TUpdateDataField {
    TSourceDataFile* source = nullptr;  // binder
    std::string columnName;             // as written
    std::uint16_t fieldNumber = 0;      // binder
    std::string correlationName;
    std::uint8_t dataType = 0, subType = 0, size = 0, decimals = 0;  // binder
    std::string storedFieldName;                                     // binder
    ExprNodePtr column;  // the parsed column reference
};

struct TUpdateDataValue {
    std::string valueText;  // source text of the value
    ExprNodePtr expression;
};

}  // namespace orrisel::engine
