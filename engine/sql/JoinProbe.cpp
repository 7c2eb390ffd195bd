/*
 * Finds, for one outer row, the inner rows whose indexed column equals the outer value. By default
 * Fetch reads through the inner table's index inside a read frame. Collect builds equal-key bounds
 * on the chosen index slot, walks the record numbers between them, drops those the cursor's
 * filters or range hide and sorts the rest, so the records are read in ascending record number.
 * After a successful Adopt, Fetch instead binary-searches a sorted key array built from rows read
 * once, without touching the table. Settles tells the caller when such adopted rows need no
 * further check of the probed equality.
 */
#include "engine/sql/JoinProbe.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "engine/base/ValueConvert.h"
#include "engine/index/IndexExprAccess.h"
#include "engine/index/IndexFile.h"
#include "engine/sql/SourceReads.h"
#include "engine/table/DataFile.h"

namespace orrisel::engine {

std::optional<std::uint8_t> TJoinProbe::IndexFor(TDataFile& inner, std::uint16_t field) {
    TIndexExprAccess access(inner.IndexFile());
    const auto slot = SelectIndexForField(access, field, false, false);
    // Without an index that leads with the field there is no probe.
    if (!slot) return std::nullopt;
    return static_cast<std::uint8_t>(*slot);
}

bool TJoinProbe::Collect(TDataFile& inner, const ExpressionNode& value, std::vector<std::uint32_t>& records) const {
    TIndexFile& file = inner.IndexFile();
    TIndexCursor& cursor = file.Cursor();
    bool exact = false;
    cursor.WithIndex(slot_, [&] {
        const TKeyLayout& layout = file.CurrentLayout();
        TStoredValue stored;
        // A value with no exact key leaves `exact` false and the records untouched, so the caller
        // scans instead.
        if (!ExactKeyConstant(layout, value, TCaseFold::None, stored)) return;
        exact = true;
        std::array<std::uint8_t, idx::MaxKeySize> low{}, high{};
        int op = keyop::Equal;
        // With the Equal operator, `low` and `high` bound every key equal to the value.
        BuildComparisonRangeKeys(layout, op, stored.data(), 0, low.data(), high.data());
        TIndexTree& tree = file.Tree();
        tree.Restartable([&] {
            // The walk may run again, so the list is cleared at its start to avoid keeping entries
            // twice.
            records.clear();
            tree.VisitBetween(low.data(), high.data(), file.CurrentKeySize(),
                              [&](std::uint32_t n) { records.push_back(n); });
        });
    });
    // Hidden records are removed only after the walk, and only when a filter or range is active.
    if (cursor.Filtering() || cursor.RangeActive())
        std::erase_if(records, [&](std::uint32_t n) { return !cursor.IsVisible(n); });
    std::sort(records.begin(), records.end());
    return exact;
}

bool TJoinProbe::Fetch(TDataFile& inner, const ExpressionNode& value, std::vector<std::uint8_t>& rows) const {
    rows.clear();
    // Equal to nothing, as the evaluator answers.
    if (value.isNull) return true;
    if (adopted_) {
        std::array<std::uint8_t, idx::MaxKeySize> key{};
        // A value that is no exact key under the adopted layout sends the caller to a scan, as on
        // the index path.
        if (!KeyBytes(adopted_->layout, value, key.data())) return false;
        Take(key.data(), rows);
        return true;
    }
    const std::size_t size = inner.GetRecordSize();
    std::vector<std::uint32_t> records;
    bool exact = true;
    ReadFramed(inner, [&] {
        // The body may run more than once, so `rows` restarts empty on each attempt.
        rows.clear();
        exact = Collect(inner, value, records);
        if (!exact) return true;
        for (std::uint32_t n : records) {
            if (!inner.MakeCurrent(n, false, TDataFile::Forward)) return false;
            const std::uint8_t* record = inner.CurrentRecordBuffer();
            // Deleted slots and records without a buffer are skipped.
            if (inner.CurrentRecordDeleted() || record == nullptr) continue;
            rows.insert(rows.end(), record, record + size);
        }
        return true;
    });
    return exact;
}


namespace {

bool WholeNumber(std::uint16_t type) {
    return type == ExprType::Int16 || type == ExprType::Int32 || type == ExprType::UInt16;
}

}  // namespace

bool TJoinProbe::Settles(const ExpressionNode& condition) const {
    // Only the very comparison that was probed qualifies, and only on adopted rows with a
    // non-empty key layout.
    if (!adopted_ || &condition != comparison_ || adopted_->layout.segments.empty()) return false;
    return WholeNumber(comparison_->left->dataType) && WholeNumber(comparison_->right->dataType) &&
           WholeNumber(adopted_->layout.segments.front().field.type);
}

bool TJoinProbe::KeyBytes(const TKeyLayout& layout, const ExpressionNode& value, std::uint8_t* key) {
    TStoredValue stored;
    // Only the first segment is encoded, since the probe compares just the leading field.
    if (!ExactKeyConstant(layout, value, TCaseFold::None, stored)) return false;
    EncodeKeyValue(layout, layout.segments.front(), stored.data(), key);
    return true;
}

void TJoinProbe::Take(const std::uint8_t* key, std::vector<std::uint8_t>& rows) const {
    const TAdopted& a = *adopted_;
    const auto keyAt = [&](std::size_t i) { return a.keys.data() + i * a.keyWidth; };
    // The first of the sorted keys not below `key`, then every one equal to it.
    std::size_t low = 0, high = a.keyRows.size();
    // This is a lower-bound search. For sorted keys [3,5,5,8] and key 5 it narrows to low = 1, and
    // the loop below copies the rows of entries 1 and 2.
    while (low < high) {
        const std::size_t mid = low + (high - low) / 2;
        if (std::memcmp(keyAt(mid), key, a.keyWidth) < 0) low = mid + 1;
        else high = mid;
    }
    for (std::size_t i = low; i < a.keyRows.size() && std::memcmp(keyAt(i), key, a.keyWidth) == 0; ++i) {
        const std::uint8_t* row = a.rows.data() + std::size_t{a.keyRows[i]} * a.recordSize;
        rows.insert(rows.end(), row, row + a.recordSize);
    }
}

bool TJoinProbe::Adopt(TDataFile& inner, std::vector<std::uint8_t> rows) {
    TAdopted a;
    inner.IndexFile().Cursor().WithIndex(slot_, [&] { a.layout = inner.IndexFile().CurrentLayout(); });
    // The collation table is cleared from the copied layout.
    a.layout.collationKeys = nullptr;
    // Texts compare by their collation: equal keys need not be equal bytes.
    if (a.layout.segments.empty() || a.layout.segments.front().field.type == fieldtype::String) return false;
    a.recordSize = inner.GetRecordSize();
    a.keyWidth = a.layout.segments.front().field.width;
    // Any refusal happens before `adopted_` is assigned, so a false return leaves Fetch on the
    // index path.
    if (a.recordSize == 0 || rows.size() % a.recordSize != 0 || a.keyWidth > idx::MaxKeySize) return false;
    const std::size_t count = rows.size() / a.recordSize;
    const ExpressionNode& column = *comparison_->right;
    // The value node copies the column's type, size and decimals, so ExactKeyConstant converts
    // each row's value as it would the column's.
    ExpressionNode value;
    value.dataType = column.dataType;
    value.subType = column.subType;
    value.size = column.size;
    value.decimals = column.decimals;
    std::vector<std::uint8_t> keys(count * a.keyWidth);
    std::vector<std::uint32_t> keyRows;
    for (std::size_t r = 0; r < count; ++r) {
        bool isNull = true;
        inner.Fields().GetField(TFieldList::Stored, column.fieldNumber, rows.data() + r * a.recordSize,
                                value.value.data(), isNull);
        // A null equals no value.
        if (isNull) continue;
        value.isNull = false;
        // Keys are written at the count of rows kept so far, so skipped null rows leave no gap;
        // one inexact value refuses the whole adoption.
        if (!KeyBytes(a.layout, value, keys.data() + keyRows.size() * a.keyWidth)) return false;
        keyRows.push_back(static_cast<std::uint32_t>(r));
    }
    // Sorted by key; the rows of one key stay in physical order.
    std::vector<std::uint32_t> order(keyRows.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = static_cast<std::uint32_t>(i);
    const auto keyOf = [&](std::uint32_t i) { return keys.data() + std::size_t{i} * a.keyWidth; };
    // The stable sort keeps rows with equal keys in the order they were read, which Take relies on
    // to return them in physical order.
    std::stable_sort(order.begin(), order.end(), [&](std::uint32_t x, std::uint32_t y) {
        return std::memcmp(keyOf(x), keyOf(y), a.keyWidth) < 0;
    });
    a.keys.resize(order.size() * a.keyWidth);
    a.keyRows.resize(order.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
        std::memcpy(a.keys.data() + i * a.keyWidth, keyOf(order[i]), a.keyWidth);
        a.keyRows[i] = keyRows[order[i]];
    }
    a.rows = std::move(rows);
    // The rows are moved in, and from here Fetch answers from memory.
    adopted_ = std::move(a);
    return true;
}

}  // namespace orrisel::engine
