#pragma once
// A nesting step of a statement's sources: from an outer source to an inner
// (target) one, with the join condition that ties the target's rows to the
// outer row.
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/expr/ExprNode.h"

namespace orrisel::engine {

struct TSourceDataFile;

namespace JoinKind {
inline constexpr std::uint8_t Plain = 0, Inner = 1, LeftOuter = 2;
}

struct TSourceDataLink {
    TSourceDataFile* owner = nullptr;
    std::uint8_t kind = JoinKind::Plain;
    std::int32_t compareOperator = 0;  // of the first condition joined in
    TSourceDataFile* target = nullptr;
    // Comparisons with the outer table's columns on the left and the
    // target's on the right, joined by AND; as parsed (each run copies it).
    ExprNodePtr condition;
    bool matched = false;  // the target gave a row for the current outer row

    // Takes the kind and the condition when it had none, else joins the new
    // condition to the old one with AND.
    void AddCondition(std::uint8_t joinKind, std::int32_t op, ExprNodePtr joined);
};

using TSourceDataLinks = std::vector<std::unique_ptr<TSourceDataLink>>;

}  // namespace orrisel::engine
