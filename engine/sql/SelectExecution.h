#pragma once
// Running a bound SELECT: the row combinations of its sources built into
// result rows, made distinct, grouped and accumulated in the result table,
// which is then positioned before its first row in ORDER BY order. A live
// statement instead filters and orders its source table.
namespace orrisel::engine {

class TDataQuery;

// Raises 11949, 11047 or the data-file errors of reading the sources and
// writing the result; the result then holds the rows stored so far.
void ExecuteSelect(TDataQuery& query);

}  // namespace orrisel::engine
