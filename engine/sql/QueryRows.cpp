#include "engine/sql/QueryRows.h"

#include <algorithm>
#include <deque>
#include <functional>
#include <stdexcept>

#include "engine/base/ValueConvert.h"
#include "engine/expr/ExprError.h"
#include "engine/expr/ExprEvaluator.h"
#include "engine/sql/SqlColumnLookup.h"
#include "engine/sql/SqlCorrelation.h"
#include "engine/sql/TableConditions.h"
#include "engine/table/DataFileCursor.h"

namespace orrisel::engine {

void TQueryRows::FirstRow() {
    started_ = false;
    cancelled_ = false;
    alone_ = nullptr;
    aloneState_ = nullptr;
    ordinal_ = 0;
    firstRecord_ = 0;
    columnSources_.clear();
    states_.clear();
    states_.resize(q_.sources.size());
    combinationChecks_.clear();
}

void TQueryRows::FilterBy(const ExpressionNode* residual) {
    if (residual == nullptr) return;
    if (residual->kind == NodeKind::Binary && residual->code == ExprCode::And) {
        FilterBy(residual->left.get());
        FilterBy(residual->right.get());
        return;
    }
    const TCorrelation c = GetSingleCorrelation(q_.sources, *residual);
    if (!c.several && c.source != nullptr && !CanBeBlank(*c.source)) StateOf(*c.source).ownChecks.push_back(Compile(*residual));
    else combinationChecks_.push_back(Compile(*residual));
}

// Compiled once per statement: the check then reads its column's bytes in
// the source's record buffer (a blank row's too) instead of evaluating.
TQueryRows::TCheck TQueryRows::Compile(const ExpressionNode& condition) {
    TCheck check{&condition, nullptr, std::nullopt};
    const ExpressionNode* column = TConstantComparison::ColumnOf(condition);
    if (column == nullptr) return check;
    check.source = &SourceOf(*column);
    check.test = CompileStoredComparison(settings_, *check.source->table, condition);
    return check;
}

bool TQueryRows::Passes(const TCheck& check) {
    return check.test ? check.test->Holds(check.source->recordBuffer.data()) : Holds(*check.condition);
}

// A source under a left outer link may stand blank in a combination, where
// its own conditions must still be asked of the blank row.
bool TQueryRows::CanBeBlank(const TSourceDataFile& source) const {
    for (const TSourceDataFile* s = &source; s != nullptr && s->incoming != nullptr; s = s->incoming->owner) {
        if (s->incoming->kind == JoinKind::LeftOuter) return true;
    }
    return false;
}

bool TQueryRows::PassesOwnChecks(const TSourceState& state) {
    const auto& checks = state.ownChecks;
    return std::all_of(checks.begin(), checks.end(), [&](const TCheck& check) { return Passes(check); });
}

bool TQueryRows::NextRow() {
    if (alone_ != nullptr) return NextAlone();
    if (cancelled_ || q_.sources.empty()) return false;
    if (!started_) {
        BuildReductions();
        // A frame a source's open left for the narrowing (its first read)
        // ends: the walk and its progress reports read in frames of their own.
        q_.standingFrame->End();
        TSourceDataFile& first = *q_.sources.front();
        if (q_.sources.size() == 1 && first.links.empty() && first.incoming == nullptr && !StateOf(first).reduction) {
            alone_ = &first;
            aloneState_ = &StateOf(first);
            TDataFileCursor(*first.table).First();
            started_ = true;
            return NextAlone();
        }
    }
    for (;;) {
        const bool more = started_ ? Advance(*q_.sources.front()) : Start(*q_.sources.front());
        started_ = true;
        if (!more) return false;
        const bool passes = std::all_of(combinationChecks_.begin(), combinationChecks_.end(),
                                        [&](const TCheck& check) { return Passes(check); });
        if (passes) return true;
        if (cancelled_) return false;
    }
}

bool TQueryRows::RowsInPlace() const {
    if (q_.sources.size() != 1 || settings_.progress || !combinationChecks_.empty()) return false;
    const TSourceDataFile& source = *q_.sources.front();
    return source.links.empty() && source.incoming == nullptr && states_.size() == 1 && states_.front().ownChecks.empty();
}

// As NextAlone without checks, leaving the row where the table holds it.
bool TQueryRows::NextRowInPlace(const std::uint8_t*& row) {
    if (cancelled_) return false;
    TDataFile& table = *q_.sources.front()->table;
    TDataFileCursor cursor(table);
    if (!started_) cursor.First();
    started_ = true;
    if (cursor.GetNextRecord(nullptr) != status::Ok) return false;
    row = table.CurrentRecordBuffer();
    return row != nullptr;
}

// What Start and Advance do for such a source, without the walk over links
// and probes that it has none of: a scan of many rows asks this for each.
bool TQueryRows::NextAlone() {
    if (cancelled_) return false;
    TDataFileCursor cursor(*alone_->table);
    const bool copied =
        !rowsUnread_ || settings_.progress || !aloneState_->ownChecks.empty() || !combinationChecks_.empty();
    std::uint8_t* buffer = copied ? alone_->recordBuffer.data() : nullptr;
    while (cursor.GetNextRecord(buffer) == status::Ok) {
        if (settings_.progress) ReportProgress(*alone_);
        const bool passes = PassesOwnChecks(*aloneState_) &&
                            std::all_of(combinationChecks_.begin(), combinationChecks_.end(),
                                        [&](const TCheck& check) { return Passes(check); });
        if (passes) return true;
        if (cancelled_) return false;
    }
    return false;
}

bool TQueryRows::Start(TSourceDataFile& source) {
    TSourceState& state = StateOf(source);
    state.blank = false;
    if (!StartProbe(source)) {
        if (state.reduction) state.reduction->Restart();
        else TDataFileCursor(*source.table).First();
    }
    while (ReadMatching(source)) {
        if (StartLinks(source)) return true;
    }
    return false;
}

// The last link varies fastest; an exhausted link restarts once an earlier
// one (or the source itself) has moved on.
bool TQueryRows::Advance(TSourceDataFile& source) {
    if (StateOf(source).blank) return false;
    auto& links = source.links;
    for (std::size_t i = links.size(); i-- > 0;) {
        if (!StateOf(*links[i]->target).blank && Advance(*links[i]->target)) {
            bool restarted = true;
            for (std::size_t j = i + 1; j < links.size() && restarted; ++j) restarted = StartLink(*links[j]);
            if (restarted) return true;
            break;
        }
    }
    while (ReadMatching(source)) {
        if (StartLinks(source)) return true;
    }
    return false;
}

bool TQueryRows::StartLinks(TSourceDataFile& source) {
    for (auto& link : source.links) {
        if (!StartLink(*link)) return false;
    }
    return true;
}

bool TQueryRows::StartLink(TSourceDataLink& link) {
    link.matched = Start(*link.target);
    if (link.matched) return true;
    if (link.kind != JoinKind::LeftOuter) return false;
    Blank(*link.target);
    return true;
}

void TQueryRows::Blank(TSourceDataFile& source) {
    StateOf(source).blank = true;
    std::fill(source.recordBuffer.begin(), source.recordBuffer.end(), 0);
    source.table->Fields().InitRecord(source.recordBuffer.data());
    const std::uint16_t count = source.table->Fields().GetPhysicalFieldCount();
    for (std::uint16_t n = 1; n <= count; ++n)
        source.table->Fields().PutField(TFieldList::Stored, n, source.recordBuffer.data(), nullptr, true);
    for (auto& link : source.links) Blank(*link->target);
}

// A link target whose condition an index can answer takes this outer
// row's candidates from the index; false when it is to be scanned.
bool TQueryRows::StartProbe(TSourceDataFile& source) {
    if (!Probed(source)) return false;
    TProbeState& probe = StateOf(source).probe;
    probe.next = 0;
    // Strict change detection looks for other processes' changes at every
    // read, so there every outer row reads again.
    const bool again = probe.fetched && !source.table->StrictChangeDetection();
    if (probe.outer) return StartProbeOnBytes(source, probe, again);
    ExpressionNode value;
    EvaluateExpression(probe.plan->OuterOperand(), this, value, settings_.sortId, settings_.languageId);
    const TValueBytes bytes(value);
    if (again && bytes == probe.value) return probe.active;
    probe.active = probe.plan->Fetch(*source.table, value, probe.rows);
    probe.fetched = true;
    probe.value = bytes;
    return probe.active;
}

// The holder's bytes past the field stay zero and its type fields as set,
// so its null flag and the field's bytes tell the whole value.
bool TQueryRows::StartProbeOnBytes(TSourceDataFile& source, TProbeState& probe, bool again) {
    TProbeState::TOuterColumn& outer = *probe.outer;
    ExpressionNode& value = *outer.held;
    outer.column.Read(value);
    const std::uint8_t* bytes = value.value.data();
    const std::size_t size = outer.column.slot.size;
    if (again && value.isNull == outer.lastNull && std::equal(bytes, bytes + size, outer.last.begin()))
        return probe.active;
    probe.active = probe.plan->Fetch(*source.table, value, probe.rows);
    probe.fetched = true;
    outer.lastNull = value.isNull;
    outer.last.assign(bytes, bytes + size);
    return probe.active;
}

// The outer side compiled into a read of its record's bytes when the
// evaluator would read it so: a plain column of a stored field that is
// neither computed nor a BLOB.
std::optional<TQueryRows::TProbeState::TOuterColumn> TQueryRows::OuterColumnOf(const ExpressionNode& operand) {
    const bool plain = operand.kind == NodeKind::Column && !operand.left && !operand.right &&
                       operand.columnName != "*" && operand.fieldNumber != 0;
    if (!plain) return std::nullopt;
    TSourceDataFile& from = SourceOf(operand);
    const TDataFileFields& fields = from.table->Fields();
    if (operand.fieldNumber > fields.GetPhysicalFieldCount()) return std::nullopt;
    EngineFieldDescriptor field;
    fields.GetFieldDescriptor(TFieldList::Stored, operand.fieldNumber, field);
    if (field.computed != 0 || field.IsBlob()) return std::nullopt;
    TProbeState::TOuterColumn outer{
        TStoredColumn{&from.recordBuffer, TSlotField::Of(field), field.fieldType == fieldtype::String},
        std::make_unique<ExpressionNode>(), false, {}};
    // As the evaluator leaves its result: the node's type fields, the value cleared.
    outer.held->CopyTypeFieldsFrom(operand);
    outer.held->ClearValue();
    return outer;
}

// Whether the source is a link target whose rows an index gives.
bool TQueryRows::Probed(TSourceDataFile& source) {
    const TSourceDataLink* link = source.incoming;
    const ExpressionNode* condition = link == nullptr ? nullptr : run_.LinkCondition(*link);
    if (condition == nullptr) return false;
    TProbeState& probe = StateOf(source).probe;
    if (!probe.planned) {
        probe.planned = true;
        probe.plan = TJoinProbe::Plan(*source.table, *condition,
                                      [&](const ExpressionNode& column) { return &SourceOf(column) == &source; });
        if (probe.plan) probe.outer = OuterColumnOf(probe.plan->OuterOperand());
    }
    return probe.plan.has_value();
}

// Left outer links are left out: their targets never keep a source row from
// a combination. A target row failing its own checks joins no combination,
// so it counts for none.
void TQueryRows::BuildReductions() {
    for (TSourceState& state : states_) {
        state.reduction.reset();
        state.candidateChecks = nullptr;
    }
    if (!reduce_) return;
    const auto tableOf = [&](const ExpressionNode& column) -> const TDataFile* { return SourceOf(column).table.get(); };
    for (auto& source : q_.sources) {
        if (Probed(*source)) continue;
        std::vector<TReducingLink> links;
        std::vector<TSourceDataFile*> targets;
        // By link; a list that never moves its elements.
        std::deque<TKeptRows> kept;
        for (const auto& link : source->links) {
            if (link->kind == JoinKind::LeftOuter || run_.LinkCondition(*link) == nullptr) continue;
            TSourceDataFile& target = *link->target;
            // A probed target's rows read by the reduction serve its probes, except where
            // strict change detection looks for other processes' changes at every read.
            TKeptRows* keep = Probed(target) && !target.table->StrictChangeDetection() ? &kept.emplace_back() : nullptr;
            links.push_back({target.table.get(), run_.LinkCondition(*link), OwnChecksOn(target), keep});
            targets.push_back(&target);
        }
        if (links.empty()) continue;
        auto reduction = TJoinReduction::Build(*source->table, links, tableOf);
        if (reduction) {
            TSourceState& state = StateOf(*source);
            state.reduction = std::move(*reduction);
            // Most candidates of a first source may fail its own checks: asked where
            // the record lies, those are never copied. A progress callback counts
            // every candidate read, so there each comes back to be counted.
            const bool first = source.get() == q_.sources.front().get();
            state.candidateChecks = first && !settings_.progress ? OwnChecksOnBytes(*source) : nullptr;
        }
        for (std::size_t i = 0; i < links.size(); ++i) {
            if (links[i].kept == nullptr || !links[i].kept->complete) continue;
            // Not adopted, the probe reads through the index as before.
            (void)StateOf(*targets[i]).probe.plan->Adopt(*targets[i]->table, std::move(links[i].kept->bytes));
        }
    }
}

// The target's own checks on a record it reads (none without any).
std::function<bool(const std::uint8_t*)> TQueryRows::OwnChecksOn(TSourceDataFile& target) {
    if (StateOf(target).ownChecks.empty()) return {};
    if (auto onBytes = OwnChecksOnBytes(target)) return onBytes;
    return [this, &target](const std::uint8_t* record) {
        std::copy_n(record, target.recordBuffer.size(), target.recordBuffer.begin());
        return PassesOwnChecks(target);
    };
}

// The source's own checks on a record as it lies, where every one is a
// compiled test (they read their column in the record; the evaluator reads
// the source's record buffer); none otherwise or without any.
std::function<bool(const std::uint8_t*)> TQueryRows::OwnChecksOnBytes(TSourceDataFile& source) {
    const auto& checks = StateOf(source).ownChecks;
    const bool onBytes = !checks.empty() && std::all_of(checks.begin(), checks.end(), [&](const TCheck& check) {
        return check.test && check.source == &source;
    });
    if (!onBytes) return {};
    // Most sources have one such check, asked of every row read.
    if (checks.size() == 1) return [&test = *checks.front().test](const std::uint8_t* record) { return test.Holds(record); };
    return [&checks](const std::uint8_t* record) {
        return std::all_of(checks.begin(), checks.end(), [&](const TCheck& check) { return check.test->Holds(record); });
    };
}

bool TQueryRows::ReadNext(TSourceDataFile& source, TSourceState& state, bool first) {
    if (state.probe.active) {
        TProbeState& p = state.probe;
        const std::size_t size = source.recordBuffer.size();
        if (p.next + size > p.rows.size()) return false;
        std::copy_n(p.rows.begin() + static_cast<std::ptrdiff_t>(p.next), size, source.recordBuffer.begin());
        p.next += size;
        return true;
    }
    // The first source's rows are read once; a link target's again for every outer row.
    // The progress count asks the first source's current record.
    const bool gathered = first && fromBuffers_ && !settings_.progress;
    bool read = false;
    if (!state.reduction)
        read = TDataFileCursor(*source.table).GetNextRecord(source.recordBuffer.data()) == status::Ok;
    else if (gathered)
        read = state.reduction->ReadGathered(*source.table, source.recordBuffer.data(), state.candidateChecks);
    else
        read = state.reduction->ReadNext(*source.table, source.recordBuffer.data(), first, state.candidateChecks);
    if (!read) return false;
    if (first && settings_.progress) ReportProgress(source);
    return true;
}

// The next row that passes the source's filters, its link's condition and
// its own checks. A cancel stops the search.
bool TQueryRows::ReadMatching(TSourceDataFile& source) {
    const ExpressionNode* condition = source.incoming == nullptr ? nullptr : run_.LinkCondition(*source.incoming);
    TSourceState& state = StateOf(source);
    const TProbeState& probe = state.probe;
    const bool first = &source == q_.sources.front().get();
    while (ReadNext(source, state, first)) {
        // Rows a probe takes from the narrowing's passed the source's own checks,
        // as did those the reduction checked where they lay.
        const bool adopted = probe.active && probe.plan->Adopted();
        const bool checked = adopted || (state.reduction && state.candidateChecks);
        const bool linked = condition == nullptr || (adopted && probe.plan->Settles(*condition)) || Holds(*condition);
        if (linked && (checked || PassesOwnChecks(state))) return true;
        if (cancelled_) return false;
    }
    return false;
}

// Called only with a progress callback: the count serves it alone.
void TQueryRows::ReportProgress(TSourceDataFile& first) {
    const std::uint32_t number = first.table->CurrentRecordNumber();
    if (ordinal_ == 0) {
        ordinal_ = 1;
        firstRecord_ = number;
        return;
    }
    if (number == firstRecord_) return;
    firstRecord_ = number;
    ++ordinal_;
    const std::uint32_t visible = VisibleRows(first);
    const auto percent = static_cast<std::uint32_t>(static_cast<std::uint64_t>(ordinal_) * 100 / visible);
    bool cancel = false;
    settings_.progress(ordinal_, percent, cancel);
    cancelled_ = cancelled_ || cancel;
}

// A reduced first source counts its candidates as its rows.
std::uint32_t TQueryRows::VisibleRows(TSourceDataFile& first) {
    const TSourceState& state = StateOf(first);
    if (state.reduction) return std::max<std::uint32_t>(1, state.reduction->Count());
    return static_cast<std::uint32_t>(std::max(1, TDataFileCursor(*first.table).GetRecordCount()));
}

TQueryRows::TSourceState& TQueryRows::SearchState(const TSourceDataFile& source) {
    if (states_.size() != q_.sources.size()) states_.resize(q_.sources.size());
    const std::size_t level = source.level;
    if (level >= 1 && level <= states_.size() && q_.sources[level - 1].get() == &source) return states_[level - 1];
    const auto at = std::find_if(q_.sources.begin(), q_.sources.end(),
                                 [&](const auto& s) { return s.get() == &source; });
    if (at == q_.sources.end()) throw std::logic_error("a source outside the statement");
    return states_[static_cast<std::size_t>(at - q_.sources.begin())];
}

TSourceDataFile& TQueryRows::SourceOf(const ExpressionNode& column) {
    const auto at = std::lower_bound(columnSources_.begin(), columnSources_.end(), &column,
                                     [](const auto& entry, const ExpressionNode* key) {
                                         return std::less<const ExpressionNode*>{}(entry.first, key);
                                     });
    if (at != columnSources_.end() && at->first == &column) return *at->second;
    std::uint16_t number = 0;
    TSourceDataFile* source = FindColumnSource(q_.sources, column.correlationName, column.columnName, number);
    if (source == nullptr) {
        RaiseSqlError("Table correlation name '" + column.correlationName + "'" +
                      " referenced in WHERE clause is not defined in the FROM clause");
    }
    columnSources_.emplace(at, &column, source);
    return *source;
}

void TQueryRows::ReadColumn(const ExpressionNode& column, ExpressionNode& result) {
    TSourceDataFile& source = SourceOf(column);
    bool isNull = true;
    result.ClearValue();
    source.table->Fields().GetField(TFieldList::Stored, column.fieldNumber, source.recordBuffer.data(),
                                    result.value.data(), isNull);
    result.isNull = isNull;
}

bool TQueryRows::Holds(const ExpressionNode& condition) {
    ExpressionNode result;
    EvaluateExpression(condition, this, result, settings_.sortId, settings_.languageId);
    return !result.isNull && result.AsBool();
}

}  // namespace orrisel::engine
