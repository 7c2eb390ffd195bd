/*
 * Answers the optimiser's questions about a table's indexes from its index file. It reports how
 * many index slots there are, each slot's first key field and case flag, and key-count estimates.
 * ExactKeyConstant turns a constant into the stored bytes of an index's first key field, but only
 * where the index orders values as the evaluator compares them. NumericValue and StoreNumber serve
 * its numeric branch. EstimateKeyCount runs inside the cursor's WithIndex for the slot and passes
 * ExactKeyConstant's bytes to the file's estimate.
 */
#include "engine/index/IndexExprAccess.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "engine/base/ValueConvert.h"
#include "engine/format/StoredBytes.h"
#include "engine/index/IndexAccess.h"
#include "engine/index/IndexCursor.h"
#include "engine/index/IndexTree.h"
#include "platform/os/Cp949Map.h"

namespace orrisel::engine {

namespace {

bool IsIntegerType(std::uint8_t type) {
    return type == ExprType::Int16 || type == ExprType::Int32 || type == ExprType::UInt16;
}

// The integer or float value of a numeric constant.
bool NumericValue(const ExpressionNode& constant, double& value) {
    switch (constant.dataType) {
        case ExprType::Int16: value = constant.AsInt16(); return true;
        case ExprType::UInt16: value = constant.AsUInt16(); return true;
        case ExprType::Int32: value = constant.AsInt32(); return true;
        case ExprType::Float: value = constant.AsDouble(); return true;
        default: return false;
    }
}

// Refuses whatever the key field could not hold exactly: infinities and NaN, floating zero,
// fractions, and integers out of the field's range. For example, 40000 fails for Int16, whose
// maximum is 32767, but is stored for UInt16.
bool StoreNumber(std::uint16_t type, double value, std::uint8_t* out) {
    if (!std::isfinite(value)) return false;
    if (type == ExprType::Float) {
        // Minus zero keys sort apart from zero, which the evaluator equals.
        if (value == 0) return false;
        std::memcpy(out, &value, sizeof value);
        return true;
    }
    // A fraction such as 2.5 never equals an integer key, so no key range would match it exactly.
    if (value != std::trunc(value)) return false;
    auto fits = [&](double low, double high) { return value >= low && value <= high; };
    switch (type) {
        case ExprType::Int16:
            if (!fits(std::numeric_limits<std::int16_t>::min(), std::numeric_limits<std::int16_t>::max())) return false;
            StoreU16(out, static_cast<std::uint16_t>(static_cast<std::int16_t>(value)));
            return true;
        case ExprType::UInt16:
            if (!fits(0, std::numeric_limits<std::uint16_t>::max())) return false;
            StoreU16(out, static_cast<std::uint16_t>(value));
            return true;
        case ExprType::Int32:
            if (!fits(std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max())) return false;
            StoreU32(out, static_cast<std::uint32_t>(static_cast<std::int32_t>(value)));
            return true;
        default: return false;
    }
}

}  // namespace

bool ExactKeyConstant(const TKeyLayout& layout, const ExpressionNode& constant, TCaseFold fold,
                      TStoredValue& stored) {
    // Zero-filling first leaves a zero byte after a copied text; this is why a text needs one byte
    // more than its length.
    stored.fill(0);
    if (constant.isNull || layout.segments.empty() || layout.system) return false;
    const TKeySegment& segment = layout.segments.front();
    const std::uint16_t type = segment.field.type;
    const std::size_t width = segment.field.width;
    // Descending order on the segment or the whole layout is refused, as is a field wider than the
    // value buffer.
    if (segment.descending || layout.descending || width > stored.size()) return false;
    if (type == ExprType::String) {
        // Keys of a table with a locale are width-folded, which the evaluator
        // never does; case-insensitive keys are upper-cased as the evaluator's
        // UPPER and case-insensitive comparisons do without a locale.
        if (layout.localeId != 0 || constant.dataType != ExprType::String) return false;
        if (layout.caseInsensitive != (fold != TCaseFold::None)) return false;
        const std::string text = constant.AsString();
        // UPPER(column) against a constant with small letters: the key side
        // would upper-case the constant as well.
        if (fold == TCaseFold::Column && os::AsciiUpperCase(text) != text) return false;
        // With width 10, a 9-character text fits with its trailing zero, while a 10-character text
        // is refused.
        if (text.size() + 1 > width) return false;
        std::memcpy(stored.data(), text.data(), text.size());
        return true;
    }
    if (IsIntegerType(static_cast<std::uint8_t>(type)) || type == ExprType::Float) {
        double value = 0;
        // The constant's own numeric type may differ from the field's, since the value passes
        // through a double: an Int32 constant 7 is stored as 7 in an Int16 field.
        return NumericValue(constant, value) && StoreNumber(type, value, stored.data());
    }
    // Booleans are left out: any non-zero value is true to the evaluator.
    const bool plain = type == ExprType::Date || type == ExprType::Time || type == ExprType::Timestamp;
    if (!plain || constant.dataType != type) return false;
    // Date, time and timestamp constants must already have the field's type, so their value bytes
    // are copied as they stand.
    std::memcpy(stored.data(), constant.value.data(), width);
    return true;
}

std::size_t TIndexExprAccess::IndexCount() const {
    // With no primary index the answer is zero, even when secondary indexes exist.
    if (file_.GetNoPrimaryIndex()) return 0;
    return 1 + static_cast<std::size_t>(file_.GetSecondaryIndexCount());
}

ExprIndexInfo TIndexExprAccess::Index(std::size_t slot) const {
    const TIndexDescriptor d = file_.GetIndexDescriptor(static_cast<int>(slot));
    // An index with no key fields reports field 0.
    return {d.fieldCount > 0 ? d.fieldNumbers[0] : std::uint16_t{0}, d.caseInsensitive != 0};
}

bool TIndexExprAccess::IsStringField(std::uint16_t field) const {
    TKeyFieldInfo info;
    return file_.Table().KeyField(field, info) && info.type == ExprType::String;
}

std::uint32_t TIndexExprAccess::EstimateKeyCount(std::size_t slot, std::int32_t op, const ExpressionNode* constant,
                                                 std::uint8_t partialLength) {
    std::uint32_t count = 0;
    file_.Cursor().WithIndex(static_cast<std::uint8_t>(slot), [&] {
        TStoredValue stored{};
        if (constant == nullptr || op == keyop::IsNull || op == keyop::IsNotNull) {
            // Null tests and a missing constant count without any key bytes.
            count = file_.EstimateKeyCount(op, nullptr, 0);
        } else if (ExactKeyConstant(file_.CurrentLayout(), *constant,
                                    file_.CurrentLayout().caseInsensitive ? TCaseFold::Both : TCaseFold::None,
                                    stored)) {
            // A case-insensitive layout is asked with fold Both, so ExactKeyConstant's case check
            // matches it.
            count = file_.EstimateKeyCount(op, stored.data(), partialLength);
        } else {
            // When the constant has no exact key form, the tree's whole key count serves as the
            // estimate.
            count = file_.Tree().Restartable([&] { return file_.Tree().KeyCount(); });
        }
    });
    return count;
}

std::uint32_t TIndexExprAccess::VisibleRecordCount() {
    // A negative record count from the cursor is reported as zero.
    return static_cast<std::uint32_t>(std::max(0, file_.Cursor().GetRecordCount()));
}

}  // namespace orrisel::engine
