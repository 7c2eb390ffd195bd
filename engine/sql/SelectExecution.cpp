#include "engine/sql/SelectExecution.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <deque>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "engine/sql/Aggregates.h"
#include "engine/base/DbEngineError.h"
#include "engine/base/ValueConvert.h"
#include "engine/expr/ExprEvaluator.h"
#include "engine/format/RecordSlot.h"
#include "engine/index/IndexExprAccess.h"
#include "engine/index/IndexFile.h"
#include "engine/sql/QueryResultLayout.h"
#include "engine/sql/QueryRows.h"
#include "engine/sql/TableConditions.h"
#include "engine/table/DataFileCursor.h"

namespace orrisel::engine {
namespace {

constexpr TStatus kBlobCopyFailed = 11047;

// Long reads of every source for a WITH LOCKS statement, released also
// when the execution fails.
class TLongReads {
public:
    explicit TLongReads(const TParsedStatement& query) {
        if (!query.withLocks) return;
        for (auto& source : query.sources) {
            source->table->BeginLongRead();
            held_.push_back(source->table.get());
        }
    }
    ~TLongReads() {
        for (TDataFile* table : held_) {
            try {
                table->EndLongRead();
            } catch (...) {
                // the failure that brought us here is the one to report
            }
        }
    }
    TLongReads(const TLongReads&) = delete;
    TLongReads& operator=(const TLongReads&) = delete;

private:
    std::vector<TDataFile*> held_;
};

// The hidden row count visible for writing while the statement runs.
class TExposedCount {
public:
    explicit TExposedCount(TDataFile* table) : table_(table) {
        if (table_ != nullptr) table_->Fields().ExposeExtraField();
    }
    ~TExposedCount() {
        if (table_ != nullptr) table_->Fields().HideExtraField();
    }
    TExposedCount(const TExposedCount&) = delete;
    TExposedCount& operator=(const TExposedCount&) = delete;

private:
    TDataFile* table_;
};

// What grouping keeps outside the result rows: per group the number of
// input rows, and per column the non-null values taken and the float sums
// of AVG columns.
struct TGroupState {
    std::int32_t count = 0;
    std::vector<std::int32_t> values;
    std::vector<double> avgSums;
    // Per column the aggregate so far, kept here rather than in the row.
    std::vector<ExpressionNode> accumulators;
    // The group's row as first stored; its aggregates are written back once
    // at the end when more rows came in.
    std::vector<std::uint8_t> row;
    bool changed = false;
};

bool IsAggregate(const TResultDataField& column) { return column.aggregate != AggregateKind::None; }

// A plain column whose value goes from its source's record into the result
// record without the evaluator: as stored bytes where both fields lay it
// out alike, else read and put as the evaluator would.
struct TCopiedColumn {
    const TSourceDataFile* source = nullptr;
    std::uint16_t fieldNumber = 0;   // stored, in the source
    std::uint16_t resultColumn = 0;  // logical, in the result
    EngineFieldDescriptor fromField, toField;
    bool bytes = false;
};

class TSelectRun {
public:
    TSelectRun(const TParsedStatement& query, const TStatementBinding& binding, const TStatementSettings& settings,
               const TStatementRun& run)
        : q_(query), b_(binding), settings_(settings), run_(run), result_(*binding.resultTable),
          rows_(query, settings, run), record_(result_.GetRecordSize()),
          stored_(result_.GetRecordSize()), values_(query.resultFields.size()),
          hasAggregates_(std::any_of(query.resultFields.begin(), query.resultFields.end(),
                                     [](const auto& column) { return IsAggregate(*column); })),
          blobColumns_(std::any_of(query.resultFields.begin(), query.resultFields.end(), [](const auto& column) {
              return column->dataType == ExprType::Blob && !IsAggregate(*column);
          })) {
        // An aggregate-only statement's GROUP BY may name columns it does
        // not show: it groups nothing.
        for (const auto& item : query.groupBy) {
            EngineFieldDescriptor field;
            const bool shown = !binding.aggregateOnly && item->columnNumber != 0;
            if (shown) result_.Fields().GetFieldDescriptor(TFieldList::Logical, item->columnNumber, field);
            groupTexts_.push_back(shown && field.fieldType == fieldtype::String);
        }
        FindCopiedColumns();
    }
    void Run();

private:
    void ChooseIndex();
    void FindCopiedColumns();
    void CopyColumn(const TCopiedColumn& copy);
    bool CountOnly() const;
    void RunCountOnly();
    void BuildRow();
    // The non-aggregate columns written into the row (BuildRow only evaluates).
    void FillRow();
    bool ValueKey(std::string& key) const;
    void PutColumn(const TResultDataField& column, const ExpressionNode& value, std::uint8_t* record);
    void CopyBlob(const TResultDataField& column);
    void StoreRow();
    void StoreDistinct();
    void StoreGrouped();
    TGroupState* StoreNewValues();
    TGroupState& GroupOf(const std::string& key);
    void Accumulate(TGroupState& group, bool fresh);
    void PutAccumulators(const TGroupState& group, std::uint8_t* record);
    void WriteChangedGroups();
    std::string GroupKey(const std::uint8_t* record) const;
    // The same into `key`, whose room is kept from row to row.
    void GroupKey(const std::uint8_t* record, std::string& key) const;
    void FinishAverages();
    void ReleaseBlobs();

