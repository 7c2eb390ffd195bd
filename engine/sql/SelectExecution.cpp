#include "engine/sql/SelectExecution.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/sql/Aggregates.h"
#include "engine/sql/GroupStore.h"
#include "engine/base/ByteHash.h"
#include "engine/base/DbEngineError.h"
#include "engine/base/ValueConvert.h"
#include "engine/expr/ExprEvaluator.h"
#include "engine/format/RecordSlot.h"
#include "engine/index/IndexExprAccess.h"
#include "engine/index/IndexFile.h"
#include "engine/index/IndexKey.h"
#include "engine/sql/QueryResultLayout.h"
#include "engine/format/SlotField.h"
#include "engine/sql/QueryRows.h"
#include "engine/sql/SqlBinder.h"
#include "engine/sql/SqlColumnLookup.h"
#include "engine/sql/StoredColumn.h"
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

bool IsAggregate(const TResultDataField& column) { return column.aggregate != AggregateKind::None; }

// The result columns that aggregate, which alone keep state per group:
// each keeps it in the group's place of its position in this list.
std::vector<std::size_t> AggregateColumns(const TOwnedList<TResultDataField>& columns) {
    std::vector<std::size_t> aggregates;
    for (std::size_t i = 0; i < columns.size(); ++i)
        if (IsAggregate(*columns[i])) aggregates.push_back(i);
    return aggregates;
}

// A SUM of a stored float column added from its source's record bytes, as
// the value holder and Accumulate would add it: null values left out, the
// rest added in the order the rows come.
struct TStoredFloatSum {
    const TStoredColumn* column = nullptr;
    double sum = 0;
    std::int32_t taken = 0;

    void Add() { AddFrom(column->record->data()); }
    // The column's source row given as bytes laid out as its record buffer.
    void AddFrom(const std::uint8_t* bytes) {
        if (column->slot.IsNull(bytes)) return;
        double add = 0;
        std::memcpy(&add, column->slot.Value(bytes), sizeof add);
        sum += add;
        ++taken;
    }
};

// The bytes of a key that its value fields take, the record identity left out.
std::size_t ValueFieldsLength(const TKeyLayout& layout) {
    std::size_t length = 0;
    for (const TKeySegment& segment : layout.segments) {
        if (segment.field.identity) break;
        length += segment.field.width + 1u;
    }
    return std::min(length, layout.keySize);
}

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

// A group's place in the result's order (its primary key's order bytes).
// Most places already differ in their first eight bytes, which compare as
// one number; the rest of the bytes are read only where those tie.
struct TPlacedGroup {
    std::uint64_t lead = 0;  // the first eight bytes, big-endian, zeros after a shorter place
    std::string_view place;
    TGroupState* group = nullptr;

    static TPlacedGroup Of(std::string_view place, TGroupState* group) {
        std::array<unsigned char, 8> first{};
        std::memcpy(first.data(), place.data(), std::min(place.size(), first.size()));
        std::uint64_t lead = 0;
        for (const unsigned char b : first) lead = lead << 8 | b;
        return {lead, place, group};
    }
    // Leads that differ order as their places do: the first byte that
    // differs is one of both places, or a zero past the shorter's end
    // against a byte of the longer, which the shorter is a prefix of.
    friend bool operator<(const TPlacedGroup& a, const TPlacedGroup& b) {
        if (a.lead != b.lead) return a.lead < b.lead;
        if (const int r = a.place.compare(b.place)) return r < 0;
        return a.group->number < b.group->number;
    }
    static bool SamePlace(const TPlacedGroup& a, const TPlacedGroup& b) {
        return a.lead == b.lead && a.place == b.place;
    }
};

