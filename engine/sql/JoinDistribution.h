#pragma once
// The step binding leaves for a SELECT's sources: record buffers, links
// from each source to the next, the statement condition's column-to-column
// comparisons turned into join links, the sources ordered by nesting level.
namespace orrisel::engine {

class TDataQuery;

// Raises 11949 for a join the nesting cannot express.
void PrepareJoins(TDataQuery& query);

}  // namespace orrisel::engine
