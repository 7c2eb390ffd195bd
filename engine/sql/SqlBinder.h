#pragma once
// Binding of a parsed statement: its tables opened, every select-list and
// target column resolved and typed, the result columns named and, for a
// SELECT that is not live, the result table created.
#include <cstdint>
#include <string>

#include "engine/sql/SqlParsedStatement.h"
#include "engine/sql/SqlStatementBinding.h"
#include "engine/sql/SqlStatementSettings.h"

namespace orrisel::engine {

// How a source's rows are read: not at all (an INSERT's target), with
// their counts and positions (a SELECT's sources), or only walked once for
// the rows themselves (an UPDATE's or DELETE's target).
enum class TSourceWalk : std::uint8_t { None, Counted, RowsOnly };

// Opens one source's table with the statement's settings, read in physical
// record order. A table no row is read from is left without the physical
// order's record bitmap; one walked for its rows alone (and no progress
// callback, which counts them) takes its records from the slots, leaving the
// deleted ones to the walk instead of reading the deleted keys.
// The table joins `standing`, the frame its statement's tables share, and
// a frame its open leaves standing is that one.
void OpenSource(const TStatementSettings& settings, TSourceDataFile& source, bool writable,
                TSourceWalk walk = TSourceWalk::Counted, TOpenFrame frame = TOpenFrame::EndedAtOpen,
                TStandingFrame* standing = nullptr);
// Ends the read frame each source's open left standing, if it still stands,
// but `kept`'s.
void EndSourceFrames(const TParsedStatement& statement, const TDataFile* kept = nullptr);
// Closes one source's table. With `reopenable` (a SELECT's source, a
// write's target) the closed object stays with the source for OpenSource to
// open again; a close that fails leaves none. Raises nothing:
// a statement's close cannot report, as a table's destructor cannot.
void CloseSource(TSourceDataFile& source, bool reopenable);

// Completes the items of `statement` in place and fills `binding`, which
// starts fresh.
class TSqlBinder {
public:
    TSqlBinder(TParsedStatement& statement, TStatementBinding& binding, const TStatementSettings& settings)
        : q_(statement), b_(binding), settings_(settings) {}
    void Bind();
    // Opens again what closing the statement released: the sources, which must
    // still have the fields they were bound with (and a live result's
    // ordering index), then the live projection or a new result table.
    // Raises 11949 for a changed source, or the errors of opening and creating.
    void Reopen();
    // Reopen for an INSERT, UPDATE or DELETE: false, the target left open,
    // when its fields are no longer those it was bound with.
    bool ReopenTarget();
    // Reopen for a SELECT whose result is not live: false, the sources
    // opened so far left open and no result created, when a source's fields
    // are no longer those it was bound with. A statement of one source may
    // leave its open's read frame standing (`frame`) for its first read.
    bool ReopenQuery(TOpenFrame frame = TOpenFrame::EndedAtOpen);

private:
    void BindSelect();
    // Opens every source; opening `again`, stops at the first whose fields
    // changed and answers it (else nullptr).
    TSourceDataFile* OpenSources(bool writable, bool again, TOpenFrame frame = TOpenFrame::EndedAtOpen);
    // Opens the source; opening `again`, answers whether its fields are
    // still those it was bound with.
    bool OpenBoundSource(TSourceDataFile& source, bool writable, bool again,
                         TOpenFrame frame = TOpenFrame::EndedAtOpen);
    void CheckSelectItems();
    void ResolveSelectItems();
    // Answers how many result columns took the item's place.
    std::size_t ResolveStar(std::size_t at);
    void ResolveItem(TResultDataField& item);
    void BindOrderAndGroup();
    void CreateResultTable();
    std::string ResultTableName() const;

    void BindTarget();
    void BindTargetColumns();
    void ResolveTargetColumn(TUpdateDataField& column);
    void CheckValues();

    TParsedStatement& q_;
    TStatementBinding& b_;
    const TStatementSettings& settings_;
    std::uint16_t nextColumn_ = 0;
};

}  // namespace orrisel::engine
