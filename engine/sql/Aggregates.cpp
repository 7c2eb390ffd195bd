/*
 * Folds one value at a time into an aggregate accumulator for SUM, COUNT, AVG, MIN and MAX.
 * Accumulate picks a value class from the column type. For SUM it adds the value with AddTo, for
 * COUNT it adds a one built by SetOne, for MIN and MAX it lets Compare decide, and for AVG it
 * turns the value into a double with NumberOf. A null accumulator means nothing has been taken
 * yet, so the first value starts the result instead of adding to stale bytes. SetZero gives a type
 * a non-null zero start.
 */
#include "engine/sql/Aggregates.h"

#include <cstring>

#include "engine/sql/SqlStatementItems.h"
#include "engine/base/ValueConvert.h"

namespace orrisel::engine {
namespace {

enum class TValueClass { Int32, Int16, UInt16, Float, Bcd, Other };

TValueClass ClassOf(std::uint8_t type) {
    // Date and Time are treated as 32-bit integers and Timestamp as a float; every other type
    // falls to Other and is ignored by Accumulate.
    switch (type) {
        case ExprType::Int32:
        case ExprType::Date:
        case ExprType::Time: return TValueClass::Int32;
        case ExprType::Int16: return TValueClass::Int16;
        case ExprType::UInt16: return TValueClass::UInt16;
        case ExprType::Float:
        case ExprType::Timestamp: return TValueClass::Float;
        case ExprType::Bcd: return TValueClass::Bcd;
        default: return TValueClass::Other;
    }
}

// BCD sums and comparisons work on this scaled currency integer, not on a float.
std::int64_t ScaledOf(const ExpressionNode& v) { return BcdValueToCurrency(v.AsInt64()).scaled; }

double NumberOf(TValueClass c, const ExpressionNode& v) {
    switch (c) {
        case TValueClass::Int32: return v.AsInt32();
        case TValueClass::Int16: return v.AsInt16();
        case TValueClass::UInt16: return v.AsUInt16();
        case TValueClass::Float: return v.AsDouble();
        case TValueClass::Bcd: return BcdValueToFloat(v.AsInt64());
        default: return 0;
    }
}

// A sum into the accumulator. Once it holds a value of its class, the
// bytes past the number are zero already: only the number is written.
template <typename T>
void PutSum(ExpressionNode& acc, bool empty, T sum) {
    // A first sum clears all value bytes, so the bytes past the number are zero from then on.
    if (empty) acc.ClearValue();
    std::memcpy(acc.value.data(), &sum, sizeof sum);
}

// The accumulator plus `add` (scaled by 10000 for BCD), or the values'
// comparison sign for MIN and MAX.
void AddTo(TValueClass c, std::uint8_t decimals, ExpressionNode& acc, const ExpressionNode& add) {
    const bool empty = acc.isNull;
    switch (c) {
        case TValueClass::Int32:
            // Added as unsigned so an overflow wraps instead of being undefined: 2147483647 + 1
            // gives -2147483648.
            PutSum(acc, empty,
                   static_cast<std::int32_t>(static_cast<std::uint32_t>(empty ? 0 : acc.AsInt32()) +
                                             static_cast<std::uint32_t>(add.AsInt32())));
            break;
        case TValueClass::Int16:
            // The sum is cut back to 16 bits, so 32767 + 1 gives -32768.
            PutSum(acc, empty, static_cast<std::int16_t>((empty ? 0 : acc.AsInt16()) + add.AsInt16()));
            break;
        case TValueClass::UInt16:
            PutSum(acc, empty, static_cast<std::uint16_t>((empty ? 0 : acc.AsUInt16()) + add.AsUInt16()));
            break;
        case TValueClass::Float: PutSum(acc, empty, (empty ? 0.0 : acc.AsDouble()) + add.AsDouble()); break;
        case TValueClass::Bcd: {
            const std::int64_t sum = (empty ? 0 : ScaledOf(acc)) + ScaledOf(add);
            PutSum(acc, empty, CurrencyToBcdValue(decimals, Currency::FromScaled(sum)));
            break;
        }
        // An Other class returns before the null flag is cleared, so the accumulator stays null.
        default: return;
    }
    acc.isNull = false;
}

int Compare(TValueClass c, const ExpressionNode& a, const ExpressionNode& b) {
    const auto sign = [](auto x, auto y) { return x < y ? -1 : (y < x ? 1 : 0); };
    switch (c) {
        case TValueClass::Int32: return sign(a.AsInt32(), b.AsInt32());
        case TValueClass::Int16: return sign(a.AsInt16(), b.AsInt16());
        case TValueClass::UInt16: return sign(a.AsUInt16(), b.AsUInt16());
        case TValueClass::Float: return sign(a.AsDouble(), b.AsDouble());
        case TValueClass::Bcd: return sign(ScaledOf(a), ScaledOf(b));
        default: return 0;
    }
}

// One in the column's type: 1, 1.0 or one currency unit.
void SetOne(TValueClass c, std::uint8_t decimals, ExpressionNode& one) {
    switch (c) {
        case TValueClass::Int32: one.SetInt32(1); break;
        case TValueClass::Int16: one.SetInt16(1); break;
        case TValueClass::UInt16: one.SetUInt16(1); break;
        case TValueClass::Float: one.SetDouble(1.0); break;
        case TValueClass::Bcd: one.SetInt64(CurrencyToBcdValue(decimals, Currency::FromUnits(1))); break;
        default: break;
    }
}

}  // namespace

void Accumulate(std::uint8_t kind, std::uint8_t type, std::uint8_t decimals, const ExpressionNode& value,
                ExpressionNode& accumulator) {
    // A null value or a type with no class leaves the accumulator as it is, so a column holding
    // only nulls keeps a null result.
    if (value.isNull) return;
    const TValueClass c = ClassOf(type);
    if (c == TValueClass::Other) return;
    switch (kind) {
        case AggregateKind::Sum: AddTo(c, decimals, accumulator, value); break;
        // COUNT adds a one of the column's own class, so its accumulator has the column's type; a
        // BCD column counts in currency units.
        case AggregateKind::Count: {
            ExpressionNode one;
            SetOne(c, decimals, one);
            AddTo(c, decimals, accumulator, one);
            break;
        }
        case AggregateKind::Avg:
            // The value is read by its own data type rather than by `type`, then added to a double
            // sum that starts at 0.0 when the accumulator is null.
            accumulator.SetDouble((accumulator.isNull ? 0.0 : accumulator.AsDouble()) + NumberOf(ClassOf(value.dataType), value));
            accumulator.isNull = false;
            break;
        case AggregateKind::Min:
        case AggregateKind::Max: {
            // With 5 held and 3 arriving, the sign is -1, so MIN takes 3 and MAX keeps 5. An equal
            // value keeps the held one, and a null accumulator is replaced whatever the sign.
            const int sign = Compare(c, value, accumulator);
            const bool replace = accumulator.isNull || (kind == AggregateKind::Min ? sign < 0 : sign > 0);
            if (replace) {
                // Only the value bytes are copied; the accumulator's type, size and decimals stay
                // as they were.
                accumulator.value = value.value;
                accumulator.isNull = false;
            }
            break;
        }
        default: break;
    }
}

void SetZero(std::uint8_t type, std::uint8_t decimals, ExpressionNode& node) {
    node.ClearValue();
    node.isNull = false;
    // For BCD the value bytes hold the encoded currency zero with those decimals, not the cleared
    // bytes.
    if (type == ExprType::Bcd) node.SetInt64(CurrencyToBcdValue(decimals, Currency{}));
}

}  // namespace orrisel::engine
