// The chart points summed from a small ledger against sums the test makes
// itself, and the point table's life: empty at every start, gone after.
#include <gtest/gtest.h>

#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/AddFunc.h"
#include "app/ChartStats.h"
#include "app/DataUnit.h"
#include "platform/FileFixture.h"
#include "platform/os/Calendar.h"

namespace orrisel::app {
namespace {

// Amounts in whole units, converted with Currency::FromUnits when a seed is posted.
struct Seed {
    TDateTime date;
    std::int64_t income, outcome;
};

struct Point {
    std::string label;
    Currency income, outcome;
    // Defaulted equality compares the label and both sums, so EXPECT_EQ checks whole point lists.
    friend bool operator==(const Point&, const Point&) = default;
};

class ChartStatsTest : public os::testing::TempDirTest {
protected:
    // Each test starts from a fresh entry table in its own temporary directory, holding every
    // seed.
    void SetUp() override {
        TempDirTest::SetUp();
        CreateMainDbTable(DataDir() + "MainDb.Dat");
        engine::TDbTable table;
        table.SetDatabaseName(DataDir());
        table.SetTableName("MainDb.Dat");
        table.Open();
        for (const Seed& seed : seeds) {
            table.Append();
            table.FieldByName("Date").SetAsDateTime(seed.date);
            table.FieldByName("Kind").SetAsString("\xBC\xF6\xC0\xD4");  // 수입
            table.FieldByName("Item").SetAsString("x");
            table.FieldByName("Income").SetAsCurrency(Currency::FromUnits(seed.income));
            table.FieldByName("Outcome").SetAsCurrency(Currency::FromUnits(seed.outcome));
            table.Post();
        }
    }

    // The trailing slash is needed because file names are appended directly.
    std::string DataDir() const { return dir_ + "/"; }

    // Prepare must come before AddPoint; the points are read back from MemTable afterwards.
    std::vector<Point> Run(TChartStats& stats, const std::vector<TChartPeriod>& periods) const {
        stats.Prepare();
        for (const TChartPeriod& period : periods) stats.AddPoint(period);
        return Points(stats);
    }
    static std::vector<Point> Points(TChartStats& stats) {
        std::vector<Point> points;
        engine::TDbTable& table = stats.MemTable;
        // Reads the rows in table order, with the label taken from the field LabelField names.
        for (table.First(); !table.Eof(); table.Next())
            points.push_back({table.FieldByName(stats.LabelField()).AsString(),
                              table.FieldByName("InSummary").AsCurrency(), table.FieldByName("OutSummary").AsCurrency()});
        return points;
    }
    // What each period should hold, summed here from the seeds.
    std::vector<Point> Expected(const std::vector<std::pair<std::string, TDateRange>>& periods) const {
        std::vector<Point> points;
        for (const auto& [label, range] : periods) {
            Point point{label, {}, {}};
            for (const Seed& seed : seeds)
                if (seed.date >= range.First && seed.date <= range.Last) {
                    point.income += Currency::FromUnits(seed.income);
                    point.outcome += Currency::FromUnits(seed.outcome);
                }
            points.push_back(point);
        }
        return points;
    }

    static TDateTime Day(int y, int m, int d) { return os::EncodeDate(y, m, d); }