class TSelectRun {
public:
    TSelectRun(const TParsedStatement& query, const TStatementBinding& binding, const TStatementSettings& settings,
               const TStatementRun& run)
        : q_(query), b_(binding), settings_(settings), run_(run), result_(*binding.resultTable),
          rows_(query, settings, run), record_(result_.GetRecordSize()),
          stored_(result_.GetRecordSize()), values_(query.resultFields.size()),
          aggregateColumns_(AggregateColumns(query.resultFields)),
          groupStore_(aggregateColumns_.size(), result_.GetRecordSize()),
          hasAggregates_(std::any_of(query.resultFields.begin(), query.resultFields.end(),
                                     [](const auto& column) { return IsAggregate(*column); })),
          blobColumns_(std::any_of(query.resultFields.begin(), query.resultFields.end(), [](const auto& column) {
              return column->dataType == ExprType::Blob && !IsAggregate(*column);
          })) {
        FindCopiedColumns();
        FindFloatSumSlots();
    }
    void Run();

private:
    void ChooseIndex();
    void CompileStoredColumns();
    // An aggregate-only statement whose every column sums a stored float
    // column (the ledger's totals) adds each row into floatSums_ alone.
    bool CompileFloatSums();
    void TakeFloatSums();
    void ReadRows();
    // Each combination read into the sources' buffers, then summed
    // (`floatSums`, CompileFloatSums) or built and stored.
    void ReadEachRow(bool floatSums);
    bool AppendsPlainRows() const;
    void FindCopiedColumns();
    void FindFloatSumSlots();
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
    void Accumulate(TGroupState& group, bool fresh);
    void PutAccumulators(const TGroupState& group, std::uint8_t* record);
    void PutAverages(const TGroupState& group, std::uint8_t* record);
    void WriteGroups();
    // The indexes whose keys ascend strictly in the groups' new order: the
    // primary when their places do, and then the group index when
    // GroupIndexFollowsOrder.
    TIndexSlots InResultOrder(std::vector<TGroupState*>& groups);
    bool GroupIndexFollowsOrder(const std::vector<TGroupState*>& groups) const;
    // The row's key in the group index up to its record identity: rows the
    // index finds as one group have equal keys.
    void GroupKey(const std::uint8_t* record, std::string& key);
    // No byte the group index reads is written after a group is met (its
    // aggregates, the AVG row count): the key built when met is its row's.
    bool GroupKeyStays() const;
    // Each fresh row's keys built before, for its append.
    TDataFile::TBuiltKeys BuiltKeys(const std::vector<TGroupState*>& rows) const;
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
    std::vector<std::optional<TStoredColumn>> storedColumns_;  // by column
    std::vector<TStoredFloatSum> floatSums_;                    // by column, when every one is such a sum
    std::int32_t rowsRead_ = 0;
    // By their group index keys (GroupKey), so texts the index folds
    // together share one state. An aggregate-only statement's one group is
    // whole_, found by no key.
    TGroupLookup groups_;
    std::vector<std::size_t> aggregateColumns_;  // AggregateColumns
    // Each group's aggregates kept outside its row, and its row as first
    // built. A row is inserted once, complete, at the end (in the order the
    // groups were met, so "Row___No" is as if each were inserted when met);
    // one copying a BLOB is inserted when met and its aggregates written
    // back at the end when more rows came in.
    TGroupStore groupStore_;
    TKeyLayout groupLayout_;
    TKeyLayout orderLayout_;  // the primary index's, which gives the rows' order
    std::uint8_t groupSlot_ = idx::NoIndex;  // the group index's (it may be the primary)
    bool groupKeyStays_ = false;             // GroupKeyStays
    std::vector<std::uint8_t> groupKey_;
    std::vector<std::uint8_t> primaryKeys_;  // the fresh groups' (InResultOrder)
    TGroupState* whole_ = nullptr;  // an aggregate-only statement's one group
    std::string rowKey_;             // the current combination's group
    bool anyRow_ = false;
    bool hasAggregates_;
    bool blobColumns_;
    // Rows whose non-aggregate values were met before belong to the group
    // they went to then (nullptr: a group without aggregates), so most rows
    // need neither their row written nor its group key read back.
    TGroupLookup byValues_;
    std::string valueKey_;
    std::vector<TCopiedColumn> copied_;
    // Per select item, how its value reaches the row: evaluated and put, or
    // copied (not evaluated), or evaluated yet put as its source's bytes.
    enum class TColumnPut : std::uint8_t { Evaluated, Copied, SlotCopied };
    std::vector<TColumnPut> columnPuts_;
    std::array<std::uint8_t, kExprValueSize> fieldValue_{};
    // By aggregate column: a float SUM's result field where putting its
    // value stores the flag and the double's bytes alone (a stored float
    // field of a result without computed fields), written so for each group.
    std::vector<std::optional<TSlotField>> floatSumSlots_;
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

// A SUM of floats as Accumulate takes it, without its dispatch by kind and
// type: the ledger's money columns are summed on every row.
void AddFloat(const ExpressionNode& value, ExpressionNode& accumulator) {
    if (value.isNull) return;
    double sum = 0, add = 0;
    if (accumulator.isNull) accumulator.ClearValue();
    else std::memcpy(&sum, accumulator.value.data(), sizeof sum);
    std::memcpy(&add, value.value.data(), sizeof add);
    sum += add;
    std::memcpy(accumulator.value.data(), &sum, sizeof sum);
    accumulator.isNull = false;
}

double NumberValue(const ExpressionNode& value) {
    ExpressionNode sum;
    sum.isNull = true;
    Accumulate(AggregateKind::Avg, ExprType::Float, 0, value, sum);
    return sum.AsDouble();
}

void TSelectRun::Run() {
    if (!run_.resultEmpty) result_.EmptyTable();
    // Every group row is looked up and inserted by the same few texts.
    result_.IndexFile().KeepCollationKeys();
    ChooseIndex();
    if (CountOnly()) {
        RunCountOnly();
    } else {
        ReadRows();
        if (b_.aggregateOnly) {
            if (anyRow_) PutAccumulators(*whole_, stored_.data());
            result_.InsertRecord(stored_.data());
        }
        FinishAverages();
    }
    TDataFileCursor(result_).SwitchToIndex("");
    TDataFileCursor(result_).First();
}

// The groups met so far are written also when reading fails: the result
// then holds them with what they accumulated.
void TSelectRun::ReadRows() {
    // A plain result is looked at only once all its rows are in: its
    // indexes are built then, not a key at a time.
    std::optional<TDataFile::TAppendsIndexedAfter> indexedAfter;
    if (AppendsPlainRows()) indexedAfter.emplace(result_);
    try {
        // Every column and BLOB this run copies is read from the sources' buffers.
        rows_.SetRowsFromBuffers(true);
        rows_.FirstRow();
        rows_.FilterBy(run_.residualCondition.get());
        CompileStoredColumns();
        const bool floatSums = CompileFloatSums();
        // The sums alone read the rows, and nothing asks them anything else:
        // each is added from the record where the table holds it, not from a
        // copy (the ledger's totals over many rows).
        if (floatSums && rows_.RowsInPlace()) {
            for (const std::uint8_t* row = nullptr; rows_.NextRowInPlace(row);) {
                ++rowsRead_;
                for (TStoredFloatSum& sum : floatSums_) sum.AddFrom(row);
            }
            TakeFloatSums();
            ReleaseBlobs();
        } else {
            ReadEachRow(floatSums);
        }
    } catch (...) {
        try {
            WriteGroups();
        } catch (...) {
            // the failure that brought us here is the one to report
        }
        throw;
    }
    WriteGroups();
    if (indexedAfter) indexedAfter->Build();
}

void TSelectRun::ReadEachRow(bool floatSums) {
    while (rows_.NextRow()) {
        if (floatSums) {
            ++rowsRead_;
            for (TStoredFloatSum& sum : floatSums_) sum.Add();
        } else {
            BuildRow();
            StoreRow();
        }
        ReleaseBlobs();
    }
    if (floatSums) TakeFloatSums();
}

// StoreRow appends each row as it comes without looking at the result.
bool TSelectRun::AppendsPlainRows() const {
    return !b_.aggregateOnly && !(q_.grouped && !q_.groupBy.empty()) && !q_.distinct;
}

// A result table with computed fields, or a column that converts its
// value, takes the evaluator's way. Grouping keys rows by their evaluated
// values, so a grouped row's columns are still evaluated; those whose
// stored bytes are what putting the value stores are copied as bytes into
// the group's row (TColumnPut::SlotCopied).
void TSelectRun::FindCopiedColumns() {
    columnPuts_.assign(q_.resultFields.size(), TColumnPut::Evaluated);
    if (result_.Fields().HasComputedFields()) return;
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
        if (q_.grouped && !copy.bytes) continue;
        copied_.push_back(copy);
        columnPuts_[i] = q_.grouped ? TColumnPut::SlotCopied : TColumnPut::Copied;
    }
}

