#include "engine/sql/QueryRows.h"

#include "engine/expr/ExprError.h"
#include "engine/expr/ExprEvaluator.h"
#include "engine/sql/SqlColumnLookup.h"
#include "engine/sql/SqlCorrelation.h"

namespace orrisel::engine {

void TQueryRows::FirstRow() {
    started_ = false;
    cancelled_ = false;
    ordinal_ = 0;
    firstRecord_ = 0;
    columnSources_.clear();
    blank_.clear();
    probes_.clear();
    ownChecks_.clear();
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
    if (!c.several && c.source != nullptr && !CanBeBlank(*c.source)) ownChecks_[c.source].push_back(residual);
    else combinationChecks_.push_back(residual);
}

// A source under a left outer link may stand blank in a combination, where
// its own conditions must still be asked of the blank row.
bool TQueryRows::CanBeBlank(const TSourceDataFile& source) const {
    for (const TSourceDataFile* s = &source; s != nullptr && s->incoming != nullptr; s = s->incoming->owner) {
        if (s->incoming->kind == JoinKind::LeftOuter) return true;
    }
    return false;
}

bool TQueryRows::PassesOwnChecks(const TSourceDataFile& source) {
    const auto found = ownChecks_.find(&source);
    if (found == ownChecks_.end()) return true;
    for (const ExpressionNode* check : found->second) {
        if (!Holds(*check)) return false;
    }
    return true;
}

bool TQueryRows::NextRow() {
    if (cancelled_ || q_.sources.empty()) return false;
    for (;;) {
        const bool more = started_ ? Advance(*q_.sources.front()) : Start(*q_.sources.front());
        started_ = true;
        if (!more) return false;
        const bool passes = std::all_of(combinationChecks_.begin(), combinationChecks_.end(),
                                        [&](const ExpressionNode* check) { return Holds(*check); });
        if (passes) return true;
        if (cancelled_) return false;
    }
}

bool TQueryRows::Start(TSourceDataFile& source) {
    blank_[&source] = false;
    if (!StartProbe(source)) source.table->Cursor().First();
    while (ReadMatching(source)) {
        if (StartLinks(source)) return true;
    }
    return false;
}

// The last link varies fastest; an exhausted link restarts once an earlier
// one (or the source itself) has moved on.
bool TQueryRows::Advance(TSourceDataFile& source) {
    if (blank_[&source]) return false;
    auto& links = source.links;
    for (std::size_t i = links.size(); i-- > 0;) {
        if (!blank_[links[i]->target] && Advance(*links[i]->target)) {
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
    blank_[&source] = true;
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
    const TSourceDataLink* link = source.incoming;
    const ExpressionNode* condition = link == nullptr ? nullptr : run_.LinkCondition(*link);
    if (condition == nullptr) return false;
    TProbeState& probe = probes_[&source];
    if (!probe.planned) {
        probe.planned = true;
        probe.plan = TJoinProbe::Plan(*source.table, *condition,
                                      [&](const ExpressionNode& column) { return &SourceOf(column) == &source; });
    }
    probe.active = false;
    if (!probe.plan) return false;
    ExpressionNode value;
    EvaluateExpression(probe.plan->OuterOperand(), this, value, settings_.sortId, settings_.languageId);
    probe.active = probe.plan->Fetch(*source.table, value, probe.rows);
    probe.next = 0;
    return probe.active;
}

bool TQueryRows::ReadNext(TSourceDataFile& source) {
    const auto probe = probes_.find(&source);
    if (probe != probes_.end() && probe->second.active) {
        TProbeState& p = probe->second;
        const std::size_t size = source.recordBuffer.size();
        if (p.next + size > p.rows.size()) return false;
        std::copy_n(p.rows.begin() + static_cast<std::ptrdiff_t>(p.next), size, source.recordBuffer.begin());
        p.next += size;
        return true;
    }
    const TStatus status = source.table->Cursor().GetNextRecord(source.recordBuffer.data());
    if (status != status::Ok) return false;
    if (&source == q_.sources.front().get()) ReportProgress(source);
    return true;
}

// The next row that passes the source's filters, its link's condition and
// its own checks. A cancel stops the search.
bool TQueryRows::ReadMatching(TSourceDataFile& source) {
    while (ReadNext(source)) {
        const ExpressionNode* condition = source.incoming == nullptr ? nullptr : run_.LinkCondition(*source.incoming);
        const bool linked = condition == nullptr || Holds(*condition);
        if (linked && PassesOwnChecks(source)) return true;
        if (cancelled_) return false;
    }
    return false;
}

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
    if (!settings_.progress) return;
    const auto visible = static_cast<std::uint32_t>(std::max(1, first.table->Cursor().GetRecordCount()));
    const auto percent = static_cast<std::uint32_t>(static_cast<std::uint64_t>(ordinal_) * 100 / visible);
    bool cancel = false;
    settings_.progress(ordinal_, percent, cancel);
    cancelled_ = cancelled_ || cancel;
}

TSourceDataFile& TQueryRows::SourceOf(const ExpressionNode& column) {
    auto found = columnSources_.find(&column);
    if (found != columnSources_.end()) return *found->second;
    std::uint16_t number = 0;
    TSourceDataFile* source = FindColumnSource(q_.sources, column.correlationName, column.columnName, number);
    if (source == nullptr) {
        RaiseSqlError("Table correlation name '" + column.correlationName + "'" +
                      " referenced in WHERE clause is not defined in the FROM clause");
    }
    columnSources_.emplace(&column, source);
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