    // Two seeds share 3 March. The Wednesday counts toward March's month sum but no Sunday's. 2
    // June 2024 is a Sunday, and the 2023 seed falls outside every 2024 period.
    std::vector<Seed> seeds{
        {Day(2024, 3, 3), 150000, 0},      {Day(2024, 3, 3), 50000, 20000}, {Day(2024, 3, 17), 0, 45000},
        {Day(2024, 3, 31), 70000, 99999},  {Day(2024, 3, 6), 1000, 0},     // a Wednesday: on no Sunday
        {Day(2024, 6, 2), 300000, 12345},  {Day(2024, 12, 31), 5, 7},      {Day(2023, 12, 31), 999, 999},
    };
};

TEST_F(ChartStatsTest, SundaysOfTheMonthEachGetTheirDaysSums) {
    struct Case {
        int year, month;
    };
    // February 2024 has no seeds, so its Sundays must all sum to zero.
    for (const Case c : {Case{2024, 3}, Case{2024, 2}, Case{2024, 6}}) {
        SCOPED_TRACE(c.month);
        TChartStats stats(DataDir(), DataDir(), "Week");
        const int weeks = CountDayOfWeekInMonth(c.year, c.month, Sunday);
        std::vector<std::pair<std::string, TDateRange>> days;
        for (int n = 1; n <= weeks; ++n) {
            const TDateTime sunday = NthDayOfWeekInMonth(c.year, c.month, Sunday, n);
            days.push_back({std::to_string(n), {sunday, sunday}});
        }
        // Each Sunday is its own single-day period, labelled by its number within the month.
        EXPECT_EQ(Run(stats, SundayPeriods(c.year, c.month, weeks)), Expected(days));
    }
    // March 2024 has five Sundays, February four.
    EXPECT_EQ(SundayPeriods(2024, 3, CountDayOfWeekInMonth(2024, 3, Sunday)).size(), 5u);
    EXPECT_EQ(SundayPeriods(2024, 2, CountDayOfWeekInMonth(2024, 2, Sunday)).size(), 4u);
}

TEST_F(ChartStatsTest, MonthsOfTheYearEachGetTheirSums) {
    TChartStats stats(DataDir(), DataDir(), "Month");
    std::vector<std::pair<std::string, TDateRange>> months;
    for (int m = 1; m <= 12; ++m) months.push_back({std::to_string(m), MonthRange(2024, m)});
    const std::vector<Point> points = Run(stats, MonthPeriods(2024));
    EXPECT_EQ(points, Expected(months));
    ASSERT_EQ(points.size(), 12u);
    EXPECT_EQ(points[0], (Point{"1", {}, {}}));  // January had nothing
    // March's income is 150000 + 50000 + 70000 + 1000 = 271000; the Wednesday seed is included.
    EXPECT_EQ(points[2].income, Currency::FromUnits(271000));
}

TEST_F(ChartStatsTest, EveryChartStartsEmptyAndLeavesNoTable) {
    {
        // A chart that fails midway leaves its points in memory...
        TChartStats first(DataDir(), DataDir(), "Week");
        first.Prepare();
        first.AddPoint(SundayPeriods(2024, 3, 1)[0]);
        ASSERT_EQ(Points(first).size(), 1u);
    }
    // ...and none of them outlives it.
    engine::TDbTable probe;
    // The probe names the in-memory point table only to ask whether it still exists.
    probe.SetInMemory(true);
    probe.SetDatabaseName(DataDir());
    probe.SetTableName(TChartStats::PointTableName);
    EXPECT_FALSE(probe.Exists());

    // A table somebody left under the name is not added to.
    {
        TChartStats left(DataDir(), DataDir(), "Week");
        left.Prepare();
        left.AddPoint(SundayPeriods(2024, 3, 1)[0]);
        // Closed but not dropped, the table is left under the name while the next chart prepares.
        left.MemTable.Close();
        TChartStats next(DataDir(), DataDir(), "Month");
        // Twelve points, not thirteen: the left-over point is not carried into the new chart.
        EXPECT_EQ(Run(next, MonthPeriods(2024)).size(), 12u);
    }
    EXPECT_FALSE(probe.Exists());
}

TEST_F(ChartStatsTest, AFailedSumRaisesAndTheTableStillGoes) {
    engine::TDbTable probe;
    probe.SetInMemory(true);
    probe.SetDatabaseName(DataDir());
    probe.SetTableName(TChartStats::PointTableName);
    {
        // No entry table there: the query fails.
        TChartStats stats(DataDir(), DataDir() + "missing/", "Week");
        stats.Prepare();
        EXPECT_ANY_THROW(stats.AddPoint(SundayPeriods(2024, 3, 1)[0]));
        // While the failed chart is alive, its table remains; destroying the chart removes it.
        EXPECT_TRUE(probe.Exists());
    }
    EXPECT_FALSE(probe.Exists());
}

}  // namespace
}  // namespace orrisel::app