void TSelectRun::FindFloatSumSlots() {
    floatSumSlots_.assign(aggregateColumns_.size(), std::nullopt);
    if (result_.Fields().HasComputedFields()) return;
    for (std::size_t slot = 0; slot < aggregateColumns_.size(); ++slot) {
        const TResultDataField& column = *q_.resultFields[aggregateColumns_[slot]];
        if (column.aggregate != AggregateKind::Sum || column.dataType != ExprType::Float) continue;
        EngineFieldDescriptor field;
        result_.Fields().GetFieldDescriptor(TFieldList::Logical, column.resultColumn, field);
        if (field.fieldType == fieldtype::Float && field.HasOwnSlot() && field.physicalSize == sizeof(double))
            floatSumSlots_[slot] = TSlotField::Of(field);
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
        TDataFileCursor(result_).SwitchToIndex("");
        orderLayout_ = result_.IndexFile().CurrentLayout();
        TDataFileCursor(result_).SwitchToIndex(q_.hasOrderBy && !b_.primaryIndexServesGrouping ? second : "");
        groupLayout_ = result_.IndexFile().CurrentLayout();
        groupLayout_.collationKeys = nullptr;
        groupKey_.resize(groupLayout_.keySize);
        groupSlot_ = result_.IndexFile().CurrentIndexSlot();
        groupKeyStays_ = groupColumns && GroupKeyStays();
    } else if (b_.aggregateOnly) {
        TDataFileCursor(result_).SwitchToIndex("");
    } else {
        // Rows go in as they come, appended without the cursor standing on
        // them: no index is searched. On the index the rows are read by,
        // no filter bitmap follows each new row as physical order's would.
        TDataFileCursor(result_).SwitchToIndex("");
    }
    if (b_.aggregateOnly) {
        result_.Fields().InitRecord(stored_.data());
        whole_ = &groupStore_.Add();
    }
}

