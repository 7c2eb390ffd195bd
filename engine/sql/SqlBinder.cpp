/*
 * Binds a parsed statement to its tables and fills the binding that running it needs. Bind opens a
 * SELECT's sources or a write's target, records the field layout each was bound with, then types
 * and resolves the select list or the target columns and values; a SELECT that is not live also
 * gets its result table. Reopen, ReopenTarget and ReopenQuery open the same sources again after a
 * close and compare their fields with the recorded layout, raising or answering false on a change.
 * OpenSource and CloseSource carry one TDataFile object across a close and a reopen through the
 * source's closedTable.
 */
#include "engine/sql/SqlBinder.h"

#include <algorithm>
#include <exception>
#include <iterator>
#include <memory>

#include "engine/base/BaseRoutines.h"
#include "engine/base/DbSession.h"
#include "engine/base/EngineFormatSettings.h"
#include "engine/expr/ExprError.h"
#include "engine/expr/ExprTypeCheck.h"
#include "engine/index/IndexFile.h"
#include "engine/sql/JoinDistribution.h"
#include "engine/sql/LiveResultDecision.h"
#include "engine/sql/QueryResultLayout.h"
#include "engine/sql/ResultColumnNames.h"
#include "engine/sql/SqlColumnLookup.h"
#include "engine/base/ValueConvert.h"
#include "engine/table/DataFileCursor.h"

