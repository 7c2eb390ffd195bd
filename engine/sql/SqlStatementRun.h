#pragma once
// One run of a bound statement: the conditions copied from the parsed trees
// with the parameter values of the run and what they were installed as.
// Each run starts from a fresh value and drops the previous run's filters
// from their tables first; closing the statement drops them with the
// tables.
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "engine/expr/ExprNode.h"

namespace orrisel::engine {

class TDataFile;
class TFilter;
struct TSourceDataLink;

struct TStatementRun {
    // A filter installed on a source table, which owns it.
    struct TInstalledFilter {
        TDataFile* table = nullptr;
        TFilter* handle = nullptr;
    };

    // A SELECT of the statement has run: it is neither prepared again nor
    // redirected, and carries over from one run to the next.
    bool executed = false;
    std::uint32_t rowsAffected = 0;
    // A SELECT's result table holds no rows yet: its emptying is skipped.
    bool resultEmpty = false;
    std::vector<TInstalledFilter> filters;
    // Evaluated for each row combination: what neither a join link nor a
    // table filter takes.
    ExprNodePtr residualCondition;
    // Each join link's condition for this run.
    std::unordered_map<const TSourceDataLink*, ExprNodePtr> linkConditions;

    // The link's condition for this run; nullptr when it has none.
    const ExpressionNode* LinkCondition(const TSourceDataLink& link) const {
        const auto found = linkConditions.find(&link);
        return found == linkConditions.end() ? nullptr : found->second.get();
    }
};

}  // namespace orrisel::engine