// The column read when the item is a plain column, or an aggregate of
// one (whose value is the column's bytes under the aggregate's type).
const ExpressionNode* ReadColumnOf(const TResultDataField& column) {
    const ExpressionNode& e = *column.expression;
    const ExpressionNode* read = &e;
    if (IsAggregate(column)) {
        const bool valueOfArgument = e.kind == NodeKind::Function && e.code >= ExprCode::Sum && e.code <= ExprCode::Avg;
        read = valueOfArgument ? e.left.get() : nullptr;
    }
    const bool plain = read != nullptr && read->kind == NodeKind::Column && !read->left && !read->right &&
                       read->columnName != "*";
    return plain ? read : nullptr;
}

// Evaluating a plain column (or an aggregate of one) copies the field's
// bytes into the value holder: compiled here into that copy, once per
// statement.
void TSelectRun::CompileStoredColumns() {
    storedColumns_.assign(q_.resultFields.size(), std::nullopt);
    for (std::size_t i = 0; i < q_.resultFields.size(); ++i) {
        const TResultDataField& column = *q_.resultFields[i];
        const ExpressionNode* read = ReadColumnOf(column);
        if (read == nullptr) continue;
        std::uint16_t number = 0;
        TSourceDataFile* source = FindColumnSource(q_.sources, read->correlationName, read->columnName, number);
        const TDataFileFields* fields = source == nullptr ? nullptr : &source->table->Fields();
        if (fields == nullptr || read->fieldNumber == 0 || read->fieldNumber > fields->GetPhysicalFieldCount()) continue;
        EngineFieldDescriptor field;
        fields->GetFieldDescriptor(TFieldList::Stored, read->fieldNumber, field);
        if (field.computed != 0 || field.IsBlob()) continue;
        storedColumns_[i] =
            TStoredColumn{&source->recordBuffer, TSlotField::Of(field), field.fieldType == fieldtype::String};
        ExpressionNode& value = values_[i];
        value.CopyTypeFieldsFrom(*column.expression);
        value.kind = NodeKind::Constant;
        value.ClearValue();
    }
}