namespace orrisel::engine {

namespace {

const char* const kSourceColumns = "source columns";
const char* const kUpdateValues = "update values";
// Largest size a select item may have; a string item may be one larger, so a string of 251 passes
// and one of 252 raises.
constexpr std::uint8_t kMaxColumnSize = 250;
// Each file of a temporary result table stays in memory up to this size;
// only a larger result is written to disk.
constexpr std::int32_t kResultSpillBound = 1 << 20;

// Clears the statement's password callback however the open ends.
class TPasswordCallbackScope {
public:
    // Sets the callback for the scope's life; the destructor clears it even when the open throws.
    TPasswordCallbackScope(TDataFile& table, const std::function<bool()>& callback) : table_(table) {
        table_.SetPasswordCallback(callback);
    }
    ~TPasswordCallbackScope() { table_.SetPasswordCallback(nullptr); }
    TPasswordCallbackScope(const TPasswordCallbackScope&) = delete;
    TPasswordCallbackScope& operator=(const TPasswordCallbackScope&) = delete;

private:
    TDataFile& table_;
};

// Adds a password to the session for one open, unless it knew it already.
class TSessionPasswordScope {
public:
    explicit TSessionPasswordScope(const std::string& password)
        : password_(password), added_(!password.empty() && !GetEngineSession().HasPassword(password)) {
        if (added_) GetEngineSession().AddPassword(password_);
    }
    ~TSessionPasswordScope() {
        if (added_) GetEngineSession().RemovePassword(password_);
    }
    TSessionPasswordScope(const TSessionPasswordScope&) = delete;
    TSessionPasswordScope& operator=(const TSessionPasswordScope&) = delete;

private:
    std::string password_;
    bool added_;
};

std::string ItemName(const TResultDataField& item) {
    // An item with no column name, such as a computed one, is named in messages by its expression
    // text.
    return item.columnName.empty() ? item.expressionText : item.columnName;
}

bool IsBareColumnNode(const ExpressionNode& node) {
    // Only a lone column reference counts: a column inside an expression has child nodes, and "*"
    // is left to star expansion.
    return node.kind == NodeKind::Column && !node.left && !node.right && node.columnName != "*";
}

ExprNodePtr ColumnNode(const std::string& correlation, const EngineFieldDescriptor& field) {
    ExprNodePtr node = MakeNode(NodeKind::Column, 0, field.name);
    node->columnName = field.name;
    node->correlationName = correlation;
    // Typed as SourceFieldInfo reports the field, so an auto-increment field becomes a 4-byte
    // Int32 column.
    ApplyFieldInfo(*node, SourceFieldInfo(field));
    return node;
}

void TakeType(TResultDataField& item, const ExpressionNode& node) {
    item.dataType = node.dataType;
    item.subType = node.subType;
    item.size = node.size;
    item.decimals = node.decimals;
}

bool IsMemoColumn(const TUpdateDataField& column) {
    return column.dataType == ExprType::Blob &&
           (column.subType == fieldsubtype::Memo || column.subType == fieldsubtype::FormattedMemo);
}

// A constant value of another type than its column's: a date text becomes
// the column's date, time or timestamp; otherwise the types must compare.
void CheckConstantForColumn(const TUpdateDataField& column, const TUpdateDataValue& value) {
    ExpressionNode& v = *value.expression;
    // Expressions, parameters and constants already of the column's type need no check here.
    if (v.kind != NodeKind::Constant || v.isParameter || v.dataType == column.dataType) return;
    if (v.dataType == ExprType::String && IsDateTimeType(column.dataType)) {
        if (!TextToDateTimeValue(v.value.data(), v.value.size(), column.dataType)) {
            RaiseSqlError("Date, time, or timestamp expression expected, instead found '" + value.valueText + "'" +
                          " in update values");
        }
        // The node is retyped in place to the column's type, with subtype and decimals zeroed and
        // the size of that type's value form.
        v.dataType = column.dataType;
        v.subType = v.decimals = 0;
        v.size = static_cast<std::uint8_t>(ValueFormSize(column.dataType));
        return;
    }
    // Memo text is written as a string.
    if (v.dataType == ExprType::String && IsMemoColumn(column)) return;
    // A temporary column node carrying only the column's type lets the equality comparison rule
    // decide whether the constant fits the column.
    ExpressionNode target;
    target.kind = NodeKind::Column;
    target.dataType = column.dataType;
    if (!ComparisonAccepts(ExprCode::Equal, target, v)) {
        RaiseSqlError("Type mismatch between " + std::string("column") + " " + "'" + column.columnName + "'" +
                      " and " + "constant" + " " + "'" + value.valueText + "'" + " in update values");
    }
}

// What binding read of a source's fields: where its columns are and what
// they hold.
bool SameLayout(const FieldDescriptorList& a, const FieldDescriptorList& b) {
    // The four-iterator std::equal answers false when the lists differ in length, so a field added
    // or dropped counts as a change.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const auto& x, const auto& y) {
        return x.fieldNumber == y.fieldNumber && SameTextIgnoreCase(x.name, y.name) && x.fieldType == y.fieldType &&
               x.subType == y.subType && x.size == y.size && x.decimals == y.decimals &&
               x.physicalSize == y.physicalSize && x.offset == y.offset && x.computed == y.computed &&
               x.computedText == y.computedText;
    });
}

[[noreturn]] void SourceChanged(const TSourceDataFile& source) {
    // The name last: messages are cut at their limit.
    RaiseSqlError("Table changed since the statement was prepared: '" + source.tableName + "'");
}

// Raises for a column or correlation name no source resolves; clause names where it was written.
void SourceNotFound(const std::string& name, const std::string& correlation, const char* clause) {
    RaiseSqlError("Invalid column name '" + name + "'" + " or table correlation name " + "'" + correlation + "'" +
                  " specified in " + clause);
}

}  // namespace

