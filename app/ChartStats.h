#pragma once
// The points of a chart window: one row per period (label, income, outcome)
// in a small in-memory table, each summed from the entry table by the
// object's own query. The table is made afresh (any table left under its
// name is deleted first) and is deleted when the object goes, whatever
// happened in between, so no chart ever sees another's points.
//
// Engine failures come out as the engine's exception.
#include <string>
#include <utility>
#include <vector>

#include "app/ViewsLogic.h"
#include "engine/dataset/DbQuery.h"
#include "engine/dataset/DbTable.h"

namespace orrisel::app {

// One point: its label and the query that sums its entries.
struct TChartPeriod {
    std::string Label;
    std::vector<std::string> Where;  // the lines after "From MainDB T"
    std::vector<std::pair<std::string, TDateTime>> Params;
};

// The Sundays 1 to `weeks` of the month, each summed on its day.
std::vector<TChartPeriod> SundayPeriods(int year, int month, int weeks);
// The months 1 to 12 of the year, each summed over its days.
std::vector<TChartPeriod> MonthPeriods(int year);

class TChartStats {
public:
    static constexpr const char* PointTableName = "1234$$$$.Dat";

    // `labelField` names the label column ("Week" or "Month"); the table
    // lives in memory under the program directory, the query reads the
    // entry table in the data directory.
    TChartStats(std::string programDir, std::string dataDir, std::string labelField);
    ~TChartStats();
    TChartStats(const TChartStats&) = delete;
    TChartStats& operator=(const TChartStats&) = delete;

    const std::string& LabelField() const { return labelField_; }

    // Makes the point table afresh and opens it.
    void Prepare();
    // Sums the period and appends its point, posted at once.
    void AddPoint(const TChartPeriod& period);

    engine::TDbTable MemTable;
    engine::TDbQuery Query1;

private:
    void DropTable() noexcept;

    std::string dataDir_;
    std::string labelField_;
};

}  // namespace orrisel::app
