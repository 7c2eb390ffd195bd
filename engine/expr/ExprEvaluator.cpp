/*
 * Evaluates an expression tree for the current row into a value-holder node, and converts single
 * values between field types. EvaluateExpression builds one Evaluator per call, which holds the
 * column reader and the collation ids. Eval copies a node's type fields into the holder, then
 * dispatches on the node's kind to the unary, logical, arithmetic, function and predicate helpers.
 * Each helper evaluates its children into local holders at one depth greater, so the nesting check
 * in Eval guards the whole walk. Binary operands are evaluated right before left.
 * ConvertExpressionValue stands apart and writes its destination only for the type pairs it
 * handles.
 */
#include "engine/expr/ExprEvaluator.h"

#include <climits>
#include <cmath>
#include <cstring>
#include <string_view>
#include <vector>

#include "engine/expr/ExprError.h"
#include "engine/expr/ExprText.h"
#include "engine/expr/ExprTypeCheck.h"
#include "engine/base/LocaleText.h"
#include "engine/base/ValueConvert.h"
#include "platform/os/Calendar.h"
#include "platform/os/Cp949.h"

namespace orrisel::engine {

namespace {

using namespace ExprType;
using namespace ExprCode;

// Longest text a value holds, and the limit of case mapping.
constexpr std::size_t kValueTextMax = kExprValueSize - 1;
// Upper and Lower cut their results to this many bytes, three fewer than a value can hold.
constexpr std::size_t kCaseMapMax = 251;

// The lowest decimal digit of the packed value, with its sign dropped, is taken as its decimal
// count: -12342 gives 2.
int BcdDecimals(std::int64_t bcd) { return static_cast<int>(std::llabs(bcd % 10)); }
std::int64_t BcdToScaled(std::int64_t bcd) { return BcdValueToCurrency(bcd).scaled; }
// Rebuilds a packed value from ten-thousandths and a decimal count, the reverse of BcdToScaled.
std::int64_t ScaledToBcd(int decimals, std::int64_t scaled) {
    return CurrencyToBcdValue(decimals, Currency::FromScaled(scaled));
}

// Texts longer than the buffer are cut, never inside a character.
std::string Cut(std::string_view text, std::size_t maxBytes) {
    return std::string(os::CutCp949(text, maxBytes));
}

int Sign(long double d) { return d < 0 ? -1 : d > 0 ? 1 : 0; }

// Floats, timestamps and BCD round half away from zero. Boolean and UInt16 read two unsigned
// bytes, so a true (0xFFFF) gives 65535. Every other type, dates and times included, reads the
// first four bytes as Int32.
std::int64_t IntegerOf(const ExpressionNode& v) {
    switch (v.dataType) {
        case Int16: return v.AsInt16();
        case UInt16: case Boolean: return v.AsUInt16();
        case Float: case Timestamp: return std::llround(v.AsDouble());
        case Bcd: return std::llround(BcdValueToFloat(v.AsInt64()));
        default: return v.AsInt32();
    }
}

// Unlike IntegerOf, this keeps the fraction of a BCD value; types without a fraction go through
// IntegerOf.
double DoubleOf(const ExpressionNode& v) {
    switch (v.dataType) {
        case Float: case Timestamp: return v.AsDouble();
        case Bcd: return BcdValueToFloat(v.AsInt64());
        default: return static_cast<double>(IntegerOf(v));
    }
}

// Currency form: the value scaled by 10000.
long double ScaledOf(const ExpressionNode& v) {
    if (v.dataType == Bcd) return static_cast<long double>(BcdToScaled(v.AsInt64()));
    // A float becomes currency first, rounded to 4 decimals.
    if (v.dataType == Float) return static_cast<long double>(std::llround(v.AsDouble() * 10000));
    // Whole numbers are scaled exactly: 7 gives 70000.
    return static_cast<long double>(IntegerOf(v)) * 10000;
}

// BCD drops its lowest digit, the decimal count, before the zero test, so a packed 2 (2/10 = 0) is
// false. A string is true when its first byte is not zero.
bool Truth(const ExpressionNode& v) {
    switch (v.dataType) {
        case Int32: case Date: case Time: return v.AsInt32() != 0;
        case Float: case Timestamp: return v.AsDouble() != 0;
        case Bcd: return v.AsInt64() / 10 != 0;
        case String: return v.value[0] != 0;
        default: return v.AsUInt16() != 0;
    }
}

// The zero-terminated text of a value holder (its last byte is never written).
const char* TextOf(const ExpressionNode& v) { return reinterpret_cast<const char*>(v.value.data()); }
// The view is bounded at 254 bytes, so a holder with no terminator still gives a finite view.
std::string_view TextViewOf(const ExpressionNode& v) { return {TextOf(v), ::strnlen(TextOf(v), kValueTextMax)}; }

// Floors rather than truncates, so a timestamp one millisecond before day 0 falls on day -1.
double DayPart(double timestamp) { return std::floor(timestamp / MillisecondsPerDay); }

// A whole number of days or milliseconds in 32 bits; out-of-range values
// (from wild timestamps) saturate instead of being undefined.
std::int32_t ToInt32(double v) {
    // NaN also fails this test and gives INT32_MIN.
    if (!(v > -2147483648.0)) return INT32_MIN;
    if (!(v < 2147483647.0)) return INT32_MAX;
    return static_cast<std::int32_t>(v);
}

// 9999-12-31, the last day the calendar decodes.
constexpr std::int32_t kLastDay = 3652059;

// Carries the column reader and the two collation ids for one EvaluateExpression call; it holds no
// other state, so each walk starts afresh.
class Evaluator {
public:
    Evaluator(ExprRecordReader* reader, std::uint16_t sortId, std::uint16_t localeId)
        : reader_(reader), sortId_(sortId), localeId_(localeId) {}

