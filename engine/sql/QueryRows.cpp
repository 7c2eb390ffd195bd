#include "engine/sql/QueryRows.h"

#include "engine/sql/DataQuery.h"
#include "engine/expr/ExprError.h"
#include "engine/expr/ExprEvaluator.h"
#include "engine/sql/SqlColumnLookup.h"

namespace orrisel::engine {

void TQueryRows::FirstRow() {
    started_ = false;
    cancelled_ = false;
    ordinal_ = 0;
    firstRecord_ = 0;
    columnSources_.clear();
    blank_.clear();
}

bool TQueryRows::NextRow() {
    if (cancelled_ || q_.sources.empty()) return false;
    if (!started_) {
        started_ = true;
        return Start(*q_.sources.front());
    }
    return Advance(*q_.sources.front());
}

bool TQueryRows::Start(TSourceDataFile& source) {
    blank_[&source] = false;
    source.table->Cursor().First();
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

bool TQueryRows::ReadNext(TSourceDataFile& source) {
    const TStatus status = source.table->Cursor().GetNextRecord(source.recordBuffer.data());
    if (status != status::Ok) return false;
    if (&source == q_.sources.front().get()) ReportProgress(source);
    return true;
}

// The next row that passes the source's filters and its link's condition.
bool TQueryRows::ReadMatching(TSourceDataFile& source) {
    while (ReadNext(source)) {
        const TSourceDataLink* link = source.incoming;
        if (link == nullptr || !link->runCondition || Holds(*link->runCondition)) return true;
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
    if (!q_.progress) return;
    const auto visible = static_cast<std::uint32_t>(std::max(1, first.table->Cursor().GetRecordCount()));
    const auto percent = static_cast<std::uint32_t>(static_cast<std::uint64_t>(ordinal_) * 100 / visible);
    bool cancel = false;
    q_.progress(ordinal_, percent, cancel);
    cancelled_ = cancelled_ || cancel;
}

TSourceDataFile& TQueryRows::SourceOf(const ExpressionNode& column) {
    auto found = columnSources_.find(&column);
    if (found != columnSources_.end()) return *found->second;
    std::uint16_t number = 0;
    TSourceDataFile* source = FindColumnSource(q_, column.correlationName, column.columnName, number);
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
    EvaluateExpression(condition, this, result, q_.sortId, q_.languageId);
    return !result.isNull && result.AsBool();
}

}  // namespace orrisel::engine
