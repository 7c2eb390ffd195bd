#include "engine/sql/SourceDataLink.h"

#include "engine/sql/SqlCorrelation.h"
#include "engine/sql/SqlStatementItems.h"

namespace orrisel::engine {

void TSourceDataLink::AddCondition(std::uint8_t joinKind, std::int32_t op, ExprNodePtr joined) {
    if (!condition) {
        kind = joinKind;
        compareOperator = op;
        condition = std::move(joined);
        return;
    }
    AppendWithAnd(condition, std::move(joined));
    if (joinKind != JoinKind::Plain) kind = joinKind;
}

void AddLink(TSourceDataFile& source, std::uint8_t kind, std::int32_t op, TSourceDataFile& target,
             ExprNodePtr condition) {
    for (auto& link : source.links) {
        if (link->target == &target && (link->kind == kind || link->kind == JoinKind::Plain)) {
            link->AddCondition(kind, op, std::move(condition));
            return;
        }
    }
    auto link = std::make_unique<TSourceDataLink>();
    link->owner = &source;
    link->target = &target;
    link->kind = kind;
    link->compareOperator = op;
    link->condition = std::move(condition);
    source.links.push_back(std::move(link));
}

bool IsJoinTarget(const std::vector<std::unique_ptr<TSourceDataFile>>& sources, const TSourceDataFile& target) {
    for (const auto& source : sources) {
        for (const auto& link : source->links) {
            if (link->target == &target && link->kind != JoinKind::Plain) return true;
        }
    }
    return false;
}

}  // namespace orrisel::engine
