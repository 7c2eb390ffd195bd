#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "../ExprTestSupport.h"
#include "engine/expr/ExprNode.h"

namespace orrisel::engine {
namespace {

using testing::Render;

// A node whose text names it, so a tree's shape can be read back whole.
ExprNodePtr Leaf(int n) { return MakeNode(NodeKind::Column, 0, "n" + std::to_string(n)); }

constexpr int Depth = 100000;

// `Depth` nodes, each hanging below the next on the given side.
ExprNodePtr Chain(ExprNodePtr ExpressionNode::*side) {
    ExprNodePtr root = Leaf(0);
    for (int i = 1; i < Depth; ++i) {
        ExprNodePtr up = Leaf(i);
        (*up).*side = std::move(root);
        root = std::move(up);
    }
    return root;
}

// The chain turning at every node, a leaf on the side it does not go on.
ExprNodePtr Zigzag() {
    ExprNodePtr root = Leaf(0);
    for (int i = 1; i < Depth; ++i) {
        ExprNodePtr up = Leaf(i);
        const bool leftward = i % 2 == 0;
        (leftward ? up->left : up->right) = std::move(root);
        (leftward ? up->right : up->left) = Leaf(-i);
        root = std::move(up);
    }
    return root;
}

// Chains far deeper than any stack allows a recursive free to walk, in every
// direction a tree can grow; the sanitizers of the test build see any node
// freed twice, touched after its free or never freed.
TEST(ExprNodeTest, DeepTreesOfEveryShapeAreFreedWithoutRecursion) {
    const std::vector<std::pair<const char*, std::function<ExprNodePtr()>>> shapes = {
        {"left chain", [] { return Chain(&ExpressionNode::left); }},
        {"right chain", [] { return Chain(&ExpressionNode::right); }},
        {"zigzag with leaves on both sides", Zigzag},
    };
    for (const auto& [name, build] : shapes) {
        SCOPED_TRACE(name);
        ExprNodePtr tree = build();
        ASSERT_NE(tree, nullptr);
        tree.reset();
    }
}

// A subtree taken out before its parent goes stays whole, and the parent's
// free reaches only what it still holds.
TEST(ExprNodeTest, FreeingATreeLeavesASubtreeMovedOutWhole) {
    auto tree = MakeNode(NodeKind::Binary, ExprCode::And, "AND");
    tree->left = MakeNode(NodeKind::Binary, ExprCode::Equal, "=");
    tree->left->left = Leaf(1);
    tree->left->right = Leaf(2);
    tree->right = MakeNode(NodeKind::Binary, ExprCode::Less, "<");
    tree->right->left = Leaf(3);
    tree->right->right = MakeNode(NodeKind::Unary, ExprCode::Negate, "-");
    tree->right->right->left = Leaf(4);
    const std::string kept = Render(tree->right.get());

    ExprNodePtr taken = std::move(tree->right);
    tree.reset();
    ASSERT_NE(taken, nullptr);
    EXPECT_EQ(Render(taken.get()), kept);
    ExprNodePtr copy = CopyExpressionTree(taken.get());
    taken.reset();
    EXPECT_EQ(Render(copy.get()), kept);
}

}  // namespace
}  // namespace orrisel::engine
