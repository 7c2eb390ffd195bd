/*
 * Compiles a parsed filter node tree into FilterBuffer bytes. TFilterExpr owns every node it
 * creates and hands out raw pointers, which the parser links into a tree; it tracks depth so that
 * trees which are too deep are refused while they are built. GetFilterData runs FilterBufferWriter
 * over the tree: AND, OR and NOT become operator nodes, each comparison must have a field on one
 * side, and ConvertConstant puts constants into the compared field's stored form. Node bytes and
 * literal bytes grow in two vectors, kept under the 16-bit limit at every append, and are joined
 * behind the header at the end.
 */
#include "engine/expr/FilterExpr.h"

#include <algorithm>
#include <cstring>

#include "engine/expr/ExprNode.h"
#include "engine/base/ValueConvert.h"
#include "platform/data/DatabaseError.h"
#include "platform/os/DateText.h"
#include "platform/os/NumberText.h"

namespace orrisel::engine {

// Every refusal in the compiler and the parser goes through here, so all of them surface as the
// dataset's EDatabaseError.
void RaiseFilterError(const std::string& message) { throw data::EDatabaseError(message); }

namespace {

using namespace data;

// Node classes of the buffer.
namespace NodeClass {
inline constexpr std::uint32_t Unary = 1, Binary = 2, CompareWithOptions = 3, Field = 4, Constant = 5;
}
inline constexpr std::uint32_t kFieldOperator = 13, kConstantOperator = 14;
inline constexpr std::size_t kHeaderSize = 10;

// Little-endian: the low byte comes first.
void PutUInt16(std::uint8_t* at, std::uint16_t v) {
    at[0] = static_cast<std::uint8_t>(v);
    at[1] = static_cast<std::uint8_t>(v >> 8);
}

void PutUInt32(std::uint8_t* at, std::uint32_t v) {
    PutUInt16(at, static_cast<std::uint16_t>(v));
    PutUInt16(at + 2, static_cast<std::uint16_t>(v >> 16));
}

[[noreturn]] void RaiseTooLong() { RaiseFilterError("Filter expression is too long"); }

// A typed constant as the buffer holds it.
struct ConstantValue {
    std::uint16_t dataType = 0;
    std::vector<std::uint8_t> bytes;
};

template <typename T>
ConstantValue Fixed(std::uint16_t type, T value) {
    // Copies the value's bytes as they lie in memory, so the byte order is the machine's.
    ConstantValue c{type, std::vector<std::uint8_t>(sizeof value)};
    std::memcpy(c.bytes.data(), &value, sizeof value);
    return c;
}

ConstantValue TextConstant(const std::string& text) {
    ConstantValue c{fieldtype::String, {}};
    // At most 255 text bytes plus a zero terminator: a 300-character text becomes 256 bytes.
    c.bytes.assign(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(text.size(), 255)));
    c.bytes.push_back(0);
    return c;
}

bool BooleanOf(const TFilterNode& constant) {
    if (constant.constant == FilterConstant::Boolean) return constant.boolValue;
    // A parsed True or False word carries its own value; other text compared with a boolean field
    // goes through StrToBoolean.
    return StrToBoolean(constant.text);
}

std::int32_t RangedInteger(const std::string& text, std::int32_t low, std::int32_t high) {
    const std::int32_t v = os::StrToInt(text);
    // For ftSmallint the text '70000' passes StrToInt but fails the range, so it is refused here
    // instead of wrapping when narrowed.
    if (v < low || v > high) RaiseFilterError("Constant out of range");
    return v;
}

// The constant in the form of the field it is compared with.
ConstantValue ConvertConstant(const TFilterNode& c, const TFilterField& field) {
    const std::string& text = c.text;
    switch (field.type) {
        case ftString: return TextConstant(text);
        case ftSmallint: return Fixed(fieldtype::Int16, static_cast<std::int16_t>(RangedInteger(text, -32768, 32767)));
        case ftWord: return Fixed(fieldtype::UInt16, static_cast<std::uint16_t>(RangedInteger(text, 0, 65535)));
        case ftInteger:
        // Int32 fields take StrToInt's value with no range check of their own.
        case ftAutoInc: return Fixed(fieldtype::Int32, os::StrToInt(text));
        case ftBoolean: return Fixed(fieldtype::Boolean, static_cast<std::uint16_t>(BooleanOf(c) ? 1 : 0));
        case ftFloat: return Fixed(fieldtype::Float, os::StrToFloat(text));
        case ftCurrency:
            // Currency fields are written as Float: the scaled integer is divided back by
            // Currency::Scale, so '12.5' becomes the double 12.5.
            return Fixed(fieldtype::Float, static_cast<double>(os::StrToCurr(text).scaled) / Currency::Scale);
        case ftBCD: {
            // For BCD fields, field.size carries the decimals that shape the BCD value.
            ConstantValue bcd = Fixed(fieldtype::Bcd, CurrencyToBcdValue(field.size, os::StrToCurr(text)));
            bcd.bytes.resize(18);  // the rest of the 18 bytes carries nothing
            return bcd;
        }
        case ftDate: return Fixed(fieldtype::Date, DateTimeToDateValue(os::StrToDate(text)));
        case ftTime: return Fixed(fieldtype::Time, DateTimeToTimeValue(os::StrToTime(text)));
        case ftDateTime: return Fixed(fieldtype::Timestamp, DateTimeToTimestamp(os::StrToDateTime(text)));
        // Any other field type is refused, naming the field.
        default: RaiseFilterError("Field '" + field.name + "' cannot be used in a filter expression");
    }
}

// Writes the node tree: each node goes to the end of the node area, each
// literal to the end of the literal area; operands that name children are
// filled in once the children are written.
class FilterBufferWriter {
public:
    FilterBufferWriter(const TFilterFieldList& fields, std::uint8_t options) : fields_(fields), options_(options) {}

