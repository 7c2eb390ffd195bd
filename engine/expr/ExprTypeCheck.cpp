/*
 * Checks an expression tree in place after parsing: it walks the tree depth-first, resolves column
 * references through the binder, and gives every node a data type, subtype, size and decimals.
 * Ill-typed operands are refused with an expression error that names the context. Children are
 * checked before their parent, so each operator decides from the settled types of its operands.
 * The tree is also rewritten along the way: a string constant that names a column becomes that
 * column, a bare boolean column or function under AND, OR or a unary operator becomes a comparison
 * with TRUE, and text compared with a date, time or timestamp is converted to that type.
 * CheckExpressionTypes is the entry point; ComparisonAccepts and ArithmeticResultType offer the
 * same rules on their own.
 */
#include "engine/expr/ExprTypeCheck.h"

#include <algorithm>
#include <optional>

#include "engine/expr/ExprError.h"
#include "engine/base/ValueConvert.h"

namespace orrisel::engine {

// Only these three count as integers: they are what date and time arithmetic accepts as an offset
// and what SUBSTRING positions must be.
bool IsIntegerType(std::uint8_t t) {
    return t == ExprType::Int16 || t == ExprType::Int32 || t == ExprType::UInt16;
}
bool IsNumericType(std::uint8_t t) {
    return IsIntegerType(t) || t == ExprType::Float || t == ExprType::Bcd;
}
bool IsDateTimeType(std::uint8_t t) {
    return t == ExprType::Date || t == ExprType::Time || t == ExprType::Timestamp;
}

namespace {

using namespace ExprType;
using namespace ExprCode;

// A constant whose data type is Untyped; ComparisonAccepts allows one only on the right of = or
// <>.
bool IsUntypedNull(const ExpressionNode& n) {
    return n.kind == NodeKind::Constant && n.dataType == Untyped;
}

// Bytes that a value of each fixed-size type takes; 0 for strings and anything else, so
// CheckBinary then keeps the operands' larger size.
std::uint8_t NaturalSize(std::uint8_t type) {
    switch (type) {
        case Boolean: case Int16: case UInt16: return 2;
        case Int32: case Date: case Time: return 4;
        case Float: case Bcd: case Timestamp: return 8;
        default: return 0;
    }
}

}  // namespace

// Whether a comparison with this code may join l and r. Date and Timestamp pass against each other
// in either order, Time only against Time, and Boolean only with = or <>. Int16 against Bcd
// passes, String against Int32 fails, and an untyped constant on the left always fails.
bool ComparisonAccepts(std::int32_t code, const ExpressionNode& l, const ExpressionNode& r) {
    using namespace ExprType;
    using namespace ExprCode;
    if (IsUntypedNull(l)) return false;
    const bool equality = code == Equal || code == NotEqual;
    if (IsUntypedNull(r)) return equality;
    const auto lt = l.dataType, rt = r.dataType;
    switch (lt) {
        case String: return rt == String;
        case Date: case Timestamp: return rt == Date || rt == Timestamp;
        case Time: return rt == Time;
        case Boolean: return equality && rt == Boolean;
        default: return IsNumericType(lt) && IsNumericType(rt);
    }
}

namespace {

// The result type of arithmetic, or nothing when the pair is refused.
std::optional<std::uint8_t> ArithmeticType(std::int32_t code, std::uint8_t l, std::uint8_t r) {
    // Numeric pairs widen: Float beats Bcd, and Bcd beats the integers. Two integers give Int32,
    // except that division gives Float and a UInt16 minus any integer stays UInt16; so Int16 /
    // Int16 is Float and Int16 + UInt16 is Int32.
    const bool li = IsIntegerType(l), ri = IsIntegerType(r);
    const bool ln = IsNumericType(l), rn = IsNumericType(r);
    if (ln && rn) {
        if (l == Float || r == Float) return Float;
        if (l == Bcd || r == Bcd) return Bcd;
        if (code == Divide) return Float;
        if (code == Subtract && l == UInt16) return UInt16;
        return Int32;
    }
    // Addition also joins two strings, and it shifts a date, time or timestamp by an integer on
    // either side: Int32 + Date gives Date.
    if (code == Add) {
        if (l == String && r == String) return String;
        for (std::uint8_t t : {Date, Time, Timestamp}) {
            if ((l == t && ri) || (li && r == t)) return t;
        }
        return std::nullopt;
    }
    // Subtraction takes the offset only on the right: Date - Int16 is Date, but Int16 - Date is
    // refused. Two dates or two times give an Int32 difference, as does a timestamp less a date or
    // a time; two timestamps give Float. Every other code with a non-numeric pair is refused.
    if (code != Subtract) return std::nullopt;
    if ((l == Date || l == Time || l == Timestamp) && ri) return l;
    if ((l == Date && r == Date) || (l == Time && r == Time)) return Int32;
    if (l == Timestamp && (r == Date || r == Time)) return Int32;
    if (l == Timestamp && r == Timestamp) return Float;
    return std::nullopt;
}

bool HasMoney(const ExpressionNode& n) { return n.subType == MoneySubtype; }

// Whether the result keeps the money subtype. For + and *, a money right side is enough, or a
// money left side with a numeric right side; for other codes only the left side counts, so price /
// 2 stays money but 10 / price does not.
std::uint8_t MoneyOf(std::int32_t code, const ExpressionNode& l, const ExpressionNode& r) {
    const bool leftMoney = HasMoney(l) && IsNumericType(r.dataType);
    if (code == Add || code == Multiply) return HasMoney(r) || leftMoney ? MoneySubtype : 0;
    return leftMoney ? MoneySubtype : 0;
}

// Names the operand's kind in mismatch messages; every other kind reads as "expression".
const char* Word(const ExpressionNode& n) {
    switch (n.kind) {
        case NodeKind::Column: return "column";
        case NodeKind::Constant: return "constant";
        case NodeKind::Function: return "function";
        default: return "expression";
    }
}

// Only columns and functions qualify; a boolean constant or a Binary node is left as it is.
bool IsBooleanOperand(const ExpressionNode& n) {
    return (n.kind == NodeKind::Column || n.kind == NodeKind::Function) && n.dataType == Boolean;
}

void SetType(ExpressionNode& n, std::uint8_t type, std::uint8_t subType, std::uint8_t size,
             std::uint8_t decimals) {
    n.dataType = type;
    n.subType = subType;
    n.size = size;
    n.decimals = decimals;
}

// Carries the error status, the context named in every message and the binder for one check. It
// lives only for one CheckExpressionTypes call, so the referenced context string outlives it.
class TypeChecker {
public:
    TypeChecker(std::uint16_t status, const std::string& context, ExprColumnBinder& binder)
        : status_(status), context_(context), binder_(binder) {}