void OpenSource(const TStatementSettings& settings, TSourceDataFile& source, bool writable, TSourceWalk walk,
                TOpenFrame frame, TStandingFrame* standing) {
    // A closed object is opened as a new one is: every setting below is set
    // again, and the open reads the files as they are now.
    std::unique_ptr<TDataFile> table = std::move(source.closedTable);
    // A closed object of another owner is dropped and a new one made for the settings' owner.
    if (!table || table->Owner() != settings.tableOwner) table = std::make_unique<TDataFile>(settings.tableOwner);
    table->SetFileName(source.tableName);
    table->SetReadOnly(!writable);
    table->SetExclusive(false);
    table->SetInMemory(source.inMemory);
    table->SetLockRetryCount(settings.lockRetryCount);
    table->SetLockWaitTime(settings.lockWaitTime);
    table->SetStrictChangeDetection(settings.strictChangeDetection);
    table->SetStandingFrame(standing);
    {
        // The scope clears the callback as soon as the open returns or throws, before the cursor
        // setup below.
        TPasswordCallbackScope callback(*table, settings.passwordCallback);
        // A walk reads at once: its first read frame begins with the open.
        if (walk == TSourceWalk::None) table->OpenTable();
        else table->OpenTableReading();
    }
    // A walk's open began a read frame; a failure in the cursor setup ends the frame before the
    // error goes on.
    try {
        // Set either way: an object opened again keeps its cursor's settings.
        table->IndexFile().Cursor().SetDeletedLeftToWalk(walk == TSourceWalk::RowsOnly && !settings.progress);
        // Through the cursor, so the visible-record bitmap of physical order
        // is built; the statement's filters and reads place it.
        if (walk != TSourceWalk::None)
            TDataFileCursor(*table).StartInPhysicalOrder(frame == TOpenFrame::LeftForFirstRead);
    } catch (...) {
        table->EndRead();
        throw;
    }
    // Writers wait while the frame stands: it ends before the statement goes
    // on, unless the caller runs the statement's first read at once.
    if (frame == TOpenFrame::EndedAtOpen) table->EndRead();
    else if (standing != nullptr && table->ReadBegun()) standing->Leave(*table);
    // Only a table whose open and cursor setup succeeded becomes the source's table; a throw above
    // leaves source.table as it was and closedTable emptied.
    source.table = std::move(table);
}

void EndSourceFrames(const TParsedStatement& statement, const TDataFile* kept) {
    // A source never opened, or already closed, has no table and is passed over.
    for (const auto& source : statement.sources)
        if (source->table && source->table.get() != kept) source->table->EndRead();
}

void CloseSource(TSourceDataFile& source, bool reopenable) {
    std::unique_ptr<TDataFile> table = std::move(source.table);
    // A statement closed again (a kept SELECT's query closes it, then its
    // keeping does) leaves the object the first close left.
    if (!table) return;
    // Detached from the statement's standing frame before it is kept or destroyed.
    table->SetStandingFrame(nullptr);
    source.closedTable.reset();
    if (!reopenable) return;  // the destructor closes it
    try {
        table->CloseForReopen();
    } catch (const std::exception&) {
        return;  // closed all the same; another open starts from a new object
    }
    source.closedTable = std::move(table);
}

void TSqlBinder::Bind() {
    TFormatSettingsScope settings(BuildFormatSettings(false, 0, 0));
    if (q_.kind == StatementKind::Select) BindSelect();
    else BindTarget();
}

void TSqlBinder::Reopen() {
    if (q_.kind != StatementKind::Select) {
        // A changed target raises the changed-table error and stays open.
        if (!ReopenTarget()) SourceChanged(*q_.sources.front());
        return;
    }
    TFormatSettingsScope settings(BuildFormatSettings(false, 0, 0));
    // Sources are compared with their bound layout as they open; the first changed one raises and
    // the earlier ones stay open.
    if (TSourceDataFile* changed = OpenSources(q_.openWritable, true)) SourceChanged(*changed);
    if (!b_.live) {
        CreateResultTable();
        return;
    }
    // A live result ordered through an index needs that same index slot; any other answer from
    // FindServingIndex counts as the first source having changed.
    if (b_.orderByServedByIndex && FindServingIndex(q_) != b_.liveIndexSlot) SourceChanged(*q_.sources.front());
    ProjectLiveColumns(q_);
}

bool TSqlBinder::ReopenTarget() {
    TFormatSettingsScope settings(BuildFormatSettings(false, 0, 0));
    return q_.sources.empty() || OpenBoundSource(*q_.sources.front(), true, true);
}

