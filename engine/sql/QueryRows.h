#pragma once
// The row combinations of a statement's sources: nested loops from the
// first source along the join links, each target limited to the rows its
// link's condition accepts for the current outer row, a left outer target
// with no such row giving one blank row. A scanned source is first reduced
// to the records its inner links can join (TJoinReduction). Also the column
// reader the evaluator uses for the current combination.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "engine/expr/ConstantComparison.h"
#include "engine/expr/ExprRecord.h"
#include "engine/sql/JoinProbe.h"
#include "engine/sql/JoinReduction.h"
#include "engine/sql/SqlParsedStatement.h"
#include "engine/sql/SqlStatementRun.h"
#include "engine/sql/SqlStatementSettings.h"
#include "engine/sql/StoredColumn.h"

namespace orrisel::engine {

// Reads the sources' rows into their record buffers with the link
// conditions of `run`.
class TQueryRows : public ExprRecordReader {
public:
    TQueryRows(const TParsedStatement& statement, const TStatementSettings& settings, const TStatementRun& run)
        : q_(statement), settings_(settings), run_(run) {}

    // Positions before the first combination.
    void FirstRow();
    // From now on combinations that fail the condition are not given: its
    // parts about one source that a left outer join cannot blank are
    // checked as soon as that source's row is read, before its links are
    // entered; the rest for each combination.
    void FilterBy(const ExpressionNode* residual);
    // Moves to the next combination (the first one after FirstRow); false
    // when there is none, or after a cancel from the progress callback.
    bool NextRow();
    // Whether NextRowInPlace may serve the statement: one source without
    // links, no condition left to ask of its rows and no progress count.
    // Known once FilterBy was given the residual condition.
    bool RowsInPlace() const;
    // NextRow for such a statement without the copy into the source's
    // record buffer, which it leaves as it stood: `row` is the record's
    // bytes as the table holds them, valid until the next move.
    bool NextRowInPlace(const std::uint8_t*& row);

    // The column's value in the current record of the source it names.
    void ReadColumn(const ExpressionNode& column, ExpressionNode& result) override;
    // Whether the tree is true for the current combination.
    bool Holds(const ExpressionNode& condition);

    bool Cancelled() const { return cancelled_; }
    // Whether scanned sources are reduced by their inner links (on unless
    // turned off before the first NextRow); the rows are the same either way.
    void SetReduction(bool on) { reduce_ = on; }
    // Whether the caller reads each combination from the sources' record
    // buffers alone, never from a source table's current record (off unless
    // turned on before the first NextRow): the first source's narrowed rows
    // may then come many runs to a read frame (TJoinReduction::ReadGathered).
    void SetRowsFromBuffers(bool on) { fromBuffers_ = on; }
    // Whether the caller reads nothing of a row but where the table holds it
    // (off unless turned on): a lone source's rows that no check of its own
    // nor a progress count reads are then not copied into its record buffer,
    // which is left as it stood.
    void SetRowsUnread(bool on) { rowsUnread_ = on; }

private:
    // NextRow for a statement of one source without links: its rows read
    // one after another, each asked the checks of both kinds.
    bool NextAlone();
    bool Start(TSourceDataFile& source);
    bool Advance(TSourceDataFile& source);
    bool StartLinks(TSourceDataFile& source);
    bool StartLink(TSourceDataLink& link);
    struct TSourceState;
    // `state` is the source's: both are asked for every row read.
    bool ReadNext(TSourceDataFile& source, TSourceState& state, bool first);
    bool ReadMatching(TSourceDataFile& source);
    void Blank(TSourceDataFile& source);
    void ReportProgress(TSourceDataFile& first);
    TSourceDataFile& SourceOf(const ExpressionNode& column);
    bool CanBeBlank(const TSourceDataFile& source) const;
    bool PassesOwnChecks(const TSourceDataFile& source) { return PassesOwnChecks(StateOf(source)); }
    bool PassesOwnChecks(const TSourceState& state);
    std::function<bool(const std::uint8_t*)> OwnChecksOn(TSourceDataFile& target);
    std::function<bool(const std::uint8_t*)> OwnChecksOnBytes(TSourceDataFile& source);
    bool StartProbe(TSourceDataFile& source);
    bool Probed(TSourceDataFile& source);
    void BuildReductions();
    std::uint32_t VisibleRows(TSourceDataFile& first);
    // Asked several times a row: the source's level is its position once
    // the sources are ordered, else a handful of sources are searched.
    TSourceState& StateOf(const TSourceDataFile& source) {
        const std::size_t level = source.level;
        if (level >= 1 && level <= states_.size() && states_.size() == q_.sources.size() &&
            q_.sources[level - 1].get() == &source)
            return states_[level - 1];
        return SearchState(source);
    }
    TSourceState& SearchState(const TSourceDataFile& source);

