#pragma once
// The row combinations of a statement's sources: nested loops from the
// first source along the join links, each target limited to the rows its
// link's condition accepts for the current outer row, a left outer target
// with no such row giving one blank row. Also the column reader the
// evaluator uses for the current combination.
#include <cstdint>
#include <unordered_map>

#include "engine/expr/ExprRecord.h"

namespace orrisel::engine {

class TDataQuery;
struct TSourceDataFile;
struct TSourceDataLink;

class TQueryRows : public ExprRecordReader {
public:
    explicit TQueryRows(TDataQuery& query) : q_(query) {}

    // Positions before the first combination.
    void FirstRow();
    // Moves to the next combination (the first one after FirstRow); false
    // when there is none, or after a cancel from the progress callback.
    bool NextRow();

    // The column's value in the current record of the source it names.
    void ReadColumn(const ExpressionNode& column, ExpressionNode& result) override;
    // Whether the tree is true for the current combination.
    bool Holds(const ExpressionNode& condition);

    bool Cancelled() const { return cancelled_; }

private:
    bool Start(TSourceDataFile& source);
    bool Advance(TSourceDataFile& source);
    bool StartLinks(TSourceDataFile& source);
    bool StartLink(TSourceDataLink& link);
    bool ReadNext(TSourceDataFile& source);
    bool ReadMatching(TSourceDataFile& source);
    void Blank(TSourceDataFile& source);
    void ReportProgress(TSourceDataFile& first);
    TSourceDataFile& SourceOf(const ExpressionNode& column);

    TDataQuery& q_;
    bool started_ = false;
    bool cancelled_ = false;
    std::uint32_t ordinal_ = 0;
    std::uint32_t firstRecord_ = 0;
    std::unordered_map<const ExpressionNode*, TSourceDataFile*> columnSources_;
    std::unordered_map<const TSourceDataFile*, bool> blank_;
};

}  // namespace orrisel::engine