    void Check(ExpressionNode& node, int depth);

private:
    [[noreturn]] void Fail(const std::string& message) const {
        RaiseExprError(status_, message + " in " + context_);
    }
    [[noreturn]] void Mismatch(const ExpressionNode& l, const ExpressionNode& r) const {
        Fail(std::string("Type mismatch between ") + Word(l) + " '" + l.text + "' and " + Word(r) +
             " '" + r.text + "'");
    }
    void StringToColumn(ExpressionNode& node);
    static void ColumnToString(ExpressionNode& node);
    void WrapBoolean(ExprNodePtr& operand);
    void ConvertDateText(ExpressionNode& text, const ExpressionNode& typed);
    void AlignDateOperands(ExpressionNode& l, ExpressionNode& r);
    void CheckUnary(ExpressionNode& node, int depth);
    void CheckBinary(ExpressionNode& node, int depth);
    void CheckColumn(ExpressionNode& node);
    void CheckFunction(ExpressionNode& node, int depth);
    void CheckSubstring(ExpressionNode& node);
    void CheckTrim(ExpressionNode& node);
    void CheckExtended(ExpressionNode& node, int depth);
    void CheckListValue(ExpressionNode& item, const ExpressionNode& left, const char* op);

    std::uint16_t status_;
    const std::string& context_;
    ExprColumnBinder& binder_;
};

// Tries a plain string constant as a column name. The constant's type, subtype, size and decimals
// are saved first, because a successful bind overwrites them and ColumnToString may need them
// back. On success the node becomes a Column marked stringMadeColumn; otherwise the saved values
// are restored and the node stays a constant. Parameters, nulls and non-string constants are never
// tried.
void TypeChecker::StringToColumn(ExpressionNode& node) {
    if (node.kind != NodeKind::Constant || node.dataType != String || node.isParameter || node.isNull)
        return;
    node.savedType = node.dataType;
    node.savedSubType = node.subType;
    node.savedSize = node.size;
    node.savedDecimals = node.decimals;
    node.columnName = node.AsString();
    node.correlationName.clear();
    if (binder_.BindColumn(node)) {
        node.kind = NodeKind::Column;
        node.stringMadeColumn = true;
        return;
    }
    node.columnName.clear();
    SetType(node, node.savedType, node.savedSubType, node.savedSize, node.savedDecimals);
    node.fieldNumber = 0;
}

// Reverses StringToColumn from the saved values, turning the node back into a string constant;
// StringToColumn itself leaves the value bytes alone.
void TypeChecker::ColumnToString(ExpressionNode& node) {
    node.kind = NodeKind::Constant;
    node.stringMadeColumn = false;
    node.columnName.clear();
    node.fieldNumber = 0;
    SetType(node, node.savedType, node.savedSubType, node.savedSize, node.savedDecimals);
}

// A boolean column or function standing alone becomes operand = TRUE.
void TypeChecker::WrapBoolean(ExprNodePtr& operand) {
    if (!operand || !IsBooleanOperand(*operand)) return;
    // Example: in NOT Flag the operand becomes Flag = TRUE, a Boolean Binary node of size 2 whose
    // left side takes over the original subtree.
    auto trueConstant = MakeNode(NodeKind::Constant, 0, "TRUE");
    SetType(*trueConstant, Boolean, 0, 2, 0);
    trueConstant->SetBool(true);
    auto compare = MakeNode(NodeKind::Binary, Equal, "=");
    SetType(*compare, Boolean, 0, 2, 0);
    compare->left = std::move(operand);
    compare->right = std::move(trueConstant);
    operand = std::move(compare);
}

// Converts a text constant in place to the typed side's date, time or timestamp value. The
// conversion works on a copy of the bytes, so a failed conversion leaves the node untouched before
// Fail raises.
void TypeChecker::ConvertDateText(ExpressionNode& text, const ExpressionNode& typed) {
    if (!text.isNull) {
        // Read under the run-time format settings: the SQL engine puts the US ones in force.
        auto converted = text.value;
        if (!TextToDateTimeValue(converted.data(), converted.size(), typed.dataType)) {
            Fail("Date, time, or timestamp expression expected, instead found '" + text.AsString() +
                 "'");
        }
        text.value = converted;
    }
    // An empty text is a null of the other side's type.
    SetType(text, typed.dataType, 0, typed.size, typed.decimals);
}

// Only a string constant facing a date, time or timestamp operand is converted, and it takes that
// operand's type; when neither side is a constant, nothing is done.
void TypeChecker::AlignDateOperands(ExpressionNode& l, ExpressionNode& r) {
    if (l.kind != NodeKind::Constant && r.kind != NodeKind::Constant) return;
    if (IsDateTimeType(l.dataType) && r.dataType == String && r.kind == NodeKind::Constant)
        ConvertDateText(r, l);
    else if (IsDateTimeType(r.dataType) && l.dataType == String && l.kind == NodeKind::Constant)
        ConvertDateText(l, r);
}

// Entered at depth 1 from CheckExpressionTypes; each operand adds one, and CheckListValue restarts
// a signed list item at 0. StringToColumn runs before dispatch, so a string constant that names a
// column is checked as that column, and CheckColumn then skips rebinding it.
void TypeChecker::Check(ExpressionNode& node, int depth) {
    if (depth > kMaxExpressionDepth + 2) RaiseDepthError();
    StringToColumn(node);
    switch (node.kind) {
        case NodeKind::Unary: CheckUnary(node, depth); break;
        case NodeKind::Binary:
        case NodeKind::CompareWithOptions: CheckBinary(node, depth); break;
        case NodeKind::Column: CheckColumn(node); break;
        case NodeKind::Function: CheckFunction(node, depth); break;
        case NodeKind::ExtendedPredicate: CheckExtended(node, depth); break;
        default: break;
    }
}

// The operand is checked and, if it is a bare boolean, wrapped first, so Not sees a Boolean
// comparison. Not, IsBlank and NotBlank need a Boolean operand and give Boolean.
void TypeChecker::CheckUnary(ExpressionNode& node, int depth) {
    Check(*node.left, depth + 1);
    WrapBoolean(node.left);
    const ExpressionNode& operand = *node.left;
    const auto t = operand.dataType;
    bool ok = false;
    if (node.code == Not || node.code == IsBlank || node.code == NotBlank) {
        ok = t == Boolean;
        SetType(node, Boolean, 0, 2, 0);
        if (!ok) Mismatch(node, operand);
        return;
    }
    // Signs accept numbers, dates, times and timestamps and keep the operand's type. UInt16 passes
    // only for Plus, so negating a UInt16 is refused; a wrapped boolean arrives here as Boolean
    // and is refused too.
    ok = t == Date || t == Int16 || t == Int32 || t == Float || t == Bcd || t == Time ||
         t == Timestamp || (node.code == Plus && t == UInt16);
    if (!ok) Mismatch(node, operand);
    SetType(node, t, operand.subType, operand.size, operand.decimals);
}

// Both operands are checked first, so their types and any string-to-column rewrites are settled
// before this node decides.
void TypeChecker::CheckBinary(ExpressionNode& node, int depth) {
    Check(*node.left, depth + 1);
    Check(*node.right, depth + 1);
    const bool logical = node.code == And || node.code == Or;
    if (logical) {
        WrapBoolean(node.left);
        WrapBoolean(node.right);
    }
    ExpressionNode& l = *node.left;
    ExpressionNode& r = *node.right;
    // When both sides became columns and one of them only by StringToColumn, that side goes back
    // to text, the right side first. So Name = 'Name' compares a column with a string rather than
    // with itself.
    if (l.kind == NodeKind::Column && r.kind == NodeKind::Column) {
        if (r.stringMadeColumn) ColumnToString(r);
        else if (l.stringMadeColumn) ColumnToString(l);
    }
    // Date text is aligned before any rule below, so a converted constant meets ComparisonAccepts
    // and ArithmeticType with the other side's type.
    AlignDateOperands(l, r);
    if (logical) {
        if (l.dataType != Boolean || r.dataType != Boolean) Mismatch(l, r);
        SetType(node, Boolean, 0, 2, 0);
        return;
    }
    // Every code from Equal to LessEqual is treated as a comparison.
    if (node.code >= Equal && node.code <= LessEqual) {
        if (!ComparisonAccepts(node.code, l, r)) Mismatch(l, r);
        SetType(node, Boolean, 0, 2, 0);
        return;
    }
    const auto type = ArithmeticType(node.code, l.dataType, r.dataType);
    if (!type) Mismatch(l, r);
    // String sizes count a terminator byte, so one is dropped from the sum: sizes 6 and 4 (5 and 3
    // characters) give 9, capped at 255.
    if (*type == String) {
        SetType(node, String, 0, static_cast<std::uint8_t>(std::min(255, l.size + r.size - 1)), 0);
        return;
    }
    // A 32-bit result of two 16-bit operands still needs 4 bytes.
    const auto size = std::max({l.size, r.size, NaturalSize(*type)});
    SetType(node, *type, MoneyOf(node.code, l, r), size, std::max(l.decimals, r.decimals));
}

// A column named "*" is left unbound, and a string-made column was already bound by
// StringToColumn; any other name the binder rejects is an error.
void TypeChecker::CheckColumn(ExpressionNode& node) {
    if (node.columnName == "*" || node.stringMadeColumn) return;
    if (!binder_.BindColumn(node)) {
        Fail("Invalid column name '" + node.columnName + "' or table correlation name '" +
             node.correlationName + "' specified");
    }
}

// The argument is checked first. Sum, Avg, Min and Max keep the argument's type, subtype, size and
// decimals; Count is always a 4-byte Int32, whatever its argument.
void TypeChecker::CheckFunction(ExpressionNode& node, int depth) {
    Check(*node.left, depth + 1);
    const ExpressionNode& arg = *node.left;
    const auto t = arg.dataType;
    switch (node.code) {
        case Sum: case Avg: case Min: case Max:
            if (!(t == Date || IsNumericType(t) || t == Time || t == Timestamp)) {
                static constexpr const char* kNames[] = {"SUM", "COUNT", "MIN", "MAX", "AVG"};
                Fail(std::string(kNames[node.code - Sum]) +
                     " aggregate function must contain a numeric, date, time, or timestamp expression");
            }
            SetType(node, t, arg.subType, arg.size, arg.decimals);
            return;
        case Count: SetType(node, Int32, 0, 4, 0); return;
        case Upper: case Lower:
            if (t != String) {
                Fail(std::string("Type mismatch between ") + (node.code == Upper ? "UPPER" : "LOWER") +
                     " function and function argument");
            }
            SetType(node, String, 0, arg.size, 0);
            return;
        case Substring: CheckSubstring(node); return;
        case TrimLeading: case TrimTrailing: case TrimBoth: CheckTrim(node); return;
        // Every code not listed above is taken as EXTRACT: only a Date or Timestamp argument
        // passes, and the result is a 4-byte Int32.
        default:
            if (t != Date && t != Timestamp)
                Fail("FROM argument of EXTRACT function must be a date or date and time");
            SetType(node, Int32, 0, 4, 0);
            return;
    }
}

// Positions must be literal integer constants from 1 to 250. The result size is a string size,
// length plus one: FOR n gives n + 1. Without FOR it is the source size less the start, plus one;
// a size 11 (10-character) source from 3 gives 9, room for 8 characters.
void TypeChecker::CheckSubstring(ExpressionNode& node) {
    if (node.left->dataType != String) Fail("Expression argument of SUBSTRING function must be a string");
    auto position = [this](const ExpressionNode& v, const std::string& which) {
        if (v.kind != NodeKind::Constant || v.isParameter || v.isNull || !IsIntegerType(v.dataType))
            Fail(which + " argument of SUBSTRING function must be an integer constant");
        const std::int32_t n = v.dataType == Int32 ? v.AsInt32()
                               : v.dataType == Int16 ? v.AsInt16() : v.AsUInt16();
        if (n < 1 || n > 250)
            Fail(which + " argument of SUBSTRING function must be an integer constant between 1 and 250");
        return n;
    };
    const ExpressionNode& from = *node.right;
    const std::int32_t start = position(from, "FROM");
    std::int32_t size = 0;
    if (from.right) size = position(*from.right, "FOR") + 1;
    else size = node.left->size - start + 1;
    SetType(node, String, 0, static_cast<std::uint8_t>(size), 0);
}

// The trim character must be a string constant, neither null nor a parameter, of exactly one byte;
// the result keeps the source's size.
void TypeChecker::CheckTrim(ExpressionNode& node) {
    if (node.left->dataType != String) Fail("FROM argument of TRIM function must be a string");
    const ExpressionNode& c = *node.right;
    if (c.kind != NodeKind::Constant || c.dataType != String || c.isNull || c.isParameter ||
        c.AsString().size() != 1)
        Fail("Trim character argument of TRIM function must be a single character constant");
    SetType(node, String, 0, node.left->size, 0);
}

// An IN item or BETWEEN bound: a constant or a signed constant that the
// left side can be compared with.
void TypeChecker::CheckListValue(ExpressionNode& item, const ExpressionNode& left, const char* op) {
    const bool signedConstant = item.kind == NodeKind::Unary &&
                                (item.code == Negate || item.code == Plus) && item.left &&
                                item.left->kind == NodeKind::Constant;
    if (item.kind != NodeKind::Constant && !signedConstant) {
        Fail(std::string("Constant expression expected after ") + op + " operator, instead found '" +
             item.text + "'");
    }
    // A signed constant is typed through CheckUnary, restarted at depth 0, so it takes the type
    // and size of the constant it signs.
    if (signedConstant) CheckUnary(item, 0);
    if (IsDateTimeType(left.dataType) && item.dataType == String && item.kind == NodeKind::Constant)
        ConvertDateText(item, left);
    // Tested as an = comparison, so an untyped constant is accepted as an item.
    if (!ComparisonAccepts(Equal, left, item)) {
        Fail(std::string("Type mismatch between ") + op + " operator and expression '" + item.text + "'");
    }
}

// LIKE and NOT LIKE need a string left side and a string constant pattern. IN and BETWEEN walk the
// items chained through right pointers from node.right and check each one with CheckListValue. The
// node is always typed Boolean.
void TypeChecker::CheckExtended(ExpressionNode& node, int depth) {
    Check(*node.left, depth + 1);
    const ExpressionNode& left = *node.left;
    const char* op = nullptr;
    switch (node.code) {
        case Like: op = "LIKE"; break;
        case NotLike: op = "NOT LIKE"; break;
        case In: op = "IN"; break;
        case NotIn: op = "NOT IN"; break;
        case Between: op = "BETWEEN"; break;
        // Any other code is treated as NOT BETWEEN.
        default: op = "NOT BETWEEN"; break;
    }
    auto mismatch = [&](const ExpressionNode& n) {
        Fail(std::string("Type mismatch between ") + op + " operator and expression '" + n.text + "'");
    };
    if (node.code == Like || node.code == NotLike) {
        if (left.dataType != String) mismatch(left);
        const ExpressionNode& pattern = *node.right;
        if (pattern.kind != NodeKind::Constant) {
            Fail(std::string("Constant expression expected after ") + op + " operator, instead found '" +
                 pattern.text + "'");
        }
        if (pattern.dataType != String) mismatch(pattern);
    } else {
        for (ExpressionNode* item = node.right.get(); item; item = item->right.get())
            CheckListValue(*item, left, op);
    }
    SetType(node, Boolean, 0, 2, 0);
}

}  // namespace

// The same rule as the checker's arithmetic, with 0 standing for a refused pair.
std::uint8_t ArithmeticResultType(std::int32_t code, std::uint8_t left, std::uint8_t right) {
    return ArithmeticType(code, left, right).value_or(0);
}

// Checks and retypes node in place, starting the depth count at 1. Any failure is raised with
// status and a message ending in " in " plus context.
void CheckExpressionTypes(std::uint16_t status, const std::string& context, ExpressionNode& node,
                          ExprColumnBinder& binder) {
    TypeChecker(status, context, binder).Check(node, 1);
}

}  // namespace orrisel::engine
