#pragma once
// The expression tree shared by record filters, computed fields and SQL:
// one node record for operators, functions, columns and constants, also used
// as the value holder while evaluating.
#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

namespace orrisel::engine {

enum class NodeKind : std::int32_t {
    None = 0,
    Unary = 1,
    Binary = 2,
    CompareWithOptions = 3,
    Column = 4,
    Constant = 5,
    Function = 10,
    ExtendedPredicate = 12,
};

// Operator and function codes of a node.
namespace ExprCode {
inline constexpr std::int32_t IsBlank = 1, NotBlank = 2;
inline constexpr std::int32_t Equal = 3, NotEqual = 4, Greater = 5, Less = 6, GreaterEqual = 7,
                              LessEqual = 8;
inline constexpr std::int32_t Not = 9, And = 10, Or = 11;
inline constexpr std::int32_t Negate = 15, Plus = 16;
inline constexpr std::int32_t Add = 17, Subtract = 18, Multiply = 19, Divide = 20;
inline constexpr std::int32_t Sum = 23, Count = 24, Min = 25, Max = 26, Avg = 27;
inline constexpr std::int32_t Like = 31, NotLike = 41, In = 32, NotIn = 42;
inline constexpr std::int32_t Upper = 34, Lower = 35, Between = 39, NotBetween = 40;
inline constexpr std::int32_t Substring = 43, TrimLeading = 44, TrimTrailing = 45, TrimBoth = 46;
inline constexpr std::int32_t ExtractYear = 48, ExtractMonth = 49, ExtractDay = 50;
}  // namespace ExprCode

// Engine logical field types as expressions use them.
namespace ExprType {
inline constexpr std::uint8_t Untyped = 0, String = 1, Date = 2, Blob = 3, Boolean = 4, Int16 = 5,
                              Int32 = 6, Float = 7, Bcd = 8, Bytes = 9, Time = 10, Timestamp = 11,
                              UInt16 = 12;
inline constexpr std::uint8_t MoneySubtype = 21;
}  // namespace ExprType

inline constexpr std::size_t kExprValueSize = 255;
inline constexpr std::size_t kExprTextMax = 255;

struct ExpressionNode;
using ExprNodePtr = std::unique_ptr<ExpressionNode>;

struct ExpressionNode {
    std::string text;
    std::string columnName;
    std::string correlationName;
    // From here to joinKind: the fields CopyTypeFieldsFrom copies, kept
    // together so the copy made for every node of every row is a few moves.
    NodeKind kind = NodeKind::None;
    std::int32_t code = 0;
    std::uint8_t optimisationLevel = 0;
    std::uint16_t fieldNumber = 0;
    bool isNull = false;
    bool isParameter = false;
    std::uint8_t partialLength = 0;
    bool caseInsensitive = false;
    std::uint8_t dataType = 0;
    std::uint8_t subType = 0;
    std::uint8_t size = 0;
    std::uint8_t decimals = 0;
    bool stringMadeColumn = false;
    std::uint8_t savedType = 0, savedSubType = 0, savedSize = 0, savedDecimals = 0;
    // The join kind an ON clause gives its column-to-column comparisons
    // (1 inner, 2 left, 3 right; 0 written in WHERE).
    std::uint8_t joinKind = 0;
    std::array<std::uint8_t, kExprValueSize> value;  // zeroed by the constructor
    ExprNodePtr left;
    ExprNodePtr right;

    ExpressionNode() { ClearValue(); }
    ExpressionNode(const ExpressionNode&) = delete;
    ExpressionNode& operator=(const ExpressionNode&) = delete;
    // Frees the subtrees without recursion, so a deep tree cannot exhaust the stack.
    ~ExpressionNode();

    // Copies every field except the children.
    void CopyFieldsFrom(const ExpressionNode& other);
    // Copies the kind, code, type and flags: every field except the
    // children, the three names and the value bytes (what a value holder
    // takes from a node whose value it computes itself).
    void CopyTypeFieldsFrom(const ExpressionNode& other) {
        kind = other.kind;
        code = other.code;
        optimisationLevel = other.optimisationLevel;
        fieldNumber = other.fieldNumber;
        isNull = other.isNull;
        isParameter = other.isParameter;
        partialLength = other.partialLength;
        caseInsensitive = other.caseInsensitive;
        dataType = other.dataType;
        subType = other.subType;
        size = other.size;
        decimals = other.decimals;
        stringMadeColumn = other.stringMadeColumn;
        savedType = other.savedType;
        savedSubType = other.savedSubType;
        savedSize = other.savedSize;
        savedDecimals = other.savedDecimals;
        joinKind = other.joinKind;
    }

    // Typed views of the value bytes (little-endian, as records hold them).
    std::int16_t AsInt16() const;
    std::uint16_t AsUInt16() const;
    std::int32_t AsInt32() const;
    std::int64_t AsInt64() const;
    double AsDouble() const;
    std::string AsString() const;
    bool AsBool() const { return AsUInt16() != 0; }

    void SetInt16(std::int16_t v);
    void SetUInt16(std::uint16_t v);
    void SetInt32(std::int32_t v);
    void SetInt64(std::int64_t v);
    void SetDouble(double v);
    // Stores at most 254 bytes and the terminating zero.
    void SetString(const std::string& s);
    void SetBool(bool v) { SetUInt16(v ? 0xFFFF : 0); }
    // In fixed 32-byte steps (the last overlapping): a string instruction's
    // start-up would cost more than the 255 bytes, and value holders are
    // made and cleared for every node of every row.
    void ClearValue() {
        constexpr std::array<std::uint8_t, 32> zero{};
        for (std::size_t at = 0; at + zero.size() < value.size(); at += zero.size())
            std::memcpy(value.data() + at, zero.data(), zero.size());
        std::memcpy(value.data() + value.size() - zero.size(), zero.data(), zero.size());
    }
};

// Deep copy; nullptr for nullptr. Raises 11949 for a tree deeper than the limit.
ExprNodePtr CopyExpressionTree(const ExpressionNode* node);
// Frees the node and both children.
void FreeExpressionTree(ExprNodePtr node);

// The comparison that holds with the operands exchanged (< and >, <= and
// >=); any other code unchanged.
std::int32_t MirroredComparison(std::int32_t op);

// Plain A-Z case-insensitive equality (keywords; Korean bytes compare as they are).
bool SameTextIgnoreCase(std::string_view a, std::string_view b);

// The aggregate code of a function name (SUM 23 ... AVG 27), 0 for other names.
std::int32_t AggregateCode(const std::string& name);

// A fresh node of the given kind, code and token text.
ExprNodePtr MakeNode(NodeKind kind, std::int32_t code, std::string text);

}  // namespace orrisel::engine