bool TSqlBinder::ReopenQuery(TOpenFrame frame) {
    TFormatSettingsScope settings(BuildFormatSettings(false, 0, 0));
    // Frames on several tables at once would make a writer of one wait on
    // our open of another: only the last source's frame is left standing,
    // and any other table of the statement ends it before it takes a slot.
    if (OpenSources(q_.openWritable, true, frame) != nullptr) return false;
    CreateResultTable();
    return true;
}

bool TSqlBinder::OpenBoundSource(TSourceDataFile& source, bool writable, bool again, TOpenFrame frame) {
    // INSERT reads no rows, SELECT counts and positions them, and UPDATE and DELETE walk their
    // target once.
    const TSourceWalk walk = q_.kind == StatementKind::Insert ? TSourceWalk::None
                             : q_.kind == StatementKind::Select ? TSourceWalk::Counted
                                                                : TSourceWalk::RowsOnly;
    OpenSource(settings_, source, writable, walk, frame, q_.standingFrame.get());
    const FieldDescriptorList& fields = source.table->StoredFields();
    // Opening again only compares: the layout recorded at binding is kept, so every later reopen
    // checks against it.
    if (again) return SameLayout(fields, source.boundFields);
    source.boundFields = fields;
    return true;
}

// ---- SELECT ---------------------------------------------------------------

void TSqlBinder::BindSelect() {
    // DISTINCT is dropped under GROUP BY, so the distinct-column limit in BindOrderAndGroup
    // applies only to ungrouped queries.
    if (q_.grouped) q_.distinct = false;
    (void)OpenSources(q_.openWritable, false);  // a first open binds to what it finds
    CheckSelectItems();
    // aggregateOnly holds for a non-empty select list whose every item is an aggregate, e.g.
    // SELECT COUNT(*), MAX(x) without GROUP BY.
    b_.aggregateOnly = !q_.resultFields.empty();
    for (const auto& item : q_.resultFields)
        b_.aggregateOnly = b_.aggregateOnly && item->aggregate != AggregateKind::None;
    ResolveSelectItems();
    // A live result gets no result table and no ORDER BY or GROUP BY resolution here.
    if (DecideLiveResult(q_, b_)) {
        PrepareJoins(q_, b_);
        return;
    }
    BindOrderAndGroup();
    CreateResultTable();
    PrepareJoins(q_, b_);
}

TSourceDataFile* TSqlBinder::OpenSources(bool writable, bool again, TOpenFrame frame) {
    // Levels run 1, 2, 3 in list order and are set only on the first open.
    std::uint16_t level = 0;
    for (auto& source : q_.sources) {
        // Binding orders the sources by nesting level; opening again keeps that order.
        if (!again) source->level = ++level;
        // Only the last source may get a frame left standing; every earlier one ends its frame at
        // open.
        const bool last = source == q_.sources.back();
        // On a first open OpenBoundSource always answers true, so the loop ends with nullptr.
        if (!OpenBoundSource(*source, writable, again, last ? frame : TOpenFrame::EndedAtOpen)) return source.get();
    }
    return nullptr;
}

void TSqlBinder::CheckSelectItems() {
    TSourceColumnBinder binder(q_.sources);
    for (auto& item : q_.resultFields) {
        ExpressionNode& e = *item->expression;
        // Types the item's expression, binding its columns through the sources' fields, before its
        // type is copied to the item.
        CheckExpressionTypes(kSqlErrorCode, kSourceColumns, e, binder);
        TakeType(*item, e);
        // A plain column item is marked as read straight from its field and takes the node's
        // correlation and column names.
        if (item->aggregate == AggregateKind::None && IsBareColumnNode(e)) {
            item->computed = false;
            item->correlationName = e.correlationName;
            item->columnName = e.columnName;
        }
        const bool tooLong = e.dataType == ExprType::String ? e.size > kMaxColumnSize + 1 : e.size > kMaxColumnSize;
        if (tooLong) {
            RaiseSqlError("Column expression '" + ItemName(*item) + "'" +
                          " exceeds the maximum allowable field size");
        }
    }
}

