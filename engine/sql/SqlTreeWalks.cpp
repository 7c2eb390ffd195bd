#include "engine/sql/SqlTreeWalks.h"

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

namespace orrisel::engine {

namespace {

// The nodes a walk has still to visit, last in first out. A statement's
// trees are mostly a few nodes, walked several times per run: their
// pending nodes stay in place, a deep tree's go on to the heap.
template <typename Node>
class TPendingNodes {
public:
    bool Empty() const { return count_ == 0; }
    void Push(Node* node) {
        if (count_ < InPlace) near_[count_] = node;
        else far_.push_back(node);
        ++count_;
    }
    Node* Pop() {
        --count_;
        if (count_ < InPlace) return near_[count_];
        Node* node = far_.back();
        far_.pop_back();
        return node;
    }

private:
    static constexpr std::size_t InPlace = 32;
    std::array<Node*, InPlace> near_;
    std::vector<Node*> far_;  // the pending nodes past the first InPlace, in order
    std::size_t count_ = 0;
};

// Calls visit(node) in pre-order, left subtree before right.
template <typename Node, typename Visit>
void PreOrder(Node* root, Visit visit) {
    TPendingNodes<Node> pending;
    pending.Push(root);
    while (!pending.Empty()) {
        Node* node = pending.Pop();
        if (!node) continue;
        visit(*node);
        pending.Push(node->right.get());
        pending.Push(node->left.get());
    }
}

bool ContainsColumn(const ExpressionNode* tree) {
    bool found = false;
    PreOrder(tree, [&found](const ExpressionNode& n) { found = found || n.kind == NodeKind::Column; });
    return found;
}

bool IsComparisonCode(std::int32_t code) { return code >= ExprCode::Equal && code <= ExprCode::LessEqual; }

}  // namespace

void CollectParameters(ExpressionNode* tree, std::vector<ExpressionNode*>& parameters) {
    PreOrder(tree, [&parameters](ExpressionNode& n) {
        if (n.isParameter) parameters.push_back(&n);
    });
}

void MarkJoinComparisons(ExpressionNode& tree, std::uint8_t joinKind) {
    PreOrder(&tree, [joinKind](ExpressionNode& n) {
        if (n.kind == NodeKind::Binary && IsComparisonCode(n.code) && ContainsColumn(n.left.get()) &&
            ContainsColumn(n.right.get()))
            n.joinKind = joinKind;
    });
}

int TreeDepth(const ExpressionNode& tree) {
    int deepest = 0;
    std::vector<std::pair<const ExpressionNode*, int>> pending{{&tree, 1}};
    while (!pending.empty()) {
        auto [node, depth] = pending.back();
        pending.pop_back();
        deepest = std::max(deepest, depth);
        if (node->left) pending.emplace_back(node->left.get(), depth + 1);
        if (node->right) pending.emplace_back(node->right.get(), depth + 1);
    }
    return deepest;
}

bool IsNeverBoolean(const ExpressionNode& tree) {
    switch (tree.kind) {
        case NodeKind::Constant:
            // A quoted word may still turn out to name a boolean column.
            if (tree.isParameter) return false;
            return tree.isNull || (tree.dataType != ExprType::Boolean && tree.dataType != ExprType::String);
        case NodeKind::Unary: return tree.code == ExprCode::Negate || tree.code == ExprCode::Plus;
        case NodeKind::Binary: return tree.code >= ExprCode::Add && tree.code <= ExprCode::Divide;
        case NodeKind::Function: return true;
        default: return false;
    }
}

void AppendWithAnd(ExprNodePtr& tree, ExprNodePtr part) {
    if (!tree) {
        tree = std::move(part);
        return;
    }
    auto both = std::make_unique<ExpressionNode>();
    both->kind = NodeKind::Binary;
    both->code = ExprCode::And;
    both->text = "AND";
    both->left = std::move(tree);
    both->right = std::move(part);
    tree = std::move(both);
}

}  // namespace orrisel::engine
