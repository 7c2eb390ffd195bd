// Seeded random walks over the buffer ring: every step is checked against a
// plain list of what the dataset holds and where it stands.
#include "DataSetFixture.h"

#include <algorithm>
#include <random>

using namespace orrisel;
using namespace orrisel::data;
using namespace orrisel::data::testing;

namespace {

// The test parameter is the random seed, so each seed replays the same walk.
class RingModelTest : public ::testing::TestWithParam<unsigned> {
protected:
    void SetUp() override {
        ds.AddColumn("V", ftInteger);
        ds.Open();
        // The recording link stays attached so that SetBufferCount can resize the ring while the
        // walk runs.
        source.SetDataSet(&ds);
        link.SetDataSource(&source);
    }
    // Detaches the link before the fixture's members are destroyed.
    void TearDown() override { link.SetDataSource(nullptr); }

    int Value() { return ds.FieldByName("V").AsInteger(); }
    // Sets V and posts; the caller must already have put the dataset in Edit, Insert or Append.
    void Store(int v) {
        ds.FieldByName("V").SetAsInteger(v);
        ds.Post();
    }
    void Check(const std::string& step) {
        SCOPED_TRACE(step);
        ASSERT_EQ(ds.RecordCount(), static_cast<int>(model.size()));
        if (model.empty()) {
            ASSERT_TRUE(ds.IsEmpty());
            return;
        }
        // The model's pos is the expected current record, and its value must match V.
        ASSERT_EQ(Value(), model[pos]);
        // The grid's rows are consecutive records around the current one.
        const int active = link.ActiveRecord();
        ASSERT_GE(active, 0);
        ASSERT_LT(active, link.RecordCount());
        for (int row = 0; row < link.RecordCount(); ++row) {
            link.SetActiveRecord(row);
            // Row r should show model[pos - active + r]: with pos 5, active row 2 and three rows,
            // the rows show model[3], model[4] and model[5].
            const int at = static_cast<int>(pos) - active + row;
            ASSERT_TRUE(at >= 0 && at < static_cast<int>(model.size()));
            ASSERT_EQ(Value(), model[static_cast<std::size_t>(at)]) << "row " << row;
        }
        // Restoring the active row puts the cursor back on model[pos] before the next step.
        link.SetActiveRecord(active);
    }

    std::vector<std::string> log;
    TMemoryDataSet ds;
    TDataSource source;
    TRecordingLink link{log};
    std::vector<int> model;
    std::size_t pos = 0;
};

TEST_P(RingModelTest, RandomOperationsKeepRingAndModelInStep) {
    std::mt19937 rng(GetParam());
    int next = 1;
    // pick(n) yields 0..n-1.
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    for (int step = 0; step < 1500; ++step) {
        const int op = pick(9);
        const int n = static_cast<int>(model.size());
        std::string name;
        switch (op) {
            case 0:
                name = "append";
                ds.Append();
                Store(next);
                model.push_back(next++);
                pos = model.size() - 1;
                break;
            case 1:
                name = "insert";
                ds.Insert();
                Store(next);
                // The new record goes in before the current one and becomes current, so pos now
                // indexes it; on an empty dataset it is index 0.
                model.insert(model.begin() + static_cast<std::ptrdiff_t>(n == 0 ? 0 : pos), next++);
                break;
            case 2:
                // continue also skips Check for that step.
                if (n == 0) continue;
                name = "delete";
                ds.Delete();
                model.erase(model.begin() + static_cast<std::ptrdiff_t>(pos));
                // After a delete the cursor goes to the next record, or to the new last one when
                // the last was deleted; an emptied model resets pos to 0.
                pos = model.empty() ? 0 : std::min(pos, model.size() - 1);
                break;
            case 3: {
                const int by = pick(11) - 5;
                name = "move " + std::to_string(by);
                ds.MoveBy(by);
                // MoveBy stops at either end, so pos is clamped to the model's range; on an empty
                // dataset pos stays 0.
                if (n > 0) pos = static_cast<std::size_t>(std::clamp(static_cast<int>(pos) + by, 0, n - 1));
                break;
            }
            case 4:
                name = pick(2) == 0 ? "first" : "last";
                if (name == "first") ds.First(); else ds.Last();
                pos = name == "first" || n == 0 ? 0 : static_cast<std::size_t>(n - 1);
                break;
            case 5:
                if (n == 0) continue;
                name = "edit";
                ds.Edit();
                Store(next);
                model[pos] = next++;
                break;
            case 6:
                // The cancelled value -1 must never appear; on an empty dataset Edit inserts and
                // Cancel leaves it empty, so the model is unchanged either way.
                name = "cancelled edit";
                ds.Edit();
                ds.FieldByName("V").SetAsInteger(-1);
                ds.Cancel();
                break;
            case 7: {
                if (n == 0) continue;
                name = "bookmark";
                const TBookmark mark = ds.GetBookmark();
                const std::size_t markPos = pos;
                ds.MoveBy(pick(7) - 3);
                // Returning to the bookmark restores the record that was current, whatever the
                // random move did.
                ds.GotoBookmark(mark);
                pos = markPos;
                break;
            }
            case 8:
                name = "buffers";
                // Changes only the window size (1..6 rows); contents and position must stay as
                // they were.
                link.SetBufferCount(1 + pick(6));
                break;
        }
        Check(std::to_string(step) + ": " + name);
        // Stops at the first fatal failure, so the trace names the first step that went wrong.
        if (HasFatalFailure()) return;
    }
}

INSTANTIATE_TEST_SUITE_P(Seeds, RingModelTest, ::testing::Values(1u, 7u, 2005u, 424242u));

}  // namespace
