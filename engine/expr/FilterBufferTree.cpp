/*
 * Rebuilds an expression tree from a FilterBuffer laid out as the writer in FilterExpr.cpp lays it
 * out. Bytes 6 and 8 of the header give where the node area and the literal area start, and node
 * and literal offsets count from those starts. BufferReader walks the nodes recursively from node
 * offset 0. It fills operator, field and constant nodes, and resolves each field name through the
 * lookup to its number, type and size. Every offset is bounded by its area, children must lie
 * after their parent and depth is capped, so a damaged buffer ends in BadFilterExpression rather
 * than a read past the span.
 */
#include "engine/expr/FilterBufferTree.h"

#include <algorithm>
#include <cstring>

#include "engine/base/DbEngineError.h"
#include "engine/base/DbStatus.h"
#include "engine/format/StoredBytes.h"
#include "engine/expr/ExprError.h"

namespace orrisel::engine {

namespace {

// The header is five 16-bit words; only the last two, the starts of the node area and the literal
// area, are read here.
constexpr std::size_t kHeaderSize = 10;
// A node is a 32-bit class and a 32-bit operator code, followed by its 16-bit operands.
constexpr std::size_t kNodeHead = 8;
// These match NodeClass in FilterExpr.cpp and are cast straight to NodeKind.
constexpr std::uint32_t kUnary = 1, kBinary = 2, kOptions = 3, kField = 4, kConstant = 5;

class BufferReader {
public:
    BufferReader(std::span<const std::uint8_t> buffer, const TFilterFieldLookup& lookup, const std::string& fileName)
        : buffer_(buffer), lookup_(lookup), fileName_(fileName) {
        if (buffer_.size() < kHeaderSize) Bad();
        nodes_ = LoadU16(buffer_.data() + 6);
        literals_ = LoadU16(buffer_.data() + 8);
        // The areas must follow in order inside the span: with a 20-byte buffer, nodes_ 10 and
        // literals_ 18 pass, while literals_ 24 or nodes_ 4 are refused.
        if (nodes_ < kHeaderSize || nodes_ > literals_ || literals_ > buffer_.size()) Bad();
    }

    ExprNodePtr Node(std::size_t offset, int depth) {
        if (depth > kMaxExpressionDepth) Bad();
        const std::size_t at = nodes_ + offset;
        // Only the 8-byte head is checked here; each operand is checked by Operand as it is read,
        // against the literal start, so node data never runs into the literals.
        if (at + kNodeHead > literals_) Bad();
        const std::uint32_t nodeClass = LoadU32(buffer_.data() + at);
        const auto op = static_cast<std::int32_t>(LoadU32(buffer_.data() + at + 4));
        auto node = std::make_unique<ExpressionNode>();
        node->kind = static_cast<NodeKind>(nodeClass);
        switch (nodeClass) {
            case kUnary:
                node->code = op;
                node->left = Child(offset, Operand(at, 0), depth);
                break;
            case kBinary:
                node->code = op;
                node->left = Child(offset, Operand(at, 0), depth);
                node->right = Child(offset, Operand(at, 1), depth);
                break;
            case kOptions:
                node->code = op;
                node->caseInsensitive = Operand(at, 0) != 0;
                // The writer caps prefix lengths at 255, so the low byte holds the whole value.
                node->partialLength = static_cast<std::uint8_t>(Operand(at, 1) & 0xFF);
                node->left = Child(offset, Operand(at, 2), depth);
                node->right = Child(offset, Operand(at, 3), depth);
                break;
            case kField: FieldNode(at, *node); break;
            case kConstant: ConstantNode(at, *node); break;
            // A bare node of any other kind would reach the evaluator
            // without the operands it expects.
            default: Bad();
        }
        // An operator without its operands cannot be evaluated.
        const bool needsLeft = nodeClass == kUnary || nodeClass == kBinary || nodeClass == kOptions;
        const bool needsRight = nodeClass == kBinary || nodeClass == kOptions;
        if ((needsLeft && !node->left) || (needsRight && !node->right)) Bad();
        return node;
    }

private:
    // Every failed check of the reader ends here with the file name and never returns.
    [[noreturn]] void Bad() const { RaiseEngineError(status::BadFilterExpression, fileName_); }

    std::uint16_t Operand(std::size_t at, int index) const {
        const std::size_t position = at + kNodeHead + 2 * static_cast<std::size_t>(index);
        if (position + 2 > literals_) Bad();
        return LoadU16(buffer_.data() + position);
    }

    // Children lie after their parents, so a damaged buffer cannot loop.
    ExprNodePtr Child(std::size_t parent, std::uint16_t offset, int depth) {
        // Operand 0 means no child; the root is the only node at area offset 0, so no real child
        // can carry it.
        if (offset == 0) return nullptr;
        if (offset <= parent) Bad();
        return Node(offset, depth + 1);
    }

    std::span<const std::uint8_t> Literal(std::size_t offset, std::size_t length) const {
        const std::size_t at = literals_ + offset;
        // Written as a subtraction so a huge length cannot wrap the sum past the check.
        if (at > buffer_.size() || length > buffer_.size() - at) Bad();
        return buffer_.subspan(at, length);
    }

    void FieldNode(std::size_t at, ExpressionNode& node) const {
        const std::size_t start = literals_ + Operand(at, 1);
        // The name is read up to its zero byte, which must lie inside the buffer; a name that runs
        // to the end of the span is refused.
        if (start >= buffer_.size()) Bad();
        const auto* text = buffer_.data() + start;
        const auto* end = std::find(text, buffer_.data() + buffer_.size(), std::uint8_t{0});
        if (end == buffer_.data() + buffer_.size()) Bad();
        node.columnName.assign(reinterpret_cast<const char*>(text), static_cast<std::size_t>(end - text));
        node.text = node.columnName;
        ExprFieldInfo field;
        // An unknown name raises UnknownField with that name, not BadFilterExpression.
        if (!lookup_(node.columnName, field)) RaiseEngineError(status::UnknownField, fileName_, node.columnName);
        node.fieldNumber = field.number;
        node.dataType = field.type;
        node.subType = field.subType;
        node.size = field.size;
        node.decimals = field.decimals;
    }

    void ConstantNode(std::size_t at, ExpressionNode& node) const {
        node.dataType = static_cast<std::uint8_t>(Operand(at, 0) & 0xFF);
        node.size = static_cast<std::uint8_t>(Operand(at, 1) & 0xFF);
        // A one-byte string constant is only the terminator, which is what the writer emits for
        // empty text, so an empty string literal is read as a null value.
        if (node.dataType == ExprType::String && node.size == 1) {
            node.isNull = true;
            return;
        }
        const auto bytes = Literal(Operand(at, 2), node.size);
        std::memcpy(node.value.data(), bytes.data(), bytes.size());
        // Zeroing the last value byte keeps a string constant terminated even when its literal
        // fills the whole value.
        if (node.dataType == ExprType::String) node.value[kExprValueSize - 1] = 0;
    }

    std::span<const std::uint8_t> buffer_;
    const TFilterFieldLookup& lookup_;
    const std::string& fileName_;
    std::size_t nodes_ = 0;
    std::size_t literals_ = 0;
};

}  // namespace

ExprNodePtr ConvertFilterBuffer(std::span<const std::uint8_t> buffer, const TFilterFieldLookup& lookup,
                                const std::string& fileName) {
    // Depth starts at 1 for the root, and each Child adds one.
    return BufferReader(buffer, lookup, fileName).Node(0, 1);
}

}  // namespace orrisel::engine