    std::vector<std::uint8_t> Write(const TFilterNode& root) {
        // WriteNode runs first so both areas are complete; the header then records the total size
        // and the two area starts.
        WriteNode(root);
        const std::size_t total = kHeaderSize + nodes_.size() + literals_.size();
        if (total > kMaxFilterBufferSize) RaiseTooLong();
        std::vector<std::uint8_t> buffer(total);
        PutUInt16(&buffer[0], 0);
        PutUInt16(&buffer[2], static_cast<std::uint16_t>(total));
        PutUInt16(&buffer[4], 0xFFFF);
        // The node area starts right after the header and the literal area right after the node
        // area, which is where BufferReader looks for them.
        PutUInt16(&buffer[6], kHeaderSize);
        PutUInt16(&buffer[8], static_cast<std::uint16_t>(kHeaderSize + nodes_.size()));
        std::copy(literals_.begin(), literals_.end(),
                  std::copy(nodes_.begin(), nodes_.end(), buffer.begin() + kHeaderSize));
        return buffer;
    }

private:
    std::uint16_t WriteNode(const TFilterNode& node) {
        switch (node.kind) {
            case FilterNodeKind::Field: return WriteBooleanField(node);
            // A constant standing alone, as the whole filter or as an operand of AND, OR or NOT,
            // has no field to compare with.
            case FilterNodeKind::Constant: RaiseFilterError("Incorrectly formed filter expression");
            case FilterNodeKind::Operator: break;
        }
        // Each parent node is put before its children are written, so the root sits at offset 0
        // and every child at a larger offset, as the reader demands.
        if (node.op == ExprCode::And || node.op == ExprCode::Or) {
            const std::uint16_t at = PutNode(NodeClass::Binary, node.op, 2);
            SetOperand(at, 0, WriteNode(*node.left));
            SetOperand(at, 1, WriteNode(*node.right));
            return at;
        }
        if (node.op == ExprCode::Not) {
            const std::uint16_t at = PutNode(NodeClass::Unary, node.op, 1);
            SetOperand(at, 0, WriteNode(*node.left));
            return at;
        }
        return WriteComparison(node);
    }

    // A boolean field alone means field = TRUE.
    std::uint16_t WriteBooleanField(const TFilterNode& node) {
        const TFilterField& field = Lookup(node.text);
        if (field.type != ftBoolean) RaiseFilterError("Field '" + field.name + "' is not of type Boolean");
        const std::uint16_t at = PutNode(NodeClass::Binary, ExprCode::Equal, 2);
        SetOperand(at, 0, PutField(field));
        SetOperand(at, 1, PutConstant(Fixed(fieldtype::Boolean, std::uint16_t{0xFFFF})));
        return at;
    }

