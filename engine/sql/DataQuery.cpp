#include "engine/sql/DataQuery.h"

#include <cstring>
#include <utility>

#include "engine/base/BaseRoutines.h"
#include "engine/sql/DmlExecution.h"
#include "engine/expr/ExprError.h"
#include "engine/base/EngineFormatSettings.h"
#include "engine/sql/SelectExecution.h"
#include "engine/sql/SqlBinder.h"
#include "engine/sql/SqlStatementParser.h"
#include "engine/sql/TableConditions.h"

namespace orrisel::engine {
namespace {
// Preparing again a statement whose SELECT has run.
constexpr TStatus kAlreadyExecuted = 11047;
}  // namespace

void TDataQuery::SetDatabaseDirectory(std::string_view directory) {
    if (!run_.executed) databaseDirectory_ = StoredDirectory(directory);
}

std::string TDataQuery::StoredDirectory(std::string_view directory) {
    std::string stored = AddTrailingBackslash(directory);
    if (stored.size() > kExprTextMax) stored.resize(kExprTextMax);
    return stored;
}

void TDataQuery::SetStrictChangeDetection(bool on) {
    if (!run_.executed) settings_.strictChangeDetection = on;
}

TStatus TDataQuery::Prepare(std::string_view sqlText) {
    if (run_.executed) return kAlreadyExecuted;
    ResetForParse(sqlText);
    ParseStatement();
    BindQuery();
    return status::Ok;
}

TStatus TDataQuery::SetParams(std::size_t count, std::span<const EngineFieldDescriptor> descriptors,
                              std::span<const std::uint8_t> record) {
    for (std::size_t i = 0; i < count; ++i) {
        if (i >= descriptors.size()) RaiseSqlError("Internal parameter error");
        const EngineFieldDescriptor& field = descriptors[i];
        const std::size_t end = std::size_t{field.offset} + 1 + field.physicalSize;
        if (end > record.size()) RaiseSqlError("Internal parameter error");
        const TParamForm form{field.fieldType, field.subType, field.physicalSize, field.physicalDecimals};
        SetParam(i, form, record[field.offset] == 0, record.data() + field.offset + 1);
    }
    return status::Ok;
}

void TDataQuery::SetParam(std::size_t index, const TParamForm& form, bool isNull, const std::uint8_t* value) {
    const std::vector<ExpressionNode*>& parameters = parsed_.parameters;
    if (index >= parameters.size() || form.size > kExprValueSize) RaiseSqlError("Internal parameter error");
    ExpressionNode& marker = *parameters[index];
    marker.dataType = form.fieldType;
    marker.subType = form.subType;
    marker.size = form.size;
    marker.decimals = form.decimals;
    marker.isNull = isNull;
    marker.ClearValue();
    std::memcpy(marker.value.data(), value, form.size);
}

TStatus TDataQuery::Execute(TDataFile*& result) {
    result = nullptr;
    if (closed_) Reopen();
    switch (parsed_.kind) {
        case StatementKind::Select:
            ExecuteSelect();
            run_.executed = true;
            result = binding_.live ? parsed_.sources.front()->table.get() : binding_.resultTable.get();
            break;
        case StatementKind::Insert:
            StartRun();
            ExecuteInsert(parsed_, settings_, run_);
            break;
        case StatementKind::Update:
            StartRun();
            ExecuteUpdate(parsed_, binding_, settings_, run_);
            break;
        case StatementKind::Delete:
            StartRun();
            ExecuteDelete(parsed_, binding_, settings_, run_);
            break;
        default: RaiseSqlError("Statement not prepared");
    }
    return status::Ok;
}

// A fresh run but for whether a SELECT has run.
void TDataQuery::ResetRun() {
    TStatementRun fresh;
    fresh.executed = run_.executed;
    run_ = std::move(fresh);
}

// The previous run's filters leave their tables first.
void TDataQuery::StartRun() {
    DropSourceFilters(run_);
    ResetRun();
}

void TDataQuery::Close() {
    // The run's filters go with their tables; the rows it affected stay known.
    const std::uint32_t rowsAffected = run_.rowsAffected;
    ResetRun();
    run_.rowsAffected = rowsAffected;
    // The next statement with a result of the same definition empties and
    // takes this one rather than create its own.
    if (binding_.resultKeepable) KeepResult(binding_.resultTable, std::move(binding_.resultDefinition));
    binding_.resultTable.reset();
    // A SELECT's sources and a write's target are opened again by the
    // statement's next run (a kept statement's above all): the object, its
    // index file and caches are not built anew each run. Every setting and
    // every file is taken afresh by the open.
    const bool select = parsed_.kind == StatementKind::Select;
    const bool write = parsed_.kind == StatementKind::Insert || parsed_.kind == StatementKind::Update ||
                       parsed_.kind == StatementKind::Delete;
    for (auto& source : parsed_.sources)
        CloseSource(*source, select || (write && source == parsed_.sources.front()));
    closed_ = parsed_.kind != StatementKind::None;
}

bool TDataQuery::Resume(TOpenFrame frame) {
    if (!Resumable()) return false;
    bool unchanged = false;
    try {
        TSqlBinder binder(parsed_, binding_, settings_);
        unchanged = parsed_.kind == StatementKind::Select ? binder.ReopenQuery(frame) : binder.ReopenTarget();
    } catch (...) {
        Close();
        throw;
    }
    if (!unchanged) {
        Close();
        return false;
    }
    closed_ = false;
    return true;
}

void TDataQuery::EndSourceFrames() noexcept {
    try {
        engine::EndSourceFrames(parsed_);
    } catch (const std::exception&) {
        // A slot not given back goes with the index file's close.
    }
}

bool TDataQuery::Resumable() const {
    switch (parsed_.kind) {
        case StatementKind::Insert:
        case StatementKind::Update:
        case StatementKind::Delete: return closed_;
        case StatementKind::Select:
            // Only a SELECT that ran into a temporary result of its own, and
            // is asked for no live one now: a live request or a named result
            // is settled by the parse and the binding anew.
            return closed_ && run_.executed && binding_.resultKeepable && !binding_.live && !parsed_.openWritable &&
                   !requestLive_;
        default: return false;
    }
}

void TDataQuery::Reopen() {
    try {
        TSqlBinder(parsed_, binding_, settings_).Reopen();
    } catch (...) {
        // Half opened is closed: the next Execute tries again from the start.
        Close();
        throw;
    }
    closed_ = false;
}

void TDataQuery::ResetForParse(std::string_view sqlText) {
    parser_.SetText(sqlText);
    // The run refers to the tables and links, the binding to the sources:
    // they go first.
    ResetRun();
    binding_ = TStatementBinding{};
    parsed_ = TParsedStatement{};
    parsed_.openWritable = requestLive_;
    closed_ = false;
}

void TDataQuery::BindQuery() { TSqlBinder(parsed_, binding_, settings_).Bind(); }

void TDataQuery::ExecuteSelect() {
    StartRun();
    // Only the first run after the result's creation finds it empty.
    run_.resultEmpty = std::exchange(binding_.resultFresh, false);
    engine::ExecuteSelect(parsed_, binding_, settings_, run_);
}

void TDataQuery::ParseStatement() {
    TFormatSettingsScope settings(BuildFormatSettings(false, 0, 0));
    TSqlStatementParser(parsed_, parser_, databaseDirectory_).Parse();
}

}  // namespace orrisel::engine
