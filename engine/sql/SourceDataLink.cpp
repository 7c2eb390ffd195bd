/*
 * Builds up a link's join condition one comparison at a time, joining later ones on with AND.
 */
#include "engine/sql/SourceDataLink.h"

#include "engine/sql/SqlTreeWalks.h"

namespace orrisel::engine {

void TSourceDataLink::AddCondition(std::uint8_t joinKind, std::int32_t op, ExprNodePtr joined) {
    if (!condition) {
        kind = joinKind;
        compareOperator = op;
        condition = std::move(joined);
        return;
    }
    AppendWithAnd(condition, std::move(joined));
    // A Plain kind keeps the kind already set, and compareOperator stays that of the first
    // condition.
    if (joinKind != JoinKind::Plain) kind = joinKind;
}

}  // namespace orrisel::engine