bool TSelectRun::CompileFloatSums() {
    floatSums_.clear();
    if (!b_.aggregateOnly || q_.hasAvg || blobColumns_ || q_.resultFields.empty()) return false;
    for (std::size_t i = 0; i < q_.resultFields.size(); ++i) {
        const TResultDataField& column = *q_.resultFields[i];
        const std::optional<TStoredColumn>& stored = storedColumns_[i];
        const bool sum = column.aggregate == AggregateKind::Sum && column.dataType == ExprType::Float &&
                         stored && !stored->text && stored->slot.size == sizeof(double) &&
                         values_[i].dataType == ExprType::Float;
        if (!sum) {
            floatSums_.clear();
            return false;
        }
        floatSums_.push_back(TStoredFloatSum{&*stored});
    }
    return true;
}

// The sums into the statement's one group as Accumulate leaves it: a column
// that took no value holds zero once a row was read.
void TSelectRun::TakeFloatSums() {
    if (rowsRead_ == 0) return;
    anyRow_ = true;
    TGroupState& group = *whole_;
    group.accumulated = true;
    group.count = rowsRead_;
    for (std::size_t slot = 0; slot < aggregateColumns_.size(); ++slot) {
        const std::size_t i = aggregateColumns_[slot];
        const TResultDataField& column = *q_.resultFields[i];
        const TStoredFloatSum& sum = floatSums_[i];
        ExpressionNode& accumulator = TGroupStore::Accumulator(group, slot);
        TGroupStore::Taken(group, slot) = sum.taken;
        accumulator.dataType = column.dataType;
        if (sum.taken == 0) {
            SetZero(column.dataType, column.decimals, accumulator);
            continue;
        }
        accumulator.ClearValue();
        std::memcpy(accumulator.value.data(), &sum.sum, sizeof sum.sum);
        accumulator.isNull = false;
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
        if ((column.dataType == ExprType::Blob && !IsAggregate(column)) || columnPuts_[i] == TColumnPut::Copied) continue;
        if (storedColumns_[i]) storedColumns_[i]->Read(values_[i]);
        else EvaluateExpression(*column.expression, &rows_, values_[i], settings_.sortId, settings_.languageId);
    }
}