void TSqlBinder::ResolveSelectItems() {
    const bool grouped = q_.grouped || b_.aggregateOnly;
    // The index advances by hand because star expansion replaces one item by several.
    for (std::size_t at = 0; at < q_.resultFields.size();) {
        TResultDataField& item = *q_.resultFields[at];
        if (SameTextIgnoreCase(item.columnName, kRowNumberField)) {
            RaiseSqlError("Invalid use of reserved field name '" + item.columnName + "'" + "in source columns");
        }
        // grouped also counts aggregate-only lists, so SELECT COUNT(*) FROM t passes while SELECT
        // x, COUNT(*) FROM t without GROUP BY raises.
        if (item.aggregate != AggregateKind::None && !grouped) {
            RaiseSqlError("Invalid use of aggregate function for column '" + ItemName(item) + "'" +
                          ", the necessary GROUP BY clause is missing");
        }
        // COUNT(*) is an aggregate item and is resolved as one column, not expanded.
        if (item.columnName == "*" && item.aggregate == AggregateKind::None) {
            // Skips the inserted columns; a star that expands to none leaves the loop at the same
            // index, now the next item.
            at += ResolveStar(at);
            continue;
        }
        ResolveItem(item);
        ++at;
    }
}

std::size_t TSqlBinder::ResolveStar(std::size_t at) {
    const TResultDataField& star = *q_.resultFields[at];
    // A star cannot take an alias.
    if (!star.resultName.empty()) {
        RaiseSqlError("Invalid use of column correlation name '" + star.resultName + "'" + " for " + "'" +
                      star.columnName + "'" + " specified in source columns");
    }
    std::vector<TSourceDataFile*> sources;
    // With a correlation name only that source's fields expand; for "*" FindColumnSource answers
    // the first source of that name, or none, which raises.
    if (!star.correlationName.empty()) {
        std::uint16_t unused = 0;
        TSourceDataFile* source = FindColumnSource(q_.sources, star.correlationName, "*", unused);
        if (source == nullptr) SourceNotFound(star.columnName, star.correlationName, kSourceColumns);
        sources.push_back(source);
    } else {
        for (const auto& source : q_.sources) sources.push_back(source.get());
        // In the order written: a RIGHT JOIN moved its source to the front.
        std::stable_sort(sources.begin(), sources.end(),
                         [](const auto* a, const auto* b) { return a->sourceNumber < b->sourceNumber; });
    }
    TOwnedList<TResultDataField> columns;
    for (TSourceDataFile* source : sources) {
        for (const EngineFieldDescriptor& field : source->table->StoredFields()) {
            // The reserved row-number field is left out of the expansion.
            if (field.name == kRowNumberField) continue;
            auto column = std::make_unique<TResultDataField>();
            column->source = source;
            column->fieldNumber = field.fieldNumber;
            column->correlationName = source->correlationName;
            column->columnName = column->resultName = field.name;
            column->expression = ColumnNode(source->correlationName, field);
            TakeType(*column, *column->expression);
            columns.push_back(std::move(column));
        }
    }
    const std::size_t count = columns.size();
    // The star's item is destroyed and the new columns take its position, keeping the items before
    // and after in order.
    auto place = q_.resultFields.erase(q_.resultFields.begin() + static_cast<std::ptrdiff_t>(at));
    q_.resultFields.insert(place, std::make_move_iterator(columns.begin()), std::make_move_iterator(columns.end()));
    // Numbered and named after insertion, so NameResultColumn sees the whole list; e.g. sources of
    // 2 and 3 fields give five columns numbered on from nextColumn_.
    for (std::size_t i = at; i < at + count; ++i) {
        TResultDataField& column = *q_.resultFields[i];
        column.resultColumn = ++nextColumn_;
        column.resultName = NameResultColumn(q_.resultFields, column.columnName, "", column, AggregateKind::None);
    }
    return count;
}

