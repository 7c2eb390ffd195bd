#pragma once
// Running a bound INSERT, UPDATE or DELETE on the statement's target table
// under its table lock. Rows changed before a failure stay changed.
namespace orrisel::engine {

class TDataQuery;

// Adds the one row of the values; raises 11949 when a value does not
// convert to its column, the table-lock status, or the record's rule,
// key and lock statuses.
void ExecuteInsert(TDataQuery& query);
// Rewrites (UPDATE) or removes (DELETE) the rows the condition selects;
// raises as ExecuteInsert.
void ExecuteUpdate(TDataQuery& query);
void ExecuteDelete(TDataQuery& query);

}  // namespace orrisel::engine
