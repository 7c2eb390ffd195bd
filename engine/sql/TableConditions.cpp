/*
 * Prepares one run's conditions. PrepareConditions copies the statement condition, the binding's
 * join residual and each link condition, and checks each as boolean. TTableDistributor then walks
 * the statement condition's copy and places each part with the source it refers to.
 * ApplyTableCondition folds a copy of each placed part: when AnalyseConditionForIndex answers 2
 * the copy joins the run's residual condition, otherwise it becomes a filter on the table's
 * cursor. Each installed filter is listed in the run so DropSourceFilters can remove it later. A
 * live statement's filters are callbacks that read stored fields.
 */
#include "engine/sql/TableConditions.h"

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

#include "engine/base/EngineFormatSettings.h"
#include "engine/expr/ConstantComparison.h"
#include "engine/expr/ExprError.h"
#include "engine/expr/ExprEvaluator.h"
#include "engine/expr/ExprOptimiser.h"
#include "engine/expr/ExprTypeCheck.h"
#include "engine/index/IndexExprAccess.h"
#include "engine/index/IndexFile.h"
#include "engine/sql/JoinProbe.h"
#include "engine/sql/SqlColumnLookup.h"
#include "engine/sql/SqlCorrelation.h"
#include "engine/table/DataFileCursor.h"
#include "engine/sql/SqlTreeWalks.h"

