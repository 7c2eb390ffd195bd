/*
 * Implements the node's lifetime and storage: iterative freeing of trees, depth-capped deep
 * copies, typed reads and writes of the 255 value bytes, and small helpers for comparison codes,
 * keyword matching, aggregate names and node creation. Every setter zero-fills the whole value
 * array first, so bytes past the stored type read as zero.
 */
#include "engine/expr/ExprNode.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "engine/expr/ExprError.h"

namespace orrisel::engine {

namespace {
// Frees a subtree without recursion and without a stack of its own: a node
// with a left child is turned right (the child lifted above it) until the
// node in hand has none, which then goes with only its right subtree kept.
// Each node is freed childless, so its own destructor does no work.
void FreeSubtree(ExprNodePtr node) {
    // Each rotation moves one node off the left spine, so the loop ends once every node has been
    // freed.
    while (node) {
        if (node->left) {
            ExprNodePtr lifted = std::move(node->left);
            node->left = std::move(lifted->right);
            lifted->right = std::move(node);
            node = std::move(lifted);
        } else {
            ExprNodePtr next = std::move(node->right);
            node.reset();
            node = std::move(next);
        }
    }
}
}  // namespace

// A tree is freed at every statement's close and every run's copy: the
// walk needs no allocation.
ExpressionNode::~ExpressionNode() {
    // Moving a child out leaves the member empty before FreeSubtree runs.
    if (left) FreeSubtree(std::move(left));
    if (right) FreeSubtree(std::move(right));
}

void ExpressionNode::CopyFieldsFrom(const ExpressionNode& o) {
    text = o.text;
    columnName = o.columnName;
    correlationName = o.correlationName;
    value = o.value;
    CopyTypeFieldsFrom(o);
}

namespace {
template <typename T>
T Load(const std::array<std::uint8_t, kExprValueSize>& bytes) {
    // memcpy reads in host byte order and works at any alignment.
    T v;
    std::memcpy(&v, bytes.data(), sizeof v);
    return v;
}
template <typename T>
void Store(std::array<std::uint8_t, kExprValueSize>& bytes, T v) {
    // Zero-filling first makes wider reads see zeros: SetInt16(-1) followed by AsInt32 gives
    // 65535.
    bytes.fill(0);
    std::memcpy(bytes.data(), &v, sizeof v);
}
}  // namespace

std::int16_t ExpressionNode::AsInt16() const { return Load<std::int16_t>(value); }
std::uint16_t ExpressionNode::AsUInt16() const { return Load<std::uint16_t>(value); }
std::int32_t ExpressionNode::AsInt32() const { return Load<std::int32_t>(value); }
std::int64_t ExpressionNode::AsInt64() const { return Load<std::int64_t>(value); }
double ExpressionNode::AsDouble() const { return Load<double>(value); }

std::string ExpressionNode::AsString() const {
    const auto* begin = reinterpret_cast<const char*>(value.data());
    // Stops at 254 bytes even when there is no terminator.
    return std::string(begin, strnlen(begin, kExprValueSize - 1));
}

void ExpressionNode::SetInt16(std::int16_t v) { Store(value, v); }
void ExpressionNode::SetUInt16(std::uint16_t v) { Store(value, v); }
void ExpressionNode::SetInt32(std::int32_t v) { Store(value, v); }
void ExpressionNode::SetInt64(std::int64_t v) { Store(value, v); }
void ExpressionNode::SetDouble(double v) { Store(value, v); }

void ExpressionNode::SetString(const std::string& s) {
    value.fill(0);
    // The text is cut by bytes at 254, and the last byte stays zero as the terminator.
    std::memcpy(value.data(), s.data(), std::min(s.size(), kExprValueSize - 1));
}

namespace {
ExprNodePtr CopyTree(const ExpressionNode* node, int depth) {
    if (!node) return nullptr;
    // The root is depth 1, so trees of 256 levels copy and a 257th level raises 11949; this also
    // bounds the recursion.
    if (depth > kMaxExpressionDepth) RaiseDepthError();
    auto copy = std::make_unique<ExpressionNode>();
    copy->CopyFieldsFrom(*node);
    copy->left = CopyTree(node->left.get(), depth + 1);
    copy->right = CopyTree(node->right.get(), depth + 1);
    return copy;
}
}  // namespace

ExprNodePtr CopyExpressionTree(const ExpressionNode* node) { return CopyTree(node, 1); }

// Resetting runs the iterative destructor over the whole tree.
void FreeExpressionTree(ExprNodePtr node) { node.reset(); }

std::int32_t MirroredComparison(std::int32_t op) {
    switch (op) {
        case ExprCode::Less: return ExprCode::Greater;
        case ExprCode::Greater: return ExprCode::Less;
        case ExprCode::LessEqual: return ExprCode::GreaterEqual;
        case ExprCode::GreaterEqual: return ExprCode::LessEqual;
        default: return op;
    }
}

bool SameTextIgnoreCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    // Only a to z change; bytes of 0x80 and above compare as they are.
    auto upper = [](unsigned char c) { return c >= 'a' && c <= 'z' ? c - 32 : c; };
    for (std::size_t i = 0; i < a.size(); ++i)
        if (upper(static_cast<unsigned char>(a[i])) != upper(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

std::int32_t AggregateCode(const std::string& name) {
    static constexpr std::pair<const char*, std::int32_t> kNames[] = {
        {"SUM", ExprCode::Sum}, {"COUNT", ExprCode::Count}, {"MIN", ExprCode::Min},
        {"MAX", ExprCode::Max}, {"AVG", ExprCode::Avg}};
    for (const auto& [word, code] : kNames) {
        if (SameTextIgnoreCase(name, word)) return code;
    }
    return 0;
}

ExprNodePtr MakeNode(NodeKind kind, std::int32_t code, std::string text) {
    auto node = std::make_unique<ExpressionNode>();
    node->kind = kind;
    node->code = code;
    node->text = std::move(text);
    // Cut by bytes, without regard to character boundaries.
    if (node->text.size() > kExprTextMax) node->text.resize(kExprTextMax);
    return node;
}

}  // namespace orrisel::engine
