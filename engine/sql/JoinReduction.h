#pragma once
// The records of a source that can take part in a combination at all, found
// before the nested loops start (a semi-join reduction). An inner link (not
// left outer) whose condition holds `source.column = target.column`, with an
// index of the source on that column, lets a source row join only when its
// value occurs among the target's visible rows that pass its own checks;
// when the target's filters make those fewer than the source's rows, their
// values are read once and looked up in the source's index. The source then
// reads only the records found, in physical order as before, and every
// combination is still checked in full: a reduction leaves out rows that
// could not join, never adds one, so the rows and their order stay as
// without it.
//
// Built again for every execution (the filters carry that run's parameter
// values). Rows another process adds to the source while the statement runs
// without WITH LOCKS may be missed, as rows added behind a scan are.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "engine/expr/ExprNode.h"

namespace orrisel::engine {

class TDataFile;

// The target's rows that pass, as the reduction read them (one record after
// another, in physical order): a target probed for every outer row takes
// its rows from here instead of reading them again. Complete only when the
// reduction read every row of the target and they fit in kKeptRowBytes.
struct TKeptRows {
    static constexpr std::size_t kKeptRowBytes = 256 * 1024;
    bool complete = false;
    std::vector<std::uint8_t> bytes;
};

// An inner link of the source: its target's table and this run's condition,
// and the target's own checks on one of its records (none: every visible
// row counts); a row that fails them joins no combination. With `kept` the
// target's rows that pass are kept there for its probe, and a target that
// may read past its record cache does so: kept rows are not read again, and
// beyond the budget the probe reads only the few entries it meets.
struct TReducingLink {
    TDataFile* target = nullptr;
    const ExpressionNode* condition = nullptr;
    std::function<bool(const std::uint8_t* record)> targetPasses;
    TKeptRows* kept = nullptr;
};

class TJoinReduction {
public:
    // The table of the statement source a column node belongs to.
    using TTableOf = std::function<const TDataFile*(const ExpressionNode& column)>;

    // The reduction of `source` by every link that qualifies (the records
    // they have in common); none when no link does or the source is not
    // read in physical order.
    static std::optional<TJoinReduction> Build(TDataFile& source, const std::vector<TReducingLink>& links,
                                               const TTableOf& tableOf);

    // The candidate records; the progress of a reduced first source counts
    // against it.
    std::uint32_t Count() const { return static_cast<std::uint32_t>(records_.size()); }
    // Back before the first candidate.
    void Restart() {
        next_ = reach_ = handedOut_ = 0;
        gathered_.clear();
    }
    // A test of a candidate's own bytes (where it lies in the table's run
    // or cache): those it turns down are not copied.
    using TRecordTest = std::function<bool(const std::uint8_t* record)>;

    // The next candidate that is live, that the table's filters show and
    // that `passes` accepts (when given), made the table's current record
    // and copied into `buffer`; false after the last one. With `once` (no
    // later pass reads them again) a handle that reads past its cache takes
    // the candidates in runs of their own. A candidate `passes` turns down
    // is made current as well, as it would be to be read: what the table
    // holds after a pass is the same either way.
    bool ReadNext(TDataFile& table, std::uint8_t* buffer, bool once, const TRecordTest& passes = {});
    // ReadNext with `once`, for a caller that reads each row from `buffer`
    // alone, never from the table's current record (which is then the last
    // candidate read, not always the one handed out). Where the handle
    // reads past its cache, the runs of many candidates are read in one
    // read frame, not a frame a run (a lock, two change counters, an
    // unlock each), and the rows that pass are handed out from a copy: at
    // most kGatheredBytes of them a frame. Under strict change detection
    // (a look for changes at every read) it is ReadNext.
    static constexpr std::size_t kGatheredBytes = 128 * 1024;
    bool ReadGathered(TDataFile& table, std::uint8_t* buffer, const TRecordTest& passes = {});

private:
    explicit TJoinReduction(std::vector<std::uint32_t> records) : records_(std::move(records)) {}
    // The next candidates' rows that pass into `gathered_`, in one frame;
    // false when none is left.
    bool Gather(TDataFile& table, const TRecordTest& passes);

    std::vector<std::uint32_t> records_;  // ascending
    std::size_t next_ = 0;
    std::size_t reach_ = 0;  // past the last candidate a read has reached so far
    std::vector<std::uint8_t> gathered_;
    std::size_t handedOut_ = 0;  // bytes of `gathered_` handed out
};

}  // namespace orrisel::engine