    std::uint16_t WriteComparison(const TFilterNode& node) {
        const TFilterNode* left = node.left;
        const TFilterNode* right = node.right;
        std::int32_t op = node.op;
        // A constant on the left is moved to the right: the operands swap and the operator passes
        // through MirroredComparison.
        if (left->kind != FilterNodeKind::Field && right->kind == FilterNodeKind::Field) {
            std::swap(left, right);
            op = MirroredComparison(op);
        }
        // After the swap the left side must be a field and the right side a field or a constant;
        // two constants, or an operator used as an operand, are refused.
        if (left->kind != FilterNodeKind::Field || right->kind == FilterNodeKind::Operator)
            RaiseFilterError("Incorrectly formed filter expression");
        const TFilterField& field = Lookup(left->text);
        if (right->kind == FilterNodeKind::Field) {
            const std::uint16_t at = PutNode(NodeClass::Binary, op, 2);
            SetOperand(at, 0, PutField(field));
            SetOperand(at, 1, PutField(Lookup(right->text)));
            return at;
        }
        // NULL never becomes a constant: = NULL and <> NULL turn into a blank test on the field
        // alone.
        if (right->constant == FilterConstant::Null) return WriteNullTest(op, field);
        // Only = and <> with non-empty text take the option path; <, > and the rest, and empty
        // text, go through ConvertConstant into a plain binary node.
        if (field.type == ftString && (op == ExprCode::Equal || op == ExprCode::NotEqual) && !right->text.empty())
            return WriteStringCompare(node, op, field, right->text);
        const std::uint16_t at = PutNode(NodeClass::Binary, op, 2);
        SetOperand(at, 0, PutField(field));
        SetOperand(at, 1, PutConstant(ConvertConstant(*right, field)));
        return at;
    }

    std::uint16_t WriteNullTest(std::int32_t op, const TFilterField& field) {
        if (op != ExprCode::Equal && op != ExprCode::NotEqual) RaiseFilterError("NULL only allowed with '=' and '<>'");
        const std::uint16_t at =
            PutNode(NodeClass::Unary, op == ExprCode::Equal ? ExprCode::IsBlank : ExprCode::NotBlank, 1);
        SetOperand(at, 0, PutField(field));
        return at;
    }

    // = and <> on a string field may compare without case or only a prefix.
    std::uint16_t WriteStringCompare(const TFilterNode& node, std::int32_t op, const TFilterField& field,
                                     std::string text) {
        // Trimmed to 255 so that the prefix length and the literal agree with TextConstant's cap.
        text.resize(std::min<std::size_t>(text.size(), 255));
        const bool caseInsensitive = (options_ & FilterOption::CaseInsensitive) != 0;
        std::size_t partial = 0;
        if (node.partial) {
            partial = text.size();
        } else if (!(options_ & FilterOption::NoPartialCompare) && text.size() > 1 && text.back() == '*') {
            text.pop_back();
            partial = text.size();
        }
        // Without case or prefix options a plain binary node is enough; otherwise the four-operand
        // form holds the flag and the prefix length ahead of the field and the constant, which is
        // why the field then goes to operand 2.
        const bool options = caseInsensitive || partial != 0;
        const std::uint16_t at = options ? PutNode(NodeClass::CompareWithOptions, op, 4)
                                         : PutNode(NodeClass::Binary, op, 2);
        const int first = options ? 2 : 0;
        if (options) {
            SetOperand(at, 0, caseInsensitive ? 1 : 0);
            SetOperand(at, 1, static_cast<std::uint16_t>(partial));
        }
        SetOperand(at, first, PutField(field));
        SetOperand(at, first + 1, PutConstant(TextConstant(text)));
        return at;
    }

    const TFilterField& Lookup(const std::string& name) const {
        const TFilterField* field = fields_.FindField(name);
        if (!field) RaiseFilterError("Field '" + name + "' not found");
        return *field;
    }

    std::uint16_t PutField(const TFilterField& field) {
        const std::uint16_t at = PutNode(NodeClass::Field, kFieldOperator, 2);
        // Field nodes carry both the number and the zero-terminated name, and the reader looks the
        // name up again.
        SetOperand(at, 0, field.number);
        std::vector<std::uint8_t> name(field.name.begin(), field.name.end());
        name.push_back(0);
        SetOperand(at, 1, PutLiteral(name));
        return at;
    }

    std::uint16_t PutConstant(const ConstantValue& value) {
        const std::uint16_t at = PutNode(NodeClass::Constant, kConstantOperator, 3);
        // A constant records its type, its byte count and the offset of its bytes in the literal
        // area.
        SetOperand(at, 0, value.dataType);
        SetOperand(at, 1, static_cast<std::uint16_t>(value.bytes.size()));
        SetOperand(at, 2, PutLiteral(value.bytes));
        return at;
    }