    void Eval(const ExpressionNode& node, ExpressionNode& result, int depth);

private:
    int CompareValues(const ExpressionNode& l, const ExpressionNode& r) const;
    bool Compare(std::int32_t code, const ExpressionNode& l, const ExpressionNode& r) const;
    bool CompareWithOptions(const ExpressionNode& node, const ExpressionNode& l,
                            const ExpressionNode& r) const;
    void Unary(const ExpressionNode& node, ExpressionNode& result, int depth);
    void Logical(const ExpressionNode& node, ExpressionNode& result, int depth);
    void Arithmetic(const ExpressionNode& node, const ExpressionNode& l, const ExpressionNode& r,
                    ExpressionNode& result) const;
    void Function(const ExpressionNode& node, ExpressionNode& result, int depth);
    void Extended(const ExpressionNode& node, ExpressionNode& result, int depth);
    std::int32_t PositionOf(const ExpressionNode& node, int depth);

    // May be null; Eval then leaves columns with the node's own value bytes.
    ExprRecordReader* reader_;
    // Both ids go unchanged to every locale compare and case mapping.
    std::uint16_t sortId_;
    std::uint16_t localeId_;
};

void Evaluator::Eval(const ExpressionNode& node, ExpressionNode& result, int depth) {
    // Evaluation starts at depth 1, so a chain of 258 levels still runs and the 259th raises
    // 11949.
    if (depth > kMaxExpressionDepth + 2) RaiseDepthError();
    // No names, and value bytes only where no branch below writes them:
    // this runs for every node of every row.
    result.CopyTypeFieldsFrom(node);
    switch (node.kind) {
        case NodeKind::Column:
            // "*" (COUNT(*)) names no field: there is nothing to read.
            if (reader_ && node.columnName != "*") reader_->ReadColumn(node, result);
            else result.value = node.value;
            break;
        case NodeKind::Unary: Unary(node, result, depth); break;
        case NodeKind::Binary:
            if (node.code == And || node.code == Or) {
                Logical(node, result, depth);
            } else {
                ExpressionNode l, r;
                // Both operands are always evaluated, right first; comparison and arithmetic never
                // skip one.
                Eval(*node.right, r, depth + 1);
                Eval(*node.left, l, depth + 1);
                // Codes 3 to 8 (Equal to LessEqual) give a boolean. The holder keeps the node's
                // null flag, since Compare sets only the value.
                if (node.code >= Equal && node.code <= LessEqual) result.SetBool(Compare(node.code, l, r));
                else Arithmetic(node, l, r, result);
            }
            break;
        case NodeKind::CompareWithOptions: {
            ExpressionNode l, r;
            Eval(*node.right, r, depth + 1);
            Eval(*node.left, l, depth + 1);
            result.SetBool(CompareWithOptions(node, l, r));
            break;
        }
        case NodeKind::Function: Function(node, result, depth); break;
        case NodeKind::ExtendedPredicate: Extended(node, result, depth); break;
        // Constants and any other kind carry their value in the node itself.
        default: result.value = node.value; break;
    }
    // Whatever kind the node had, the holder ends as a constant, so it reads as a plain value.
    result.kind = NodeKind::Constant;
}

// The checks run in order and the first matching pair decides. Callers use only the sign of the
// result.
int Evaluator::CompareValues(const ExpressionNode& l, const ExpressionNode& r) const {
    const auto lt = l.dataType, rt = r.dataType;
    if (lt == String && rt == String)
        return LocaleCompareStr(localeId_, sortId_, TextOf(l), TextOf(r), 0, false);
    // A date counts as midnight of its day in milliseconds: day 2 against a timestamp one
    // millisecond past 2 days gives -1.
    if (lt == Date && rt == Timestamp) return Sign(l.AsInt32() * MillisecondsPerDay - r.AsDouble());
    if (lt == Timestamp && rt == Date) return Sign(l.AsDouble() - r.AsInt32() * MillisecondsPerDay);
    if (lt == Timestamp && rt == Timestamp) return Sign(static_cast<long double>(l.AsDouble()) - r.AsDouble());
    // Booleans are checked after the timestamp pairs and compare by truth against any type: a zero
    // Int32 against a true Boolean gives -1.
    if (lt == Boolean || rt == Boolean) return static_cast<int>(Truth(l)) - static_cast<int>(Truth(r));
    if ((lt == Date || lt == Time) && lt == rt) return Sign(static_cast<long double>(l.AsInt32()) - r.AsInt32());
    if (IsNumericType(lt) && IsNumericType(rt)) {
        // When either side is BCD, both go to currency form, so a float is first rounded to 4
        // decimals: 0.00004 becomes llround(0.4) = 0 and equals a BCD zero.
        if (lt == Bcd || rt == Bcd) return Sign(ScaledOf(l) - ScaledOf(r));
        if (lt == Float || rt == Float) return Sign(static_cast<long double>(DoubleOf(l)) - DoubleOf(r));
        return Sign(static_cast<long double>(IntegerOf(l)) - IntegerOf(r));
    }
    // Types no checker paired: the value bytes decide.
    return Sign(std::memcmp(l.value.data(), r.value.data(), kExprValueSize));
}

// Returns the truth of the comparison code for two evaluated holders; In also calls it with Equal
// for each list item.
bool Evaluator::Compare(std::int32_t code, const ExpressionNode& l, const ExpressionNode& r) const {
    if (code == Equal || code == NotEqual) {
        bool equal = false;
        // Two nulls are equal to each other, and a null equals nothing else.
        if (l.isNull || r.isNull) equal = l.isNull && r.isNull;
        // Every text order ends on the bytes, so only equal bytes are equal.
        else if (l.dataType == String && r.dataType == String) equal = std::strcmp(TextOf(l), TextOf(r)) == 0;
        else equal = CompareValues(l, r) == 0;
        return code == Equal ? equal : !equal;
    }
    // Ordering codes do not look at the null flags; they compare the held values as they are.
    const int c = CompareValues(l, r);
    switch (code) {
        case Greater: return c > 0;
        case Less: return c < 0;
        case GreaterEqual: return c >= 0;
        // Only LessEqual reaches here, since Eval sends only codes 3 to 8.
        default: return c <= 0;
    }
}

// Any code other than NotEqual is treated as equality; partialLength and caseInsensitive go to the
// locale compare.
bool Evaluator::CompareWithOptions(const ExpressionNode& node, const ExpressionNode& l,
                                   const ExpressionNode& r) const {
    bool equal = false;
    if (l.isNull || r.isNull) {
        equal = l.isNull && r.isNull;
    } else {
        equal = LocaleCompareStr(localeId_, sortId_, TextOf(l), TextOf(r), node.partialLength,
                                 node.caseInsensitive) == 0;
    }
    return node.code == NotEqual ? !equal : equal;
}

void Evaluator::Unary(const ExpressionNode& node, ExpressionNode& result, int depth) {
    ExpressionNode operand;
    Eval(*node.left, operand, depth + 1);
    switch (node.code) {
        // IsBlank and NotBlank test only the null flag, never the value.
        case IsBlank: result.SetBool(operand.isNull); return;
        case NotBlank: result.SetBool(!operand.isNull); return;
        case Not: result.SetBool(!Truth(operand)); return;
        // The value bytes pass as they are; the type fields already come from the node.
        case Plus: result.value = operand.value; return;
        default: break;
    }
    // Every code not handled above negates.
    result.ClearValue();
    switch (operand.dataType) {
        case Int16: result.SetInt16(static_cast<std::int16_t>(-operand.AsInt16())); break;
        // Unsigned negation wraps: 1 becomes 65535.
        case UInt16: result.SetUInt16(static_cast<std::uint16_t>(-operand.AsUInt16())); break;
        case Float: case Timestamp: result.SetDouble(-operand.AsDouble()); break;
        case Bcd: {
            const std::int64_t bcd = operand.AsInt64();
            // Negated in currency form, keeping the operand's decimal count.
            result.SetInt64(ScaledToBcd(BcdDecimals(bcd), -BcdToScaled(bcd)));
            break;
        }
        default:
            // Negating through unsigned keeps INT32_MIN from overflowing; it stays INT32_MIN.
            result.SetInt32(static_cast<std::int32_t>(0u - static_cast<std::uint32_t>(operand.AsInt32())));
            break;
    }
}

// Evaluates the right side first and the left only when needed; the result is then the left's
// truth alone, so AND with a true right and a zero left gives false. The holder's null flag is the
// node's own.
void Evaluator::Logical(const ExpressionNode& node, ExpressionNode& result, int depth) {
    ExpressionNode r;
    Eval(*node.right, r, depth + 1);
    const bool right = Truth(r);
    // The right side decides alone when AND meets false or OR meets true.
    if ((node.code == And && !right) || (node.code == Or && right)) {
        result.SetBool(right);
        return;
    }
    ExpressionNode l;
    Eval(*node.left, l, depth + 1);
    result.SetBool(Truth(l));
}

void Evaluator::Arithmetic(const ExpressionNode& node, const ExpressionNode& l, const ExpressionNode& r,
                           ExpressionNode& result) const {
    const std::int32_t code = node.code;
    std::uint8_t type = node.dataType;
    // A node typed Untyped or Boolean takes its result type from the code and both operand types.
    if (type == Untyped || type == Boolean) type = ArithmeticResultType(code, l.dataType, r.dataType);
    result.ClearValue();
    result.isNull = false;
    // Any false divisor counts as zero: 0, an empty string, or a packed BCD zero such as 2. The
    // result is then null.
    const bool zeroDivisor = code == Divide && !Truth(r);
    if (zeroDivisor) {
        result.isNull = true;
        return;
    }
    switch (type) {
        case String:
            // Any code with a string result joins the two texts, cut to 254 bytes without
            // splitting a character.
            result.SetString(Cut(l.AsString() + r.AsString(), kValueTextMax));
            return;
        case Float: {
            double a = DoubleOf(l), b = DoubleOf(r), v = 0;
            // Two timestamps always subtract, whatever the code, giving their distance in
            // milliseconds.
            if (l.dataType == Timestamp && r.dataType == Timestamp) v = a - b;
            else if (code == Add) v = a + b;
            else if (code == Subtract) v = a - b;
            else if (code == Multiply) v = a * b;
            else v = a / b;
            result.SetDouble(v);
            return;
        }
        case Bcd: {
            const long double a = ScaledOf(l), b = ScaledOf(r);
            long double v = 0;
            if (code == Add) v = a + b;
            else if (code == Subtract) v = a - b;
            else if (code == Multiply) v = a * b / 10000;
            else v = a * 10000 / b;
            // The decimal count comes from the left operand when it is BCD, and from the right
            // otherwise.
            const std::int64_t bcd = l.dataType == Bcd ? l.AsInt64() : r.AsInt64();
            result.SetInt64(ScaledToBcd(BcdDecimals(bcd), std::llround(v)));
            return;
        }
        case Timestamp: {
            // Moves a timestamp by whole days and keeps its time of day: day 10 at 06:00 plus 3 is
            // day 13 at 06:00. The day count may sit on either side.
            const ExpressionNode& ts = l.dataType == Timestamp ? l : r;
            const std::int64_t days = IntegerOf(l.dataType == Timestamp ? r : l);
            const double day = DayPart(ts.AsDouble());
            const double timeOfDay = ts.AsDouble() - day * MillisecondsPerDay;
            const double moved = code == Add ? day + days : day - days;
            result.SetDouble(moved * MillisecondsPerDay + timeOfDay);
            return;
        }
        default: break;
    }
    // 32-bit forms: integers, dates, times and their differences wrap.
    std::uint32_t a = 0, b = 0;
    // With a timestamp on the left, its milliseconds within the day are used against a Time, and
    // its day number otherwise.
    if (l.dataType == Timestamp) {
        const double day = DayPart(l.AsDouble());
        a = static_cast<std::uint32_t>(
            ToInt32(r.dataType == Time ? l.AsDouble() - day * MillisecondsPerDay : day));
    } else {
        a = static_cast<std::uint32_t>(IntegerOf(l));
    }
    b = static_cast<std::uint32_t>(IntegerOf(r));
    // Add, subtract and multiply wrap modulo 2^32 before narrowing.
    std::uint32_t v = code == Add ? a + b : code == Subtract ? a - b : a * b;
    // Division goes through doubles, truncates toward zero and saturates: 7 / -2 gives -3.
    if (code == Divide) v = static_cast<std::uint32_t>(ToInt32(DoubleOf(l) / DoubleOf(r)));
    // Narrowing keeps the low bits: 70000 as UInt16 is 4464.
    if (type == UInt16) result.SetUInt16(static_cast<std::uint16_t>(v));
    else if (type == Int16) result.SetInt16(static_cast<std::int16_t>(v));
    else result.SetInt32(static_cast<std::int32_t>(v));
}

// Evaluates one argument node and returns it as a whole number, with floats rounded.
std::int32_t Evaluator::PositionOf(const ExpressionNode& node, int depth) {
    ExpressionNode v;
    Eval(node, v, depth + 1);
    return static_cast<std::int32_t>(IntegerOf(v));
}

void Evaluator::Function(const ExpressionNode& node, ExpressionNode& result, int depth) {
    // Codes 23 to 27 are the aggregates.
    if (node.code >= Sum && node.code <= Avg) {
        // An aggregate gives its argument's value and null flag as they are.
        Eval(*node.left, result, depth + 1);
        // CopyTypeFieldsFrom overwrites the null flag, so it is saved first and put back.
        const bool isNull = result.isNull;
        result.CopyTypeFieldsFrom(node);
        result.isNull = isNull;
        return;
    }
    ExpressionNode arg;
    Eval(*node.left, arg, depth + 1);
    // Any function not handled below gives back its argument's bytes and null flag.
    result.value = arg.value;
    result.isNull = arg.isNull;
    switch (node.code) {
        case Upper:
            // Case mapping is cut to kCaseMapMax bytes.
            result.SetString(Cut(LocaleUpperCase(localeId_, sortId_, arg.AsString()), kCaseMapMax));
            return;
        case Lower:
            result.SetString(Cut(LocaleLowerCase(localeId_, sortId_, arg.AsString()), kCaseMapMax));
            return;
        case Substring: {
            const std::string text = arg.AsString();
            const ExpressionNode& from = *node.right;
            // Start is 1-based and counts bytes; a start outside 1 to the length gives an empty
            // text. "ABCDE" from 2 for 3 gives "BCD", and a negative count gives "".
            const std::int32_t start = PositionOf(from, depth);
            std::string part;
            if (start >= 1 && static_cast<std::size_t>(start) <= text.size()) {
                part = text.substr(static_cast<std::size_t>(start) - 1);
                if (from.right) {
                    const std::int32_t count = PositionOf(*from.right, depth);
                    part = part.substr(0, count < 0 ? 0 : static_cast<std::size_t>(count));
                }
            }
            result.SetString(part);
            return;
        }
        case TrimLeading: case TrimTrailing: case TrimBoth: {
            const std::string text = arg.AsString();
            ExpressionNode c;
            Eval(*node.right, c, depth + 1);
            // The trim character is the first byte of the evaluated right side.
            const char trim = static_cast<char>(c.value[0]);
            std::size_t begin = 0, end = text.size();
            if (node.code != TrimTrailing)
                while (begin < end && text[begin] == trim) ++begin;
            if (node.code != TrimLeading) {
                // Only whole one-byte characters at the end are trimmed, never a trail byte.
                std::vector<std::size_t> starts;
                // Records where each character starts, so the trailing loop can tell a one-byte
                // character from the last byte of a longer one. Trimming spaces from "AB  " gives
                // "AB".
                for (std::size_t i = begin; i < end; i += CharLengthAt(text, i)) starts.push_back(i);
                while (!starts.empty() && starts.back() + 1 == end && text[starts.back()] == trim) {
                    end = starts.back();
                    starts.pop_back();
                }
            }
            result.SetString(text.substr(begin, end - begin));
            return;
        }
        case ExtractYear: case ExtractMonth: case ExtractDay: {
            // A timestamp gives its day number; any other type is read as an Int32 day number.
            const std::int32_t day =
                arg.dataType == Timestamp ? ToInt32(DayPart(arg.AsDouble())) : arg.AsInt32();
            // Day numbers of 0 or less (a null date among them), or past the
            // calendar, decode as zeros.
            os::DateParts parts;
            if (day > 0 && day <= kLastDay) parts = os::DecodeDate(DateValueToDateTime(day));
            // Extraction is never null, even from a null argument.
            result.isNull = false;
            result.SetInt32(node.code == ExtractYear    ? parts.year
                            : node.code == ExtractMonth ? parts.month
                                                        : parts.day);
            return;
        }
        default: return;  // the argument's value
    }
}

// Evaluates the left side, then the predicate's other operands by code, and stores a non-null
// boolean.
void Evaluator::Extended(const ExpressionNode& node, ExpressionNode& result, int depth) {
    ExpressionNode left;
    Eval(*node.left, left, depth + 1);
    bool answer = false;
    switch (node.code) {
        case Like: case NotLike: {
            ExpressionNode pattern;
            Eval(*node.right, pattern, depth + 1);
            // A null on either side gives false before negation, so NOT LIKE is then true.
            answer = !left.isNull && !pattern.isNull &&
                     MatchLike(TextViewOf(left), TextViewOf(pattern));
            break;
        }
        case In: case NotIn:
            // The list hangs as a chain of right children. The walk stops at the first equal item,
            // and a null left matches a null item.
            for (const ExpressionNode* item = node.right.get(); item && !answer; item = item->right.get()) {
                ExpressionNode v;
                Eval(*item, v, depth + 1);
                answer = Compare(Equal, left, v);
            }
            break;
        default: {
            // Between and NotBetween test the low bound first, and the high bound only if the low
            // passes and a high exists; without a high, only the low bound applies.
            ExpressionNode low;
            Eval(*node.right, low, depth + 1);
            answer = CompareValues(left, low) >= 0;
            if (answer && node.right->right) {
                ExpressionNode high;
                Eval(*node.right->right, high, depth + 1);
                answer = CompareValues(left, high) <= 0;
            }
            break;
        }
    }
    const bool negated = node.code == NotLike || node.code == NotIn || node.code == NotBetween;
    result.isNull = false;
    result.SetBool(negated ? !answer : answer);
}

}  // namespace

// Clears the holder's children so it carries no subtree; depth starts at 1.
void EvaluateExpression(const ExpressionNode& node, ExprRecordReader* reader, ExpressionNode& result,
                        std::uint16_t sortId, std::uint16_t localeId) {
    result.left.reset();
    result.right.reset();
    Evaluator(reader, sortId, localeId).Eval(node, result, 1);
}

}  // namespace orrisel::engine