    const TParsedStatement& q_;
    const TStatementBinding& b_;
    const TStatementSettings& settings_;
    const TStatementRun& run_;
    TDataFile& result_;
    TQueryRows rows_;
    std::vector<std::uint8_t> record_;
    std::vector<std::uint8_t> stored_;
    std::vector<ExpressionNode> values_;  // each column's value for the current combination
    // By the bytes of their group columns; texts the group index folds
    // together share one state.
    std::unordered_map<std::string, TGroupState*> groups_;
    std::deque<TGroupState> groupStates_;
    std::unordered_set<std::string> seenGroups_;
    TGroupState* whole_ = nullptr;  // an aggregate-only statement's one group
    std::string rowKey_;             // the current combination's group
    bool anyRow_ = false;
    bool hasAggregates_;
    std::vector<bool> groupTexts_;  // per group column: a text
    bool blobColumns_;
    // Rows whose non-aggregate values were met before belong to the group
    // they went to then (nullptr: a group without aggregates), so most rows
    // need neither their row written nor its group key read back.
    std::unordered_map<std::string, TGroupState*> byValues_;
    std::string valueKey_;
    std::vector<TCopiedColumn> copied_;
    std::vector<bool> isCopied_;  // per select item
    std::array<std::uint8_t, kExprValueSize> fieldValue_{};
};

// The value converted to the column's type (as it is when null or already so).
void InColumnType(const TResultDataField& column, const ExpressionNode& value, ExpressionNode& typed) {
    typed.CopyTypeFieldsFrom(value);
    typed.value = value.value;
    if (value.isNull || value.dataType == column.dataType) return;
    typed.dataType = column.dataType;
    typed.subType = column.subType;
    typed.size = column.size;
    typed.decimals = column.decimals;
    ConvertExpressionValue(value, value, typed, typed.value);
}

double NumberValue(const ExpressionNode& value) {
    ExpressionNode sum;
    sum.isNull = true;
    Accumulate(AggregateKind::Avg, ExprType::Float, 0, value, sum);
    return sum.AsDouble();
}

void TSelectRun::Run() {
    result_.EmptyTable();
    // Every group row is looked up and inserted by the same few texts.
    result_.IndexFile().KeepCollationKeys();
    ChooseIndex();
    if (CountOnly()) {
        RunCountOnly();
    } else {
        rows_.FirstRow();
        rows_.FilterBy(run_.residualCondition.get());
        while (rows_.NextRow()) {
            BuildRow();
            StoreRow();
            ReleaseBlobs();
        }
        if (b_.aggregateOnly) {
            if (anyRow_) PutAccumulators(GroupOf(std::string()), stored_.data());
            result_.InsertRecord(stored_.data());
        }
        WriteChangedGroups();
        FinishAverages();
    }
    TDataFileCursor(result_).SwitchToIndex("");
    TDataFileCursor(result_).First();
}

// Grouping keys rows by their evaluated values, so only rows that are not
// grouped are copied. A result table with computed fields, or a column that
// converts its value, takes the evaluator's way.
void TSelectRun::FindCopiedColumns() {
    isCopied_.assign(q_.resultFields.size(), false);
    if (q_.grouped || result_.Fields().HasComputedFields()) return;
    for (std::size_t i = 0; i < q_.resultFields.size(); ++i) {
        const TResultDataField& column = *q_.resultFields[i];
        const bool plain = !column.computed && !IsAggregate(column) && column.dataType != ExprType::Blob &&
                           column.source != nullptr && column.fieldNumber != 0 && column.expression &&
                           column.expression->kind == NodeKind::Column &&
                           column.expression->fieldNumber == column.fieldNumber &&
                           column.expression->dataType == column.dataType;
        if (!plain) continue;
        TCopiedColumn copy;
        copy.source = column.source;
        copy.fieldNumber = column.fieldNumber;
        copy.resultColumn = column.resultColumn;
        column.source->table->Fields().GetFieldDescriptor(TFieldList::Stored, column.fieldNumber, copy.fromField);
        result_.Fields().GetFieldDescriptor(TFieldList::Logical, column.resultColumn, copy.toField);
        copy.bytes = CopiesAsSlotBytes(copy.fromField, copy.toField);
        copied_.push_back(copy);
        isCopied_[i] = true;
    }
}

void TSelectRun::CopyColumn(const TCopiedColumn& copy) {
    const std::uint8_t* from = copy.source->recordBuffer.data();
    if (copy.bytes) {
        CopySlotBytes(from, copy.fromField, record_.data(), copy.toField);
        return;
    }
    bool isNull = true;
    copy.source->table->Fields().GetField(TFieldList::Stored, copy.fieldNumber, from, fieldValue_.data(), isNull);
    result_.Fields().PutField(TFieldList::Logical, copy.resultColumn, record_.data(), isNull ? nullptr : fieldValue_.data(),
                              true);
}

void TSelectRun::ChooseIndex() {
    const bool groupColumns = q_.grouped && !b_.aggregateOnly && !q_.groupBy.empty();
    const char* second = groupColumns ? "GroupBy" : (q_.distinct && !b_.aggregateOnly ? "Distinct" : nullptr);
    if (second != nullptr) {
        TDataFileCursor(result_).SwitchToIndex(q_.hasOrderBy && !b_.primaryIndexServesGrouping ? second : "");
    } else if (b_.aggregateOnly) {
        TDataFileCursor(result_).SwitchToIndex("");
    }
    if (b_.aggregateOnly) {
        result_.Fields().InitRecord(stored_.data());
        whole_ = &GroupOf(std::string());
    }
}

// A lone COUNT over one source is the source's visible record count; a
// residual condition needs the rows read.
bool TSelectRun::CountOnly() const {
    return b_.aggregateOnly && q_.sources.size() == 1 && q_.resultFields.size() == 1 &&
           q_.resultFields.front()->aggregate == AggregateKind::Count && !run_.residualCondition;
}

void TSelectRun::RunCountOnly() {
    TDataFile& table = *q_.sources.front()->table;
    const std::int32_t count = TDataFileCursor(table).GetRecordCount();
    if (settings_.progress) {
        bool cancel = false;
        settings_.progress(static_cast<std::uint32_t>(count), 100, cancel);
    }
    ExpressionNode value;
    value.dataType = ExprType::Int32;
    value.SetInt32(count);
    result_.Fields().InitRecord(stored_.data());
    PutColumn(*q_.resultFields.front(), value, stored_.data());
    result_.InsertRecord(stored_.data());
}

void TSelectRun::BuildRow() {
    for (std::size_t i = 0; i < q_.resultFields.size(); ++i) {
        const TResultDataField& column = *q_.resultFields[i];
        if ((column.dataType == ExprType::Blob && !IsAggregate(column)) || isCopied_[i]) continue;
        EvaluateExpression(*column.expression, &rows_, values_[i], settings_.sortId, settings_.languageId);
    }
}

void TSelectRun::FillRow() {
    result_.Fields().InitRecord(record_.data());  // clears the whole record first
    for (const TCopiedColumn& copy : copied_) CopyColumn(copy);
    for (std::size_t i = 0; i < q_.resultFields.size(); ++i) {
        const TResultDataField& column = *q_.resultFields[i];
        if (IsAggregate(column) || isCopied_[i]) continue;
        if (column.dataType != ExprType::Blob) PutColumn(column, values_[i], record_.data());
        else if (!b_.aggregateOnly) CopyBlob(column);
    }
}

// What the row's non-aggregate fields are made from: null flag, type and
// value bytes (a text up to its terminator). Equal keys give equal rows.
// False when a BLOB column is copied, which no key covers.
bool TSelectRun::ValueKey(std::string& key) const {
    if (blobColumns_) return false;
    key.clear();
    for (std::size_t i = 0; i < q_.resultFields.size(); ++i) {
        if (IsAggregate(*q_.resultFields[i])) continue;
        const ExpressionNode& v = values_[i];
        const char type[] = {static_cast<char>(v.isNull), static_cast<char>(v.dataType), static_cast<char>(v.subType),
                             static_cast<char>(v.size), static_cast<char>(v.decimals)};
        key.append(type, sizeof type);
        if (v.isNull) continue;
        const char* bytes = reinterpret_cast<const char*>(v.value.data());
        key.append(bytes, v.dataType == ExprType::String ? ::strnlen(bytes, v.value.size() - 1) + 1 : v.value.size());
    }
    return true;
}

// The value in the column's type into its result field (null for null).
void TSelectRun::PutColumn(const TResultDataField& column, const ExpressionNode& value, std::uint8_t* record) {
    if (value.isNull) {
        result_.Fields().PutField(TFieldList::Logical, column.resultColumn, record, nullptr, true);
        return;
    }
    if (value.dataType == column.dataType) {
        result_.Fields().PutField(TFieldList::Logical, column.resultColumn, record, value.value.data(), true);
        return;
    }
    ExpressionNode typed;
    InColumnType(column, value, typed);
    result_.Fields().PutField(TFieldList::Logical, column.resultColumn, record, typed.value.data(), true);
}

void TSelectRun::CopyBlob(const TResultDataField& column) {
    TSourceDataFile& source = *column.source;
    TDataFileFields& from = source.table->Fields();
    TDataFileFields& to = result_.Fields();
    std::uint8_t* in = source.recordBuffer.data();
    bool isNull = true;
    from.GetField(TFieldList::Stored, column.fieldNumber, in, nullptr, isNull);
    if (isNull) return;
    const auto check = [](TStatus status) {
        if (status != status::Ok) RaiseEngineError(kBlobCopyFailed);
    };
    check(from.OpenBlob(TFieldList::Stored, column.fieldNumber, in, TBlobOpenMode::Read));
    std::uint32_t size = 0;
    check(from.GetBlobSize(TFieldList::Stored, column.fieldNumber, in, size));
    std::vector<std::uint8_t> bytes(size);
    std::uint32_t count = 0;
    if (size > 0) check(from.ReadBlob(TFieldList::Stored, column.fieldNumber, in, 0, bytes.data(), size, count));
    (void)from.CloseBlob(TFieldList::Stored, column.fieldNumber, in);  // fails only when not open
    // The BLOB file knows its values by stored field; "Row___No" comes first.
    EngineFieldDescriptor logical;
    EngineFieldDescriptor stored;
    to.GetFieldDescriptor(TFieldList::Logical, column.resultColumn, logical);
    to.FindFieldDescriptor(TFieldList::Stored, logical.name, stored);
    check(to.OpenBlob(TFieldList::Stored, stored.fieldNumber, record_.data(), TBlobOpenMode::Write));
    if (count > 0) check(to.WriteBlob(TFieldList::Stored, stored.fieldNumber, record_.data(), 0, count, bytes.data()));
}

void TSelectRun::StoreRow() {
    anyRow_ = true;
    if (b_.aggregateOnly) {
        Accumulate(*whole_, false);
    } else if (q_.grouped && !q_.groupBy.empty()) {
        StoreGrouped();
    } else {
        StoreDistinct();
    }
}

void TSelectRun::StoreDistinct() {
    FillRow();
    if (q_.distinct && TDataFileCursor(result_).FindMatchingRecord(record_.data(), stored_.data())) return;
    result_.InsertRecord(record_.data());
}

void TSelectRun::StoreGrouped() {
    const bool keyed = ValueKey(valueKey_);
    if (keyed) {
        const auto met = byValues_.find(valueKey_);
        if (met != byValues_.end()) {
            if (met->second != nullptr) {
                Accumulate(*met->second, false);
                met->second->changed = true;
            }
            return;
        }
    }
    TGroupState* group = StoreNewValues();
    if (keyed) byValues_.emplace(valueKey_, group);
}

// A row whose values were not met before: its group found by its group
// key, in memory or among the stored rows, or stored as a new group.
TGroupState* TSelectRun::StoreNewValues() {
    FillRow();
    // Without aggregates a stored group row never changes: a group whose
    // bytes were met before needs no search. (Texts the index folds
    // together still meet in the search below.)
    GroupKey(record_.data(), rowKey_);
    if (!hasAggregates_ && !seenGroups_.insert(rowKey_).second) return nullptr;
    if (!hasAggregates_) {
        if (!TDataFileCursor(result_).FindMatchingRecord(record_.data(), stored_.data()))
            result_.InsertRecord(record_.data());
        return nullptr;
    }
    // A group's accumulators stay in memory until the last row.
    const std::string& key = rowKey_;
    const auto met = groups_.find(key);
    TGroupState* group = met != groups_.end() ? met->second : nullptr;
    if (group == nullptr && TDataFileCursor(result_).FindMatchingRecord(record_.data(), stored_.data())) {
        group = &GroupOf(GroupKey(stored_.data()));
        groups_[key] = group;
    }
    if (group != nullptr) {
        Accumulate(*group, false);
        group->changed = true;
        return group;
    }
    TGroupState& fresh = GroupOf(key);
    Accumulate(fresh, true);
    PutAccumulators(fresh, record_.data());
    result_.InsertRecord(record_.data());
    fresh.row = record_;
    return &fresh;
}

TGroupState& TSelectRun::GroupOf(const std::string& key) {
    TGroupState*& group = groups_[key];
    if (group == nullptr) group = &groupStates_.emplace_back();
    return *group;
}

// Each group row that took more input rows gets its aggregate columns.
void TSelectRun::WriteChangedGroups() {
    for (TGroupState& group : groupStates_) {
        if (!group.changed) continue;
        if (!TDataFileCursor(result_).FindMatchingRecord(group.row.data(), stored_.data())) continue;
        PutAccumulators(group, stored_.data());
        result_.ModifyRecord(stored_.data(), false, true);
    }
}

// Every aggregate column of the group takes the combination's value; a
// fresh group starts from empty accumulators. Once accumulated a column
// holds a value (zero when every value was null).
void TSelectRun::Accumulate(TGroupState& group, bool fresh) {
    if (group.avgSums.empty()) {
        group.avgSums.resize(q_.resultFields.size());
        group.values.resize(q_.resultFields.size());
        group.accumulators = std::vector<ExpressionNode>(q_.resultFields.size());
    }
    ++group.count;
    for (std::size_t i = 0; i < q_.resultFields.size(); ++i) {
        const TResultDataField& column = *q_.resultFields[i];
        if (!IsAggregate(column)) continue;
        const ExpressionNode& value = values_[i];
        // MIN and MAX start from the first value, not from the zero a
        // group of nulls so far shows.
        const bool empty = fresh || group.values[i] == 0;
        if (!value.isNull) ++group.values[i];
        if (column.aggregate == AggregateKind::Avg) {
            if (!value.isNull) group.avgSums[i] += NumberValue(value);
            continue;
        }
        ExpressionNode& accumulator = group.accumulators[i];
        if (empty) {
            accumulator.ClearValue();
            accumulator.dataType = column.dataType;
            accumulator.isNull = true;
        }
        if (!value.isNull && value.dataType != column.dataType) {
            ExpressionNode typed;
            InColumnType(column, value, typed);
            engine::Accumulate(column.aggregate, column.dataType, column.decimals, typed, accumulator);
        } else {
            engine::Accumulate(column.aggregate, column.dataType, column.decimals, value, accumulator);
        }
        if (accumulator.isNull) SetZero(column.dataType, column.decimals, accumulator);
    }
}

// The group's aggregates (AVG aside, which the end computes) into its row.
void TSelectRun::PutAccumulators(const TGroupState& group, std::uint8_t* record) {
    if (group.accumulators.empty()) return;
    for (std::size_t i = 0; i < q_.resultFields.size(); ++i) {
        const TResultDataField& column = *q_.resultFields[i];
        if (IsAggregate(column) && column.aggregate != AggregateKind::Avg) PutColumn(column, group.accumulators[i], record);
    }
}

// The group columns' null flags and bytes: the row's group. A text ends
// at its terminator, other values keep their width.
std::string TSelectRun::GroupKey(const std::uint8_t* record) const {
    std::string key;
    GroupKey(record, key);
    return key;
}

void TSelectRun::GroupKey(const std::uint8_t* record, std::string& key) const {
    key.clear();
    for (std::size_t i = 0; i < q_.groupBy.size(); ++i) {
        std::array<std::uint8_t, kExprValueSize> bytes{};
        bool isNull = true;
        result_.Fields().GetField(TFieldList::Logical, q_.groupBy[i]->columnNumber, record, bytes.data(), isNull);
        key.push_back(isNull ? '\0' : '\1');
        const char* text = reinterpret_cast<const char*>(bytes.data());
        const std::size_t width = groupTexts_[i] ? ::strnlen(text, bytes.size() - 1) + 1 : bytes.size();
        key.append(text, width);
    }
}

// Each AVG column becomes its sum over the group's row count (0.0 for
// none) and the row count is written out.
void TSelectRun::FinishAverages() {
    if (!q_.hasAvg) return;
    const std::uint16_t countField = result_.Fields().GetFieldCount();
    TDataFileCursor(result_).First();
    while (TDataFileCursor(result_).GetNextRecord(stored_.data()) == status::Ok) {
        const auto found = groups_.find(b_.aggregateOnly ? std::string() : GroupKey(stored_.data()));
        if (found == groups_.end()) continue;
        const TGroupState& group = *found->second;
        for (std::size_t i = 0; i < q_.resultFields.size(); ++i) {
            const TResultDataField& column = *q_.resultFields[i];
            if (column.aggregate != AggregateKind::Avg) continue;
            ExpressionNode average;
            average.dataType = ExprType::Float;
            // Over the values given: nulls are not counted.
            const std::int32_t taken = group.values.empty() ? 0 : group.values[i];
            average.SetDouble(taken == 0 ? 0.0 : group.avgSums[i] / taken);
            average.isNull = b_.aggregateOnly && !anyRow_;
            PutColumn(column, average, stored_.data());
        }
        std::array<std::uint8_t, 4> count{};
        ExpressionNode n;
        n.SetInt32(group.count);
        std::copy_n(n.value.begin(), count.size(), count.begin());
        result_.Fields().PutField(TFieldList::Logical, countField, stored_.data(), count.data(), true);
        result_.ModifyRecord(stored_.data(), false, true);
    }
}

void TSelectRun::ReleaseBlobs() {
    result_.Fields().FreeBlobBuffers();
    for (auto& source : q_.sources) source->table->Fields().FreeBlobBuffers();
}

void ExecuteLive(const TParsedStatement& query, const TStatementBinding& binding, const TStatementSettings& settings,
                 TStatementRun& run) {
    TDataFile& table = *query.sources.front()->table;
    TIndexExprAccess access(table.IndexFile());
    if (binding.orderByServedByIndex) TDataFileCursor(table).SwitchToIndexNumber(binding.liveIndexSlot);
    else if (access.IndexCount() > 0) TDataFileCursor(table).SwitchToIndexNumber(0);
    PrepareConditions(query, binding, settings, run);
    TDataFileCursor(table).First();
}

}  // namespace

void ExecuteSelect(const TParsedStatement& query, const TStatementBinding& binding, const TStatementSettings& settings,
                   TStatementRun& run) {
    if (binding.live) {
        ExecuteLive(query, binding, settings, run);
        return;
    }
    TLongReads longReads(query);
    PrepareConditions(query, binding, settings, run);
    // Exposed before the run sizes its record buffers.
    TExposedCount exposed(query.hasAvg ? binding.resultTable.get() : nullptr);
    TSelectRun(query, binding, settings, run).Run();
}

}  // namespace orrisel::engine
