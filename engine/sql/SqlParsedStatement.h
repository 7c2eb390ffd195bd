#pragma once
// What the parser makes of one statement text: its kind, lists, options,
// INTO name, condition and "?" markers. A new parse starts from a fresh
// value.
//
// Trees. The parsed trees (the condition, the join-link conditions and
// the residual that binding splits off it, the INSERT/UPDATE values) own
// the "?" markers and are never changed by execution: each run copies them
// with the parameter values of that moment (see SqlStatementRun.h).
// Binding completes the items in place (the fields marked "binder" in
// SqlStatementItems.h): it opens the sources, expands "*", types the
// columns, and moves the condition's join comparisons into the sources'
// links and its parts spanning several sources into the binding's
// `joinResidual`. Execution reads the statement and changes no more than
// the sources' current rows and what their open tables hold.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/expr/ExprNode.h"
#include "engine/sql/SqlStatementItems.h"

namespace orrisel::engine {

namespace StatementKind {
inline constexpr std::uint8_t None = 0, Select = 1, Insert = 2, Update = 3, Delete = 4;
}

struct TParsedStatement {
    std::uint8_t kind = StatementKind::None;
    bool openWritable = false;  // the live request; INTO clears, DML sets it
    bool distinct = false;      // binding clears it for a grouped SELECT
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

    // The read frame one source's open leaves standing for the run's first
    // read, shared by every source table (which forget it when destroyed).
    std::unique_ptr<TStandingFrame> standingFrame = std::make_unique<TStandingFrame>();
    TOwnedList<TSourceDataFile> sources;
    TOwnedList<TResultDataField> resultFields;
    TOwnedList<TUpdateDataField> updateFields;
    TOwnedList<TUpdateDataValue> updateValues;
    TOwnedList<TOrderByDataField> orderBy;
    TOwnedList<TGroupByDataField> groupBy;
    // Every ON and WHERE condition joined with AND; for a SELECT, what
    // binding leaves of it once the joins are taken out.
    ExprNodePtr condition;
    // The "?" markers of the condition and value trees in the order values
    // are given to them; the trees own the nodes.
    std::vector<ExpressionNode*> parameters;
};

}  // namespace orrisel::engine