namespace orrisel::engine {

namespace {
// Nearest, ties to even; out-of-range values give an unspecified number, never undefined behaviour.
std::int64_t Rounded(double v) { return std::llrint(v); }

// The source value as a whole number for the integer targets; false when
// the source type has no such conversion.
bool WholeOf(std::uint8_t type, const ExpressionNode& v, std::int64_t& out) {
    // A float rounds ties to even here: 2.5 gives 2, where IntegerOf gives 3.
    switch (type) {
        case ExprType::Int16: out = v.AsInt16(); return true;
        case ExprType::UInt16: out = v.AsUInt16(); return true;
        case ExprType::Int32: out = v.AsInt32(); return true;
        case ExprType::Float: out = Rounded(v.AsDouble()); return true;
        case ExprType::Bcd: out = Rounded(BcdValueToFloat(v.AsInt64())); return true;
        default: return false;
    }
}
}  // namespace

// Branches are tried in order, and only the first matching pair writes. Same-type pairs and any
// pair not listed leave the destination untouched.
void ConvertExpressionValue(const ExpressionNode& source, const ExpressionNode& value,
                            const ExpressionNode& target,
                            std::array<std::uint8_t, kExprValueSize>& destination) {
    using namespace ExprType;
    const std::uint8_t from = source.dataType, to = target.dataType;
    ExpressionNode out;
    std::int64_t whole = 0;
    const bool integerSource = from == Int16 || from == Int32 || from == UInt16;
    if (to == Date && from == Timestamp) {
        out.SetInt32(ToInt32(DayPart(value.AsDouble())));
    } else if (to == Timestamp && from == Date) {
        out.SetDouble(value.AsInt32() * MillisecondsPerDay);
    } else if (to == Int16 && from != Int16 && WholeOf(from, value, whole)) {
        out.SetInt16(static_cast<std::int16_t>(whole));
    } else if (to == UInt16 && from != UInt16 && WholeOf(from, value, whole)) {
        out.SetUInt16(static_cast<std::uint16_t>(whole));
    } else if (to == Int32 && from != Int32 && WholeOf(from, value, whole)) {
        out.SetInt32(static_cast<std::int32_t>(whole));
    } else if (to == Float && (integerSource || from == Bcd)) {
        // The source is known to convert here, so the result of WholeOf is not needed.
        WholeOf(from, value, whole);
        out.SetDouble(from == Bcd ? BcdValueToFloat(value.AsInt64()) : static_cast<double>(whole));
    } else if (to == Bcd && integerSource) {
        WholeOf(from, value, whole);
        // Integers go to BCD through currency form with the target's decimal count: 7 becomes
        // 70000.
        out.SetInt64(ScaledToBcd(target.decimals, whole * 10000));
    } else if (to == Bcd && from == Float) {
        out.SetInt64(FloatToBcdValue(target.decimals, value.AsDouble()));
    } else {
        return;
    }
    // All 255 bytes are replaced, zero-filled past the new value.
    destination = out.value;
}

}  // namespace orrisel::engine
