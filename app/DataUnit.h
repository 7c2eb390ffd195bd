#pragma once
// The creation routines of the ledger's tables, one per layout. Each takes
// the full path of the table's data file ("/x/Data/MainDb.Dat"), creates the
// table when it does not exist and then restructures it into its final
// layout: defaults, minimums, Korean locale (1042) and description, leaving
// no backup files. Engine failures (a missing folder, a locked file) come
// out as EDbEngineError; nothing is checked beforehand.
#include <string>

namespace orrisel::app {

// "MainDb.Dat": one row per ledger entry.
void CreateMainDbTable(const std::string& path);
// "Detail.Dat": the named lines of an entry.
void CreateDetailTable(const std::string& path);
// "PrDetail.Dat": the last amount per item and name.
void CreatePrDetailTable(const std::string& path);
// "Yesan.Dat": one row per budget line.
void CreateYesanTable(const std::string& path);
// "WeekMemo.Dat", "MonMemo.Dat": one memo per week or month key.
void CreateWeekMemoTable(const std::string& path);
void CreateMonthMemoTable(const std::string& path);
// "YearMemo.Dat" and the budget memo "YesaMemo.Dat": one memo per year key.
void CreateYearMemoTable(const std::string& path);

}  // namespace orrisel::app
