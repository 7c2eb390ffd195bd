#pragma once
// Temporary result tables kept by the current engine session between
// statements. Creating a result table (its files, header, descriptors and
// index definitions) and removing it at the close cost as much as a small
// statement's rows: a statement that ends hands its temporary result here,
// emptied, and the next statement whose result has the same definition
// (fields, indexes, locale, the hidden average count) in the same private
// directory takes it up instead of creating one, as the rerun of a
// prepared statement empties its own.
//
// Only a temporary result whose bytes never left memory is kept (nothing
// of it is on disk but the empty file reserving its name, which stays
// reserved while kept), so no other process can see a difference. A kept
// result is closed, its files removed, when the session drops it (too
// many kept, or the session freed or the engine stopped).
#include <memory>

#include "engine/table/DataFile.h"

namespace orrisel::engine {

// What a result table is made from, as CreateResultTable builds it.
struct TResultDefinition {
    TTableCreateArgs args;
    bool hasAvg = false;  // the reader's fields end with the hidden average count

    friend bool operator==(const TResultDefinition&, const TResultDefinition&) = default;
};

// A kept result of `definition` for a statement in the current session's
// private directory, no longer kept, empty and owned by `owner`; nullptr
// when there is none (or no current session).
std::unique_ptr<TDataFile> TakeKeptResult(const TResultDefinition& definition, void* owner);

// Keeps the temporary result `table` made from `definition`, emptied, for
// the next statement; `table` is then null. A table that cannot be kept
// (not a temporary one held in memory, one with BLOB fields, a failed write
// behind it, or no current session) is left to its owner, which closes it.
void KeepResult(std::unique_ptr<TDataFile>& table, TResultDefinition definition) noexcept;

}  // namespace orrisel::engine