    // Offsets count from the start of their area.
    std::uint16_t PutNode(std::uint32_t nodeClass, std::int32_t op, std::size_t operands) {
        // Offsets are returned as indices rather than pointers because later appends may
        // reallocate nodes_; SetOperand writes through the index once the children exist.
        const std::size_t at = nodes_.size();
        // Checked before resizing, so the 16-bit cast of at cannot wrap.
        Grow(8 + 2 * operands);
        nodes_.resize(at + 8 + 2 * operands);
        PutUInt32(&nodes_[at], nodeClass);
        PutUInt32(&nodes_[at + 4], static_cast<std::uint32_t>(op));
        return static_cast<std::uint16_t>(at);
    }

    void SetOperand(std::uint16_t node, int index, std::uint16_t value) {
        PutUInt16(&nodes_[node + 8 + 2 * static_cast<std::size_t>(index)], value);
    }

    std::uint16_t PutLiteral(const std::vector<std::uint8_t>& bytes) {
        const std::size_t at = literals_.size();
        Grow(bytes.size());
        literals_.insert(literals_.end(), bytes.begin(), bytes.end());
        return static_cast<std::uint16_t>(at);
    }

    // Every offset and the total size must fit 16 bits.
    void Grow(std::size_t bytes) const {
        // Checked before each append: with 65,500 bytes already counted, a 40-byte literal is
        // refused because 65,540 exceeds kMaxFilterBufferSize.
        if (kHeaderSize + nodes_.size() + literals_.size() + bytes > kMaxFilterBufferSize) RaiseTooLong();
    }

    const TFilterFieldList& fields_;
    std::uint8_t options_;
    std::vector<std::uint8_t> nodes_;
    std::vector<std::uint8_t> literals_;
};

}  // namespace

TFilterNode* TFilterExpr::Add(std::unique_ptr<TFilterNode> node) {
    // The node lives on the heap inside its unique_ptr, so the returned pointer stays valid as
    // nodes_ grows, until the TFilterExpr is destroyed.
    nodes_.push_back(std::move(node));
    return nodes_.back().get();
}

TFilterNode* TFilterExpr::NewFieldNode(std::string name) {
    auto node = std::make_unique<TFilterNode>();
    node->kind = FilterNodeKind::Field;
    node->text = std::move(name);
    return Add(std::move(node));
}

TFilterNode* TFilterExpr::NewTextNode(std::string text) {
    auto node = std::make_unique<TFilterNode>();
    node->kind = FilterNodeKind::Constant;
    node->text = std::move(text);
    return Add(std::move(node));
}

TFilterNode* TFilterExpr::NewBooleanNode(bool value, std::string word) {
    // The word is kept as the text, so a boolean word compared with a non-boolean field is
    // converted from that word.
    TFilterNode* node = NewTextNode(std::move(word));
    node->constant = FilterConstant::Boolean;
    node->boolValue = value;
    return node;
}

TFilterNode* TFilterExpr::NewNullNode() {
    TFilterNode* node = NewTextNode({});
    node->constant = FilterConstant::Null;
    return node;
}

TFilterNode* TFilterExpr::NewOperatorNode(std::int32_t op, TFilterNode* left, TFilterNode* right) {
    auto node = std::make_unique<TFilterNode>();
    node->kind = FilterNodeKind::Operator;
    node->op = op;
    node->left = left;
    node->right = right;
    // Depth counts the longest path: a leaf is 1, a = 'x' is 2 and (a = 'x') AND (b = 'y') is 3. A
    // chain such as a OR b OR c grows one level per OR without any parentheses, so this cap bounds
    // the writer's recursion.
    node->depth = 1 + std::max(left ? left->depth : 0, right ? right->depth : 0);
    if (node->depth > kMaxFilterDepth)
        RaiseFilterError("Filter expression is nested deeper than " + std::to_string(kMaxFilterDepth) + " levels");
    return Add(std::move(node));
}

TFilterNode* TFilterExpr::NewCompareNode(std::string fieldName, std::int32_t op, std::string value) {
    TFilterNode* field = NewFieldNode(std::move(fieldName));
    // The value stays text and is converted to the field's type only when the buffer is written.
    return NewOperatorNode(op, field, NewTextNode(std::move(value)));
}

std::vector<std::uint8_t> TFilterExpr::GetFilterData(const TFilterNode& root) const {
    // A new writer is made on each call, so the same tree can be compiled more than once.
    return FilterBufferWriter(fields_, options_).Write(root);
}

}  // namespace orrisel::engine