namespace orrisel::engine {
namespace {

constexpr const char* kConditionClause = "WHERE or JOIN clause";

// The type check binds columns through the sources and leaves its result type on the root. That
// type is read here, so a condition that type-checks but gives a number or string is still
// refused.
void CheckBoolean(const TOwnedList<TSourceDataFile>& sources, ExpressionNode& condition) {
    TSourceColumnBinder binder(sources);
    CheckExpressionTypes(kSqlErrorCode, kConditionClause, condition, binder);
    if (condition.dataType != ExprType::Boolean) RaiseSqlError(std::string(kConditionClause) + " must be a boolean expression");
}

// True for a literal, or for a sign applied directly to one, such as -5. -(5+1) is not a constant
// operand, so it is never folded.
bool IsConstantOperand(const ExpressionNode& node) {
    if (node.kind == NodeKind::Constant) return true;
    const bool sign = node.kind == NodeKind::Unary && (node.code == ExprCode::Negate || node.code == ExprCode::Plus);
    return sign && node.left && node.left->kind == NodeKind::Constant;
}

// Evaluates a constant operand once and gives it the column's type; the
// node keeps its right link (IN lists and BETWEEN bounds chain through it).
void FoldToConstant(const TStatementSettings& query, ExpressionNode& operand, const ExpressionNode& column) {
    // There is no record reader (nullptr), so this is sound only because a constant operand has no
    // columns.
    ExpressionNode result;
    EvaluateExpression(operand, nullptr, result, query.sortId, query.languageId);
    ExprNodePtr next = std::move(operand.right);
    operand.left.reset();
    operand.kind = NodeKind::Constant;
    operand.code = 0;
    operand.isNull = result.isNull;
    operand.value = result.value;
    operand.dataType = result.dataType;
    operand.subType = result.subType;
    operand.size = result.size;
    operand.decimals = result.decimals;
    // A NULL, a string or a value already of the column's type keeps its evaluated form. Any other
    // value is converted and takes the column's type, subtype, size and decimals.
    const bool keep = result.isNull || result.dataType == ExprType::String || result.dataType == column.dataType;
    if (!keep) {
        ConvertExpressionValue(result, result, column, operand.value);
        operand.dataType = column.dataType;
        operand.subType = column.subType;
        operand.size = column.size;
        operand.decimals = column.decimals;
    }
    operand.right = std::move(next);
}

// "Kim*" compared with = or <>, or LIKE 'Kim%' without other wildcards:
// compare the first n characters only.
void MakePartialMatch(ExpressionNode& node) {
    // Dereferences node.right unchecked; FoldCopy calls this only when both operands exist.
    const ExpressionNode& constant = *node.right;
    if (constant.kind != NodeKind::Constant || constant.isNull || constant.dataType != ExprType::String) return;
    std::string text = constant.AsString();
    const bool equality = node.kind == NodeKind::Binary && (node.code == ExprCode::Equal || node.code == ExprCode::NotEqual);
    const bool like = node.kind == NodeKind::ExtendedPredicate && (node.code == ExprCode::Like || node.code == ExprCode::NotLike);
    // Must come before text.back(), which an empty string cannot give.
    if (text.empty()) return;
    if (equality && text.back() == '*') {
        // as written
    } else if (like && text.size() >= 2 && text.find('%') == text.size() - 1 && text.find('_') == std::string::npos) {
        node.code = node.code == ExprCode::Like ? ExprCode::Equal : ExprCode::NotEqual;
    } else {
        return;
    }
    // Trace for = 'Kim*' or LIKE 'Kim%': the text becomes "Kim" and partialLength becomes 3. A
    // LIKE also turns into Equal, and NOT LIKE into NotEqual.
    text.pop_back();
    node.kind = NodeKind::CompareWithOptions;
    node.partialLength = static_cast<std::uint8_t>(text.size());
    node.right->SetString(text);
}

// Only right-hand operands are folded, so 5 = x stays as written. Non-comparison nodes such as
// AND, OR and NOT are descended into.
void FoldCopy(const TStatementSettings& query, ExpressionNode& node) {
    const bool extended = node.kind == NodeKind::ExtendedPredicate;
    if ((IsComparison(node) || extended) && node.left && node.right) {
        for (ExpressionNode* item = node.right.get(); item != nullptr; item = item->right.get()) {
            if (IsConstantOperand(*item)) FoldToConstant(query, *item, *node.left);
            // An IN list or BETWEEN folds every item of the right chain. A plain comparison and
            // LIKE fold only their first right operand.
            if (!extended || node.code == ExprCode::Like || node.code == ExprCode::NotLike) break;
        }
        MakePartialMatch(node);
        return;
    }
    if (node.left) FoldCopy(query, *node.left);
    if (node.right) FoldCopy(query, *node.right);
}

// Flattens nested ANDs left to right: (a AND b) AND c gives a, b, c. An OR or NOT part stays
// whole.
void CollectAndParts(const ExpressionNode& node, std::vector<const ExpressionNode*>& parts) {
    if (node.kind == NodeKind::Binary && node.code == ExprCode::And && node.left && node.right) {
        CollectAndParts(*node.left, parts);
        CollectAndParts(*node.right, parts);
    } else {
        parts.push_back(&node);
    }
}

// Places the parts of one run's statement condition on the sources they refer to. It builds
// nothing of its own; everything it produces goes into run_.
class TTableDistributor {
public:
    TTableDistributor(const TParsedStatement& statement, const TStatementBinding& binding,
                      const TStatementSettings& settings, TStatementRun& run)
        : q_(statement), binding_(binding), settings_(settings), run_(run) {}
    // True when the part left the statement condition.
    bool Distribute(ExprNodePtr& slot);

private:
    TSourceDataFile& TableOf(const ExpressionNode& node);
    bool Otherwise(ExprNodePtr& slot);
    void GroupPartsByTable(ExprNodePtr& slot);
    bool Apply(const ExpressionNode& condition, TSourceDataFile& table);
    bool ProbedInner(const TSourceDataFile& table) const;
    bool PlacedLater() const;