void TSqlBinder::ResolveItem(TResultDataField& item) {
    std::uint16_t number = 0;
    // number is the field's number, or 0 when the item names no field, as for COUNT(*).
    TSourceDataFile* source = FindColumnSource(q_.sources, item.correlationName, item.columnName, number);
    if (source == nullptr) SourceNotFound(item.columnName, item.correlationName, kSourceColumns);
    item.source = source;
    // A computed item takes its source's correlation name and keeps its field number as it was.
    if (item.computed) {
        item.correlationName = source->correlationName;
    } else if (item.columnName == "*") {  // COUNT(*) reads the first field
        item.fieldNumber = 1;
    } else {
        item.fieldNumber = number;
    }
    item.resultColumn = ++nextColumn_;
    // Computed items give NameResultColumn no column name as the base.
    const std::string base = item.computed ? std::string() : item.columnName;
    item.resultName = NameResultColumn(q_.resultFields, base, item.resultName, item, item.aggregate);
}

void TSqlBinder::BindOrderAndGroup() {
    // Each ORDER BY item becomes a result column number; a number written in the query is only
    // range-checked.
    for (auto& item : q_.orderBy) {
        item->columnNumber =
            DesignatedResultColumn(q_.resultFields, item->columnNumber, item->correlationName, item->columnName, false);
    }
    // GROUP BY items are resolved only when the list is not aggregate-only.
    if (q_.grouped && !b_.aggregateOnly) {
        for (auto& item : q_.groupBy) {
            item->columnNumber =
                DesignatedResultColumn(q_.resultFields, item->columnNumber, item->correlationName, item->columnName, true);
        }
    }
    // Checked after star expansion, so SELECT DISTINCT * counts every expanded column.
    if (q_.distinct && q_.resultFields.size() > kMaxDistinctColumns) {
        RaiseSqlError("Maximum number of columns (" + std::string("16") + ") in DISTINCT clause " + "exceeded");
    }
}

std::string TSqlBinder::ResultTableName() const {
    TFileSession& session = GetEngineSession();
    // Without INTO the session supplies a temporary name, in memory when intoMemory is set.
    if (q_.intoName.empty()) return session.MakeTempTableName(q_.intoMemory);
    // An INTO name with a path, or a session with no private directory, is used as written;
    // otherwise it goes into the private directory.
    if (IsPathQualified(q_.intoName) || session.PrivateDirectory().empty()) return q_.intoName;
    return AddTrailingBackslash(session.PrivateDirectory()) + q_.intoName;
}

void TSqlBinder::CreateResultTable() {
    TResultDefinition definition{BuildResultTableArgs(q_, b_, settings_.languageId), q_.hasAvg};
    // Only a temporary, on-disk, unencrypted result may be taken from the kept results for the
    // same definition.
    b_.resultKeepable = q_.intoName.empty() && !q_.intoMemory && !q_.encrypted;
    if (b_.resultKeepable) {
        if (std::unique_ptr<TDataFile> kept = TakeKeptResult(definition, settings_.tableOwner)) {
            b_.resultTable = std::move(kept);
            b_.resultDefinition = std::move(definition);
            b_.resultFresh = true;
            return;
        }
    }
    auto table = std::make_unique<TDataFile>(settings_.tableOwner);
    table->SetFileName(ResultTableName());
    // The result is exclusive to this statement and, without INTO, deleted when closed.
    table->SetExclusive(true);
    table->SetInMemory(q_.intoMemory);
    table->SetDeleteOnClose(q_.intoName.empty());
    // No other process looks for a temporary result: the reserved name keeps
    // its file on disk apart from theirs.
    if (q_.intoName.empty() && !q_.intoMemory) table->SetSpillBound(kResultSpillBound);
    try {
        // Created and left open: one open of its files for the definition and the rows.
        TSessionPasswordScope password(q_.encrypted ? TrimChar(q_.password, ' ') : std::string());
        // An encrypted result's password, trimmed of spaces, is known to the session only for the
        // create; an empty one adds nothing.
        table->CreateTable(definition.args, true);
    } catch (...) {
        // A refused definition must not leave the reserved temporary name behind.
        if (q_.intoName.empty() && !q_.intoMemory) {
            try {
                // Only a temporary disk result frees its reserved name here.
                ReleaseDiskName(table->FileName());
            } catch (const std::exception&) {
                // The failure to create is the one to report.
            }
        }
        throw;
    }
    // Duplicate checking is turned off for the rows written into the result.
    table->SetNoDuplicateCheck(true);
    // The logical fields the result shows are derived from its stored ones; with AVG the extra
    // stored field is hidden.
    table->Fields().SetLogicalFields(ResultLogicalFields(table->StoredFields(), q_.hasAvg));
    if (q_.hasAvg) table->Fields().HideExtraField();
    b_.resultTable = std::move(table);
    b_.resultDefinition = std::move(definition);
    // An INTO table is not fresh.
    b_.resultFresh = q_.intoName.empty();
}

