/*
 * Prepares a statement's sources for nested-loop joining. Each source is first chained to the next
 * by a plain link. The AND tree of the statement condition is then walked: a comparison between
 * columns of two different sources becomes an inner or left-outer link, and an OR, NOT or
 * one-sided comparison spanning several sources moves to the binding's residual condition.
 * MakeJoin raises the nesting levels so that a link's target lies deeper than its owner. The
 * sources are then sorted and renumbered by level, redundant plain links are pruned, and an SQL
 * error is raised unless each source has at most one incoming link and all are reachable from the
 * first.
 */
#include "engine/sql/JoinDistribution.h"

#include <algorithm>

#include "engine/expr/ExprError.h"
#include "engine/sql/SqlCorrelation.h"
#include "engine/sql/SqlTreeWalks.h"

namespace orrisel::engine {
namespace {

// A condition for `target` joins an existing link of the same kind or a
// plain one; otherwise a new link is appended to the source.
void AddLink(TSourceDataFile& source, std::uint8_t kind, std::int32_t op, TSourceDataFile& target,
             ExprNodePtr condition) {
    // An existing link to the same target takes the condition when its kind matches or it is still
    // plain, so conditions between two sources are handed to one link instead of giving the target
    // a second incoming link, which PruneLinks rejects.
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

// Some source has an inner or outer link to `target`.
bool IsJoinTarget(const TOwnedList<TSourceDataFile>& sources, const TSourceDataFile& target) {
    for (const auto& source : sources) {
        for (const auto& link : source->links) {
            // Plain links do not count, since they are only the default chain.
            if (link->target == &target && link->kind != JoinKind::Plain) return true;
        }
    }
    return false;
}

// Rewrites the condition tree in place; `residual_` is the binding's own pointer, so the
// conditions moved there reach the caller.
class TJoinDistributor {
public:
    TJoinDistributor(const TOwnedList<TSourceDataFile>& sources, ExprNodePtr& residual)
        : sources_(sources), residual_(residual) {}

    // True when the node left the tree (joined or gone to the residual
    // condition); an AND that keeps one operand is replaced by it.
    bool Distribute(ExprNodePtr& slot);

private:
    bool DistributeAnd(ExprNodePtr& slot);
    bool DistributeComparison(ExprNodePtr& slot);
    void ToResidual(ExprNodePtr& slot) { AppendWithAnd(residual_, std::move(slot)); }
    void MakeJoin(ExprNodePtr node);

    const TOwnedList<TSourceDataFile>& sources_;
    ExprNodePtr& residual_;
};

bool TJoinDistributor::Distribute(ExprNodePtr& slot) {
    ExpressionNode& node = *slot;
    const bool andNode = node.kind == NodeKind::Binary && node.code == ExprCode::And;
    const bool orNode = node.kind == NodeKind::Binary && node.code == ExprCode::Or;
    const bool notNode = node.kind == NodeKind::Unary && node.code == ExprCode::Not;
    if (andNode) return DistributeAnd(slot);
    if (orNode || notNode) {
        // An OR or NOT whose correlation is not marked several stays in the condition; otherwise
        // it cannot become a link and is moved whole to the residual.
        if (!GetSingleCorrelation(sources_, node).several) return false;
        ToResidual(slot);
        return true;
    }
    if (IsComparison(node)) return DistributeComparison(slot);
    return false;
}

bool TJoinDistributor::DistributeAnd(ExprNodePtr& slot) {
    // Both operands are distributed before the AND itself is decided; when both leave, the AND
    // node is dropped too.
    const bool leftGone = Distribute(slot->left);
    const bool rightGone = Distribute(slot->right);
    if (leftGone && rightGone) {
        slot.reset();
        return true;
    }
    // The temporary takes the surviving child before the assignment destroys the old AND node that
    // owns it; the function still returns false because one operand remains.
    if (leftGone) slot = ExprNodePtr(std::move(slot->right));
    else if (rightGone) slot = ExprNodePtr(std::move(slot->left));
    return false;
}

bool TJoinDistributor::DistributeComparison(ExprNodePtr& slot) {
    ExpressionNode& node = *slot;
    const bool leftColumns = HasColumns(*node.left);
    const bool rightColumns = HasColumns(*node.right);
    // With columns on both sides, each side must resolve to one source; sides from the same source
    // are a filter on that table and stay in the condition.
    if (leftColumns && rightColumns) {
        const TCorrelation l = GetSingleCorrelation(sources_, *node.left);
        const TCorrelation r = GetSingleCorrelation(sources_, *node.right);
        if (l.several || r.several) {
            RaiseSqlError("The join condition cannot contain multiple table correlation names in either the left "
                          "or right operand in WHERE or JOIN clause");
        }
        if (l.source == r.source) return false;
        MakeJoin(std::move(slot));
        return true;
    }
    if (!leftColumns && !rightColumns) return false;
    // With columns on one side only, the operands are exchanged so the column side comes first;
    // the comparison goes to the residual only when it spans several sources.
    if (rightColumns) ExchangeOperands(node);
    if (!GetSingleCorrelation(sources_, node).several) return false;
    ToResidual(slot);
    return true;
}

void TJoinDistributor::MakeJoin(ExprNodePtr node) {
    // A joinKind of 0 or 1 gives an inner link and any other value a left-outer one.
    const std::uint8_t kind = node->joinKind == 0 || node->joinKind == 1 ? JoinKind::Inner : JoinKind::LeftOuter;
    TSourceDataFile* a = GetSingleCorrelation(sources_, *node->left).source;
    TSourceDataFile* b = GetSingleCorrelation(sources_, *node->right).source;
    if (a == nullptr || b == nullptr) {
        RaiseSqlError("Internal join error attempting to validate table correlation names involved in join");
    }
    const auto joinedTo = [](const TSourceDataFile& from, const TSourceDataFile& to) {
        return std::any_of(from.links.begin(), from.links.end(), [&](const auto& link) {
            return link->target == &to && link->kind != JoinKind::Plain;
        });
    };
    const auto exchange = [&] {
        std::swap(a, b);
        ExchangeOperands(*node);
    };
    const auto atLeast = [](TSourceDataFile& s, std::uint16_t level) { s.level = std::max(s.level, level); };
    // After this chain, `a` owns the link and `b` is its target. An existing join in either
    // direction fixes the direction, and the target is put at least one level deeper.
    if (joinedTo(*a, *b)) {
        atLeast(*b, a->level + 1);
    } else if (joinedTo(*b, *a)) {
        exchange();
        atLeast(*b, a->level + 1);
    } else if (a->level > b->level) {
        if (kind == JoinKind::Inner && IsJoinTarget(sources_, *a)) b->level = a->level + 1;
        else exchange();
    } else if (kind == JoinKind::Inner && IsJoinTarget(sources_, *b) && !IsJoinTarget(sources_, *a)) {
        // Example: `a` and `b` are both at level 1 and the join is inner, with only `b` already a
        // join target. `a` moves to level 2, and after the exchange the link runs from `b` at
        // level 1 to `a` at level 2.
        a->level = b->level + 1;
        exchange();
    }
    // The operator is read before the node is moved into the link.
    const std::int32_t op = node->code;
    AddLink(*a, kind, op, *b, std::move(node));
}

void SortByLevel(TParsedStatement& query) {
    // The stable sort keeps the written order among equal levels, and the renumbering makes levels
    // 1..n. For example, levels {1,3,1} become the order s0,s2,s1 with levels 1,2,3.
    std::stable_sort(query.sources.begin(), query.sources.end(),
                     [](const auto& x, const auto& y) { return x->level < y->level; });
    std::uint16_t level = 0;
    for (auto& source : query.sources) source->level = ++level;
}

void PruneLinks(TParsedStatement& query) {
    for (auto& source : query.sources) {
        std::erase_if(source->links, [&](const auto& link) {
            // A plain link is dropped when its target is the first source or already a join
            // target, so the default chain only fills gaps the joins leave.
            return link->kind == JoinKind::Plain && (link->target->level == 1 || IsJoinTarget(query.sources, *link->target));
        });
    }
    // Incoming pointers are reset before being rebuilt, and a target met twice raises an error.
    for (auto& source : query.sources) source->incoming = nullptr;
    for (auto& source : query.sources) {
        for (auto& link : source->links) {
            TSourceDataFile& target = *link->target;
            if (target.incoming != nullptr) {
                RaiseSqlError("Internal join error - table correlation name \"" + target.correlationName +
                              "\" is target of multiple join conditions in WHERE or JOIN clause");
            }
            target.incoming = link.get();
        }
    }
}

// Every source must be reached from the first by the nested loops, or
// its rows would never be read.
std::size_t CountReached(const TSourceDataFile& source) {
    // Each link adds its target's whole subtree, so a source reached along two paths is counted
    // twice.
    std::size_t count = 1;
    for (const auto& link : source.links) count += CountReached(*link->target);
    return count;
}

void CheckReachable(const TParsedStatement& query) {
    const TSourceDataFile& first = *query.sources.front();
    // Together with the single-incoming rule, a count equal to the number of sources means each
    // source is reached exactly once from the first.
    if (first.incoming != nullptr || CountReached(first) != query.sources.size()) {
        RaiseSqlError("Internal join error attempting to validate table correlation names involved in join");
    }
}

}  // namespace

void PrepareJoins(TParsedStatement& query, TStatementBinding& binding) {
    auto& sources = query.sources;
    for (auto& source : sources) {
        source->links.clear();
        // Each record buffer is sized to the table's record and filled with zeros.
        source->recordBuffer.assign(source->table->GetRecordSize(), 0);
    }
    for (std::size_t i = 0; i + 1 < sources.size(); ++i)
        AddLink(*sources[i], JoinKind::Plain, 0, *sources[i + 1], nullptr);
    binding.joinResidual.reset();
    // When distribution takes the whole condition, nothing is left to evaluate per row, so the
    // condition is reset.
    if (query.condition && TJoinDistributor(sources, binding.joinResidual).Distribute(query.condition))
        query.condition.reset();
    SortByLevel(query);
    PruneLinks(query);
    // With no sources, `front()` would be invalid, so the check is skipped.
    if (!sources.empty()) CheckReachable(query);
}

}  // namespace orrisel::engine