    const TParsedStatement& q_;
    const TStatementBinding& binding_;
    const TStatementSettings& settings_;
    TStatementRun& run_;
};

// Raises when the node's columns span several sources or none.
TSourceDataFile& TTableDistributor::TableOf(const ExpressionNode& node) {
    const TCorrelation c = GetSingleCorrelation(q_.sources, node);
    if (c.several || c.source == nullptr) RaiseSqlError("Internal table filter error");
    return *c.source;
}

// An inner link target read through its index for each outer row: its
// rows are read one outer row at a time anyway, so parts no index serves
// are checked on those rows (and by the narrowing of the outer source)
// instead of having the filter read every candidate first.
bool TTableDistributor::ProbedInner(const TSourceDataFile& table) const {
    if (binding_.live || binding_.aggregateOnly) return false;
    // Follows incoming links toward the first source. A left-outer link anywhere on that path
    // rules out probing.
    for (const TSourceDataFile* s = &table; s->incoming != nullptr; s = s->incoming->owner) {
        if (s->incoming->kind == JoinKind::LeftOuter) return false;
    }
    const ExpressionNode* link = table.incoming == nullptr ? nullptr : run_.LinkCondition(*table.incoming);
    if (link == nullptr) return false;
    const auto isInner = [&](const ExpressionNode& column) {
        return GetSingleCorrelation(q_.sources, column).source == &table;
    };
    // Columns correlated to this table count as the inner side of the probe plan.
    return TJoinProbe::Plan(*table.table, *link, isInner).has_value();
}

// A SELECT's rows come from a placing of their own (a scan's first move, a
// narrowing's or a probe's reads by number): a filter's placing of the
// cursor as it is installed would take a read frame for a record never
// used. A live result's cursor is the result's own, and an aggregate's
// sources are left as they were.
bool TTableDistributor::PlacedLater() const {
    return q_.kind == StatementKind::Select && !binding_.live && !binding_.aggregateOnly;
}

bool TTableDistributor::Apply(const ExpressionNode& condition, TSourceDataFile& table) {
    const bool conjunction = condition.kind == NodeKind::Binary && condition.code == ExprCode::And;
    // Anything other than an AND, or a table that is not probed, is applied whole.
    if (!conjunction || !ProbedInner(table))
        return ApplyTableCondition(binding_, settings_, run_, condition, table, PlacedLater());
    std::vector<const ExpressionNode*> parts;
    CollectAndParts(condition, parts);
    ExprNodePtr served;
    TIndexExprAccess access(table.table->IndexFile());
    for (const ExpressionNode* part : parts) {
        ExprNodePtr copy = CopyTableCondition(settings_, *part);
        // A part is sent to the residual condition in its folded form. A kept part is copied
        // unfolded, because ApplyTableCondition folds it again.
        if (AnalyseConditionForIndex(access, 0, *copy, false) == 2) AppendWithAnd(run_.residualCondition, std::move(copy));
        else AppendWithAnd(served, CopyExpressionTree(part));
    }
    // True only when every part went to the residual condition.
    return served == nullptr || ApplyTableCondition(binding_, settings_, run_, *served, table, PlacedLater());
}

bool TTableDistributor::Distribute(ExprNodePtr& slot) {
    ExpressionNode& node = *slot;
    const bool logical = (node.kind == NodeKind::Binary && (node.code == ExprCode::And || node.code == ExprCode::Or)) ||
                         (node.kind == NodeKind::Unary && node.code == ExprCode::Not);
    if (logical) {
        const TCorrelation c = GetSingleCorrelation(q_.sources, node);
        // A logical node whose columns all come from one source goes whole to that source's
        // filter.
        if (c.source != nullptr) return Apply(node, *c.source);
        // OR, NOT, and an AND with no source columns at all are not split.
        if (node.code != ExprCode::And || !c.several) return Otherwise(slot);
        GroupPartsByTable(slot);  // `node` is gone
        // Regrouping leaves a single condition when every part is on one table and there is no
        // rest.
        if (slot->kind != NodeKind::Binary || slot->code != ExprCode::And) return Distribute(slot);
        const bool leftGone = Distribute(slot->left);
        const bool rightGone = Distribute(slot->right);
        if (leftGone && rightGone) return true;
        // The child is moved into a temporary before the assignment destroys its parent AND node.
        if (leftGone) slot = ExprNodePtr(std::move(slot->right));
        else if (rightGone) slot = ExprNodePtr(std::move(slot->left));
        return false;
    }
    if (IsComparison(node)) {
        const bool leftColumns = HasColumns(*node.left);
        const bool rightColumns = HasColumns(*node.right);
        // Columns on both sides must belong to one source, or TableOf raises.
        if (leftColumns && rightColumns) return Apply(node, TableOf(node));
        if (leftColumns && IsConstantOperand(*node.right)) return Apply(node, TableOf(*node.left));
        if (rightColumns && IsConstantOperand(*node.left)) return Apply(node, TableOf(*node.right));
        // Also reached when one side mixes columns with arithmetic, for example x = y + 1 with y
        // on no source.
        return Otherwise(slot);
    }
    // Covers LIKE, IN and BETWEEN when the tested expression on the left has columns.
    if (node.kind == NodeKind::ExtendedPredicate && node.left && HasColumns(*node.left))
        return Apply(node, TableOf(*node.left));
    return Otherwise(slot);
}

namespace {

// Takes ownership, so each AND node is freed as its `node` goes out of scope once its children
// have been moved out.
void TakeAndParts(ExprNodePtr node, std::vector<ExprNodePtr>& parts) {
    if (node->kind == NodeKind::Binary && node->code == ExprCode::And && node->left && node->right) {
        TakeAndParts(std::move(node->left), parts);
        TakeAndParts(std::move(node->right), parts);
    } else {
        parts.push_back(std::move(node));
    }
}

}  // namespace

// The parts of an AND on one table become one condition, so that table's
// filter answers them together (bounds on a column: one key range).
void TTableDistributor::GroupPartsByTable(ExprNodePtr& slot) {
    std::vector<ExprNodePtr> parts;
    // Leaves `slot` empty, so the first AppendWithAnd below starts the tree afresh.
    TakeAndParts(std::move(slot), parts);
    std::vector<std::pair<const TSourceDataFile*, ExprNodePtr>> groups;
    ExprNodePtr rest;
    for (ExprNodePtr& part : parts) {
        const TCorrelation c = GetSingleCorrelation(q_.sources, *part);
        if (c.several || c.source == nullptr) {
            AppendWithAnd(rest, std::move(part));
            continue;
        }
        auto group = std::find_if(groups.begin(), groups.end(), [&](const auto& g) { return g.first == c.source; });
        if (group == groups.end()) groups.emplace_back(c.source, std::move(part));
        else AppendWithAnd(group->second, std::move(part));
    }
    // Groups keep the order in which their tables first appear. For a.x=1 AND b.y=2 AND a.z<3 the
    // result is (a.x=1 AND a.z<3) AND b.y=2. Parts on several sources or none are joined last.
    for (auto& group : groups) AppendWithAnd(slot, std::move(group.second));
    if (rest) AppendWithAnd(slot, std::move(rest));
}

// A part no table takes: evaluated per combination, or in a live statement
// (which has none) a filter of the source table.
bool TTableDistributor::Otherwise(ExprNodePtr& slot) {
    // The part goes to the first source, and its result is Apply's.
    if (binding_.live) return Apply(*slot, *q_.sources.front());
    AppendWithAnd(run_.residualCondition, std::move(slot));
    return true;
}

// A live source's readers see the result columns as its fields, so its
// filters read the stored fields through a record callback instead.
class TStoredFieldReader : public ExprRecordReader {
public:
    TStoredFieldReader(TDataFile& table, const std::uint8_t* record) : table_(table), record_(record) {}
    void ReadColumn(const ExpressionNode& column, ExpressionNode& result) override {
        bool isNull = true;
        // Clearing the value first leaves zero bytes past the field. isNull starts true until
        // GetField sets it.
        result.ClearValue();
        table_.Fields().GetField(TFieldList::Stored, column.fieldNumber, record_, result.value.data(), isNull);
        result.isNull = isNull;
    }

private:
    TDataFile& table_;
    const std::uint8_t* record_;
};

// Held through a shared_ptr by every copy of the filter callback, so the tree lives as long as the
// callback.
struct TLiveFilter {
    const TStatementSettings* settings;
    TDataFile* table;
    ExprNodePtr tree;
    // The tree compiled when it compares one stored field with constants,
    // with the collation the settings had then.
    std::optional<TConstantComparison> test;
    // The collation the test was compiled with. It is compared with the live settings on each
    // call.
    std::uint16_t sortId = 0, languageId = 0;
};


void InstallFilter(bool live, bool placedLater, const TStatementSettings& settings, TStatementRun& run,
                   TSourceDataFile& source, ExprNodePtr copy) {
    TDataFileCursor cursor(*source.table);
    TFilter* handle = nullptr;
    TStatus status = status::Ok;
    if (live) {
        std::optional<TConstantComparison> test = CompileStoredComparison(settings, *source.table, *copy);
        auto filter = std::make_shared<TLiveFilter>(TLiveFilter{&settings, source.table.get(), std::move(copy),
                                                                std::move(test), settings.sortId, settings.languageId});
        TFilterDefinition definition;
        definition.callback = [filter](void*, const std::uint8_t* record, std::uint32_t) {
            const bool sameCollation =
                filter->settings->sortId == filter->sortId && filter->settings->languageId == filter->languageId;
            // When the collation has changed since installation, the compiled test is bypassed and
            // the tree is evaluated instead.
            if (filter->test && sameCollation) return filter->test->Holds(record);
            TStoredFieldReader reader(*filter->table, record);
            ExpressionNode result;
            EvaluateExpression(*filter->tree, &reader, result, filter->settings->sortId, filter->settings->languageId);
            // A NULL result rejects the record.
            return !result.isNull && result.AsBool();
        };
        status = cursor.AddFilter(definition, handle);
    } else {
        // A non-live filter hands its tree to the cursor, which owns it from then on.
        status = cursor.AddFilter(std::move(copy), false, handle);
    }
    if (status != status::Ok) RaiseEngineError(status, source.table->FileName());
    // The handle is listed before activation, so a failed activation still leaves it for
    // DropSourceFilters.
    run.filters.push_back({source.table.get(), handle});
    status = cursor.ActivateFilter(handle, placedLater ? TDataFileCursor::TFilterPlacing::Leave
                                                       : TDataFileCursor::TFilterPlacing::Reposition);
    if (status != status::Ok) RaiseEngineError(status, source.table->FileName());
}

}  // namespace

// The parsed tree is never changed, so the next run can copy it again with new parameter values.
ExprNodePtr CopyTableCondition(const TStatementSettings& query, const ExpressionNode& condition) {
    ExprNodePtr copy = CopyExpressionTree(&condition);
    FoldCopy(query, *copy);
    return copy;
}

bool ApplyTableCondition(const TStatementBinding& binding, const TStatementSettings& settings, TStatementRun& run,
                         const ExpressionNode& condition, TSourceDataFile& table, bool placedLater) {
    ExprNodePtr copy = CopyTableCondition(settings, condition);
    // Live and aggregate-only statements skip the index analysis and always install a filter.
    if (!binding.live && !binding.aggregateOnly) {
        TIndexExprAccess access(table.table->IndexFile());
        if (AnalyseConditionForIndex(access, 0, *copy, false) == 2) {
            AppendWithAnd(run.residualCondition, std::move(copy));
            return true;
        }
    }
    // A live statement always repositions, since its cursor belongs to the result.
    InstallFilter(binding.live, placedLater && !binding.live, settings, run, table, std::move(copy));
    return false;
}

std::optional<TConstantComparison> CompileStoredComparison(const TStatementSettings& settings, TDataFile& table,
                                                           const ExpressionNode& condition) {
    const ExpressionNode* column = TConstantComparison::ColumnOf(condition);
    const TDataFileFields& fields = table.Fields();
    // Field numbers run from 1 to the physical field count. Zero or anything beyond the count
    // gives no test.
    if (column == nullptr || column->fieldNumber == 0 || column->fieldNumber > fields.GetPhysicalFieldCount())
        return std::nullopt;
    EngineFieldDescriptor field;
    fields.GetFieldDescriptor(TFieldList::Stored, column->fieldNumber, field);
    return TConstantComparison::Compile(condition, field, settings.sortId, settings.languageId);
}

void DropSourceFilters(const TStatementRun& run) {
    // Refused only for a handle the table no longer holds: gone already.
    for (const auto& filter : run.filters) (void)TDataFileCursor(*filter.table).DropFilter(filter.handle);
}

void PrepareConditions(const TParsedStatement& query, const TStatementBinding& binding,
                       const TStatementSettings& settings, TStatementRun& run) {
    // The format settings stay in force while constants are evaluated and conditions checked, and
    // are restored on return or raise.
    TFormatSettingsScope format(BuildFormatSettings(false, 0, 0));
    ExprNodePtr condition = CopyExpressionTree(query.condition.get());
    // Must be set before Distribute, which appends parts to this tree with AND. Assigning it
    // afterwards would discard those parts.
    run.residualCondition = CopyExpressionTree(binding.joinResidual.get());
    if (condition) CheckBoolean(query.sources, *condition);
    if (run.residualCondition) CheckBoolean(query.sources, *run.residualCondition);
    for (const auto& source : query.sources) {
        for (const auto& link : source->links) {
            // Every link gets an entry, even one without a condition; LinkCondition then gives
            // nullptr for it.
            ExprNodePtr& copy = run.linkConditions[link.get()] = CopyExpressionTree(link->condition.get());
            if (copy) CheckBoolean(query.sources, *copy);
        }
    }
    // The distributed copy is discarded afterwards; only the filters, the residual condition and
    // the link conditions remain in `run`.
    if (condition) TTableDistributor(query, binding, settings, run).Distribute(condition);
}

}  // namespace orrisel::engine
