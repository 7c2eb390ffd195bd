#pragma once
// What binding settles for a parsed statement beyond the items it completes
// (see SqlParsedStatement.h): how the rows are produced and where they go.
// Set from a fresh value at each parse.
//
// Files. A prepared SELECT that is not live holds its result table,
// created exclusive under a fresh temporary name in the session's private
// directory (or under its INTO name); a temporary result table's files are
// deleted when it goes. A live SELECT has none: its result is the first
// source table, and `live` stays true while the statement is closed.
#include <cstdint>
#include <memory>

#include "engine/expr/ExprNode.h"
#include "engine/sql/KeptResults.h"
#include "engine/table/DataFile.h"

namespace orrisel::engine {

struct TStatementBinding {
    bool aggregateOnly = false;  // every select item an aggregate: one row
    bool primaryIndexServesGrouping = false;
    bool live = false;           // the source itself is the result
    bool liveWritable = false;   // and may be edited through it
    bool orderByServedByIndex = false;
    std::uint8_t liveIndexSlot = 0;  // the source index serving ORDER BY
    // The parts of the parsed condition spanning several sources that no
    // join link takes; as parsed, with its "?" markers.
    ExprNodePtr joinResidual;
    // None while the statement is closed.
    std::unique_ptr<TDataFile> resultTable;
    // What a temporary result table was made from, for the session to keep
    // it by at the close (see KeptResults.h); `keepable` is false for an
    // INTO table, one in memory or an encrypted one.
    TResultDefinition resultDefinition;
    bool resultKeepable = false;
    // A temporary result just created and not yet run into: it holds no
    // rows. An INTO table is emptied by every run, since its emptying
    // writes change counters that other readers go by.
    bool resultFresh = false;
};

}  // namespace orrisel::engine