    // A part of the residual condition, with its compiled test when it
    // compares one column of `source` with constants.
    struct TCheck {
        const ExpressionNode* condition = nullptr;
        TSourceDataFile* source = nullptr;
        std::optional<TConstantComparison> test;
    };
    TCheck Compile(const ExpressionNode& condition);
    bool Passes(const TCheck& check);

    // A value as the evaluator gave it: type, null flag and bytes.
    struct TValueBytes {
        bool isNull = false;
        std::uint8_t dataType = 0, subType = 0, size = 0, decimals = 0;
        std::array<std::uint8_t, kExprValueSize> bytes{};
        explicit TValueBytes() = default;
        explicit TValueBytes(const ExpressionNode& v)
            : isNull(v.isNull), dataType(v.dataType), subType(v.subType), size(v.size), decimals(v.decimals),
              bytes(v.value) {}
        bool operator==(const TValueBytes&) const = default;
    };

    // A link target read through an index for the current outer row.
    struct TProbeState {
        bool planned = false;
        std::optional<TJoinProbe> plan;
        bool active = false;  // this outer row's rows come from `rows`
        std::vector<std::uint8_t> rows;
        std::size_t next = 0;
        // The value `rows` were fetched for: the next outer row with the
        // same value (the lines of one entry) takes them again.
        bool fetched = false;
        TValueBytes value;
        // The outer side read from its record's bytes when it is a plain
        // column of a stored field (TStoredColumn), into a value holder
        // typed once; each line of a master's run then tells its value
        // unchanged by the field's bytes, not by a copy of a whole value.
        struct TOuterColumn {
            TStoredColumn column;
            std::unique_ptr<ExpressionNode> held;
            bool lastNull = false;  // the value `rows` were fetched for
            std::vector<std::uint8_t> last;
        };
        std::optional<TOuterColumn> outer;
    };
    // StartProbe for an outer side read from its bytes; `again`: rows
    // fetched before may serve an unchanged value.
    bool StartProbeOnBytes(TSourceDataFile& source, TProbeState& probe, bool again);
    std::optional<TProbeState::TOuterColumn> OuterColumnOf(const ExpressionNode& operand);

    // What a row of one source needs, kept by the source's position.
    struct TSourceState {
        bool blank = false;
        TProbeState probe;
        std::optional<TJoinReduction> reduction;
        std::vector<TCheck> ownChecks;
        // The own checks the reduction asks of each candidate where it lies,
        // before copying it (none: the rows it gives are checked after); the
        // rows it gives have passed them.
        std::function<bool(const std::uint8_t*)> candidateChecks;
    };

    const TParsedStatement& q_;
    const TStatementSettings& settings_;
    const TStatementRun& run_;
    bool started_ = false;
    bool cancelled_ = false;
    bool reduce_ = true;
    bool fromBuffers_ = false;
    bool rowsUnread_ = false;
    // The source NextAlone reads and its state, once the first NextRow
    // found it the statement's only one without links (else nullptr).
    TSourceDataFile* alone_ = nullptr;
    TSourceState* aloneState_ = nullptr;
    std::uint32_t ordinal_ = 0;
    std::uint32_t firstRecord_ = 0;
    // By column node, sorted: asked for every column of every row, where a
    // few comparisons beat hashing.
    std::vector<std::pair<const ExpressionNode*, TSourceDataFile*>> columnSources_;
    std::vector<TSourceState> states_;
    std::vector<TCheck> combinationChecks_;
};

}  // namespace orrisel::engine