// ---- INSERT, UPDATE, DELETE -----------------------------------------------

void TSqlBinder::BindTarget() {
    if (q_.sources.empty()) return;  // nothing parsed
    TSourceDataFile& target = *q_.sources.front();
    target.level = 1;
    (void)OpenBoundSource(target, true, false);  // a first open binds to what it finds
    // DELETE has no target columns or values to bind.
    if (q_.kind == StatementKind::Delete) return;
    BindTargetColumns();
    // Counted after star expansion: e.g. a "*" over a three-field table needs three values.
    if (q_.updateFields.size() != q_.updateValues.size()) {
        RaiseSqlError("The number of values must match the number of table columns");
    }
    CheckValues();
}

void TSqlBinder::BindTargetColumns() {
    TSourceDataFile& target = *q_.sources.front();
    for (std::size_t at = 0; at < q_.updateFields.size();) {
        TUpdateDataField& column = *q_.updateFields[at];
        column.source = &target;
        // A named column is resolved in place; "*" is replaced below by every stored field of the
        // target.
        if (column.columnName != "*") {
            ResolveTargetColumn(column);
            ++at;
            continue;
        }
        TOwnedList<TUpdateDataField> all;
        // Unlike a select-list star, this expansion keeps every stored field, the row-number field
        // included.
        for (const EngineFieldDescriptor& field : target.table->StoredFields()) {
            auto expanded = std::make_unique<TUpdateDataField>();
            expanded->source = &target;
            expanded->columnName = field.name;
            expanded->correlationName = column.correlationName;
            expanded->column = ColumnNode(target.correlationName, field);
            ResolveTargetColumn(*expanded);
            all.push_back(std::move(expanded));
        }
        const std::size_t count = all.size();
        auto place = q_.updateFields.erase(q_.updateFields.begin() + static_cast<std::ptrdiff_t>(at));
        q_.updateFields.insert(place, std::make_move_iterator(all.begin()), std::make_move_iterator(all.end()));
        at += count;
    }
}

void TSqlBinder::ResolveTargetColumn(TUpdateDataField& column) {
    const EngineFieldDescriptor* field = nullptr;
    for (const EngineFieldDescriptor& f : column.source->table->StoredFields())
        if (field == nullptr && SameTextIgnoreCase(f.name, column.columnName)) field = &f;
    if (field == nullptr) SourceNotFound(column.columnName, column.correlationName, "table columns");
    column.fieldNumber = field->fieldNumber;
    column.dataType = field->fieldType;
    column.subType = field->subType;
    column.size = field->size;
    column.decimals = field->decimals;
    column.storedFieldName = field->name;
    // When the column has an expression node, that node is typed from the same field.
    if (column.column) ApplyFieldInfo(*column.column, SourceFieldInfo(*field));
}

void TSqlBinder::CheckValues() {
    TSourceColumnBinder binder(q_.sources);
    // The i-th value goes to the i-th column; BindTarget checked that the counts match first.
    for (std::size_t i = 0; i < q_.updateValues.size(); ++i) {
        TUpdateDataValue& value = *q_.updateValues[i];
        const TUpdateDataField& column = *q_.updateFields[i];
        CheckExpressionTypes(kSqlErrorCode, kUpdateValues, *value.expression, binder);
        CheckConstantForColumn(column, value);
    }
}

}  // namespace orrisel::engine
