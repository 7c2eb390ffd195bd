#pragma once
// The engine's compiled SQL statement: what one statement text turns into.
// Parsing fills the statement kind, lists, options, the condition and the
// parameter markers; binding and execution complete it.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/ExprParser.h"
#include "engine/SqlStatementItems.h"

namespace orrisel::engine {

namespace StatementKind {
inline constexpr std::uint8_t None = 0, Select = 1, Insert = 2, Update = 3, Delete = 4;
}

template <typename T>
using TOwnedList = std::vector<std::unique_ptr<T>>;

class TDataQuery {
public:
    TDataQuery() = default;
    TDataQuery(const TDataQuery&) = delete;
    TDataQuery& operator=(const TDataQuery&) = delete;

    // Stored with a trailing separator; put in front of table names that
    // are not path-qualified.
    void SetDatabaseDirectory(std::string_view directory);
    const std::string& DatabaseDirectory() const { return databaseDirectory_; }

    // The first half of preparing: the text goes to the parser and every
    // result of an earlier parse is dropped (the writable request stays).
    void ResetForParse(std::string_view sqlText);
    // Parses the text under the fixed US format settings; raises 11949.
    void ParseStatement();

    TExpressionParser& Parser() { return parser_; }

    std::uint8_t kind = StatementKind::None;
    bool openWritable = false;  // the live request; INTO clears, DML sets it
    bool distinct = false;
    bool hasAvg = false;
    bool hasComputedColumns = false;
    bool hasJoin = false;
    bool hasCondition = false;
    bool hasOrderBy = false;
    bool grouped = false;
    bool intoMemory = false;
    bool withLocks = false;
    bool encrypted = false;
    bool noCase = false;
    std::string intoName;
    std::string password;

    TOwnedList<TSourceDataFile> sources;
    TOwnedList<TResultDataField> resultFields;
    TOwnedList<TUpdateDataField> updateFields;
    TOwnedList<TUpdateDataValue> updateValues;
    TOwnedList<TOrderByDataField> orderBy;
    TOwnedList<TGroupByDataField> groupBy;
    ExprNodePtr condition;
    // The "?" markers of the condition and value trees in the order values
    // are given to them; the trees own the nodes.
    std::vector<ExpressionNode*> parameters;

private:
    std::string databaseDirectory_;
    TExpressionParser parser_;
};

}  // namespace orrisel::engine