void TSelectRun::FillRow() {
    result_.Fields().InitRecord(record_.data());  // clears the whole record first
    for (const TCopiedColumn& copy : copied_) CopyColumn(copy);
    for (std::size_t i = 0; i < q_.resultFields.size(); ++i) {
        const TResultDataField& column = *q_.resultFields[i];
        if (IsAggregate(column) || columnPuts_[i] != TColumnPut::Evaluated) continue;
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
    result_.AppendRecord(record_.data());
}

void TSelectRun::StoreGrouped() {
    const bool keyed = ValueKey(valueKey_);
    TGroupLookup::TProbe values;
    if (keyed) {
        values = byValues_.Find(valueKey_);
        if (values.value != nullptr) {
            if (TGroupState* group = *values.value) {
                Accumulate(*group, false);
                group->changed = true;
            }
            return;
        }
    }
    TGroupState* group = StoreNewValues();
    if (keyed) byValues_.Add(values, groupStore_.KeepKey(valueKey_)) = group;
}

// A row whose values were not met before: its group found by its group
// key, or a new group. Without aggregates a group row never changes and
// is stored when met.
TGroupState* TSelectRun::StoreNewValues() {
    FillRow();
    GroupKey(record_.data(), rowKey_);
    const TGroupLookup::TProbe probe = groups_.Find(rowKey_);
    const bool fresh = probe.value == nullptr;
    // The lookup's keys point at bytes the store keeps, not at the buffer:
    // the whole key, of which the lookup takes the part up to the identity.
    std::string_view kept;
    TGroupState** met = probe.value;
    if (fresh) {
        kept = groupStore_.KeepKey({reinterpret_cast<const char*>(groupKey_.data()), groupKey_.size()});
        met = &groups_.Add(probe, kept.substr(0, rowKey_.size()));
    }
    if (!hasAggregates_) {
        if (fresh) result_.AppendRecord(record_.data());
        return nullptr;
    }
    if (!fresh) {
        Accumulate(**met, false);
        (*met)->changed = true;
        return *met;
    }
    TGroupState& group = groupStore_.Add();
    *met = &group;
    if (groupKeyStays_) group.groupIndexKey = reinterpret_cast<const std::uint8_t*>(kept.data());
    Accumulate(group, true);
    // A copied BLOB lives in the record buffer only until the next row.
    if (blobColumns_) {
        PutAccumulators(group, record_.data());
        result_.InsertRecord(record_.data());
        group.stored = true;
    }
    std::copy(record_.begin(), record_.end(), TGroupStore::Row(group));
    return &group;
}

// The groups in the order the rows come out, ties in the order met: each
// key then goes after the last, and numbering the rows in this order keeps
// the order of ties.
TIndexSlots TSelectRun::InResultOrder(std::vector<TGroupState*>& groups) {
    TIndexSlots ascending;
    if (groups.size() < 2) return ascending.set(idx::PrimarySlot);
    const std::size_t length = ValueFieldsLength(orderLayout_);
    // Each group's place prepared once, all in one buffer: a text's sort key
    // is looked up once, not at every comparison of the sort.
    // Each key is kept for the row's append, which completes it.
    std::string places;
    places.reserve(groups.size() * length);
    std::vector<std::size_t> ends(groups.size());
    const std::size_t size = orderLayout_.keySize;
    primaryKeys_.resize(groups.size() * size);
    for (std::size_t i = 0; i < groups.size(); ++i) {
        std::uint8_t* key = primaryKeys_.data() + i * size;
        if (!BuildRecordKey(orderLayout_, {TGroupStore::Row(*groups[i]), record_.size()}, key))
            RaiseEngineError(status::CorruptRecordBuffers, result_.FileName());
        groups[i]->primaryKey = key;
        AppendKeyOrderBytes(orderLayout_, key, length, places);
        ends[i] = places.size();
    }
    std::vector<TPlacedGroup> placed(groups.size());
    for (std::size_t i = 0, start = 0; i < groups.size(); start = ends[i++])
        placed[i] = TPlacedGroup::Of(std::string_view(places).substr(start, ends[i] - start), groups[i]);
    // Ties go in the order met: the number met is the last thing compared.
    std::sort(placed.begin(), placed.end());
    for (std::size_t i = 0; i < groups.size(); ++i) groups[i] = placed[i].group;
    const bool primary = std::adjacent_find(placed.begin(), placed.end(), TPlacedGroup::SamePlace) == placed.end();
    if (primary) {
        ascending.set(idx::PrimarySlot);
        if (GroupIndexFollowsOrder(groups)) ascending.set(groupSlot_);
    }
    return ascending;
}

namespace {

bool SameSegment(const TKeySegment& a, const TKeySegment& b) {
    return a.field.offset == b.field.offset && a.field.type == b.field.type && a.field.width == b.field.width &&
           a.field.identity == b.field.identity && a.descending == b.descending;
}

// Every group's key holds the same bytes in the segment, its flag byte too.
bool OneValueIn(const TKeySegment& segment, const std::vector<TGroupState*>& groups) {
    const std::uint8_t* first = groups.front()->groupIndexKey + segment.position;
    const std::size_t width = 1u + segment.field.width;
    return std::all_of(groups.begin(), groups.end(), [&](const TGroupState* group) {
        return std::memcmp(group->groupIndexKey + segment.position, first, width) == 0;
    });
}

}  // namespace

// The group index's keys, built when their groups were met, compare as the
// primary's: its value fields are the primary's, in their order and
// direction, beside fields that hold one value in every group (a breakdown
// of one item by name, ordered by name), and both indexes compare alike.
bool TSelectRun::GroupIndexFollowsOrder(const std::vector<TGroupState*>& groups) const {
    if (!groupKeyStays_ || groupSlot_ == idx::PrimarySlot || groupSlot_ >= idx::SlotCount) return false;
    const TKeyLayout& g = groupLayout_;
    const TKeyLayout& o = orderLayout_;
    if (g.system || o.system || g.descending != o.descending || g.caseInsensitive != o.caseInsensitive ||
        g.localeId != o.localeId || g.sortId != o.sortId)
        return false;
    if (std::any_of(groups.begin(), groups.end(), [](const TGroupState* group) { return group->groupIndexKey == nullptr; }))
        return false;
    std::size_t matched = 0;
    const auto orderValue = [&](std::size_t n) { return n < o.segments.size() && !o.segments[n].field.identity; };
    for (const TKeySegment& segment : g.segments) {
        if (segment.field.identity) break;
        if (orderValue(matched) && SameSegment(segment, o.segments[matched])) ++matched;
        else if (!OneValueIn(segment, groups)) return false;
    }
    return !orderValue(matched);
}

// Each group not stored yet is inserted complete; each stored one that
// took more input rows gets its aggregate columns.
void TSelectRun::WriteGroups() {
    if (b_.aggregateOnly) return;
    std::vector<TGroupState*> fresh;
    for (TGroupState& group : groupStore_.Groups()) {
        if (group.stored) continue;
        PutAccumulators(group, TGroupStore::Row(group));
        if (q_.hasAvg) PutAverages(group, TGroupStore::Row(group));
        fresh.push_back(&group);
    }
    // A result that outlives the statement keeps its rows numbered in the
    // order their groups were met.
    const TIndexSlots ascending = q_.intoName.empty() ? InResultOrder(fresh) : TIndexSlots{};
    std::vector<const std::uint8_t*> rows;
    rows.reserve(fresh.size());
    for (TGroupState* group : fresh) {
        group->stored = true;
        group->changed = false;
        rows.push_back(TGroupStore::Row(*group));
    }
    result_.AppendRecordsIndexedAfter(rows, ascending, BuiltKeys(fresh));
    for (TGroupState& group : groupStore_.Groups()) {
        if (!group.changed) continue;
        group.changed = false;
        if (!TDataFileCursor(result_).FindMatchingRecord(TGroupStore::Row(group), stored_.data())) continue;
        PutAccumulators(group, stored_.data());
        result_.ModifyRecord(stored_.data(), false, true);
    }
}

// Every aggregate column of the group takes the combination's value; a
// fresh group starts from empty accumulators. Once accumulated a column
// holds a value (zero when every value was null).
void TSelectRun::Accumulate(TGroupState& group, bool fresh) {
    group.accumulated = true;
    ++group.count;
    for (std::size_t slot = 0; slot < aggregateColumns_.size(); ++slot) {
        const std::size_t i = aggregateColumns_[slot];
        const TResultDataField& column = *q_.resultFields[i];
        const ExpressionNode& value = values_[i];
        // MIN and MAX start from the first value, not from the zero a
        // group of nulls so far shows.
        std::int32_t& taken = TGroupStore::Taken(group, slot);
        const bool empty = fresh || taken == 0;
        if (!value.isNull) ++taken;
        if (column.aggregate == AggregateKind::Avg) {
            if (!value.isNull) TGroupStore::AvgSum(group, slot) += NumberValue(value);
            continue;
        }
        ExpressionNode& accumulator = TGroupStore::Accumulator(group, slot);
        if (empty) {
            accumulator.ClearValue();
            accumulator.dataType = column.dataType;
            accumulator.isNull = true;
        }
        const bool floatSum = column.aggregate == AggregateKind::Sum && column.dataType == ExprType::Float &&
                              value.dataType == ExprType::Float;
        if (floatSum) {
            AddFloat(value, accumulator);
        } else if (!value.isNull && value.dataType != column.dataType) {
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
    if (!group.accumulated) return;
    for (std::size_t slot = 0; slot < aggregateColumns_.size(); ++slot) {
        const TResultDataField& column = *q_.resultFields[aggregateColumns_[slot]];
        const ExpressionNode& sum = TGroupStore::Accumulator(group, slot);
        const std::optional<TSlotField>& floatSlot = floatSumSlots_[slot];
        if (floatSlot && !sum.isNull && sum.dataType == ExprType::Float) {
            record[floatSlot->flagAt] = 1;
            std::memcpy(record + floatSlot->valueAt, sum.value.data(), sizeof(double));
        } else if (column.aggregate != AggregateKind::Avg) {
            PutColumn(column, sum, record);
        }
    }
}

TDataFile::TBuiltKeys TSelectRun::BuiltKeys(const std::vector<TGroupState*>& rows) const {
    return [&rows, groupSlot = groupSlot_](std::size_t row, std::uint8_t slot) -> const std::uint8_t* {
        const TGroupState& group = *rows[row];
        if (slot == idx::PrimarySlot && group.primaryKey != nullptr) return group.primaryKey;
        return slot == groupSlot ? group.groupIndexKey : nullptr;
    };
}

bool TSelectRun::GroupKeyStays() const {
    const TDataFileFields& fields = result_.Fields();
    const auto read = [&](std::uint16_t logical) {
        EngineFieldDescriptor field;
        fields.GetFieldDescriptor(TFieldList::Logical, logical, field);
        return KeyReadsBytes(groupLayout_, field.offset, 1u + field.physicalSize);
    };
    for (const std::size_t i : aggregateColumns_)
        if (read(q_.resultFields[i]->resultColumn)) return false;
    // The AVG row count, exposed while the statement runs, is the last field.
    return !q_.hasAvg || !read(fields.GetFieldCount());
}

void TSelectRun::GroupKey(const std::uint8_t* record, std::string& key) {
    if (!BuildRecordKey(groupLayout_, {record, record_.size()}, groupKey_.data()))
        RaiseEngineError(status::CorruptRecordBuffers, result_.FileName());
    key.assign(reinterpret_cast<const char*>(groupKey_.data()), ValueFieldsLength(groupLayout_));
}

// Each AVG column becomes its sum over the group's row count (0.0 for
// none) and the row count is written out.
void TSelectRun::PutAverages(const TGroupState& group, std::uint8_t* record) {
    for (std::size_t slot = 0; slot < aggregateColumns_.size(); ++slot) {
        const TResultDataField& column = *q_.resultFields[aggregateColumns_[slot]];
        if (column.aggregate != AggregateKind::Avg) continue;
        ExpressionNode average;
        average.dataType = ExprType::Float;
        // Over the values given: nulls are not counted.
        const std::int32_t taken = group.accumulated ? TGroupStore::Taken(group, slot) : 0;
        average.SetDouble(taken == 0 ? 0.0 : TGroupStore::AvgSum(group, slot) / taken);
        // The column is a float whatever its argument's type.
        const bool isNull = b_.aggregateOnly && !anyRow_;
        result_.Fields().PutField(TFieldList::Logical, column.resultColumn, record,
                                  isNull ? nullptr : average.value.data(), true);
    }
    std::array<std::uint8_t, 4> count{};
    ExpressionNode n;
    n.SetInt32(group.count);
    std::copy_n(n.value.begin(), count.size(), count.begin());
    result_.Fields().PutField(TFieldList::Logical, result_.Fields().GetFieldCount(), record, count.data(), true);
}

// Rows stored before their last input row take their averages now: the
// aggregate-only row and groups copying a BLOB.
void TSelectRun::FinishAverages() {
    if (!q_.hasAvg || (!b_.aggregateOnly && !blobColumns_)) return;
    TDataFileCursor(result_).First();
    std::string key;
    while (TDataFileCursor(result_).GetNextRecord(stored_.data()) == status::Ok) {
        TGroupState* group = whole_;
        if (!b_.aggregateOnly) {
            GroupKey(stored_.data(), key);
            const TGroupLookup::TProbe found = groups_.Find(key);
            group = found.value != nullptr ? *found.value : nullptr;
        }
        if (group == nullptr) continue;
        PutAverages(*group, stored_.data());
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
    // A frame a lone source's open left standing served the conditions'
    // first placing; the rows' walk looks for changes in frames of its own.
    // The frame the last of several sources left stands for the join's
    // narrowing, which the rows end (TQueryRows).
    EndSourceFrames(query, query.sources.size() == 1 ? nullptr : query.standingFrame->Holder());
    // Exposed before the run sizes its record buffers.
    TExposedCount exposed(query.hasAvg ? binding.resultTable.get() : nullptr);
    TSelectRun(query, binding, settings, run).Run();
}

}  // namespace orrisel::engine
