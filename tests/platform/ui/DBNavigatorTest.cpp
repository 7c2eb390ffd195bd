/*
 * Tests the data navigator. TNavigatorLogic decides which of the ten buttons are enabled from the
 * dataset's state and runs the dataset operation for each click; TDBNavigator shows that logic as
 * Qt buttons. NavigatorBed connects an in-memory dataset through a TDataSource to a navigator.
 * Enabled renders the button states as a string of letters, so each expectation reads at a glance,
 * and recording message services answer the delete confirmation.
 */
#include <gtest/gtest.h>

#include <QToolButton>
#include <functional>
#include <string>
#include <vector>

#include "platform/data/DataSource.h"
#include "platform/data/Field.h"
#include "platform/ui/Answering.h"
#include "platform/ui/DBNavigator.h"
#include "support/MemoryDataSet.h"

namespace orrisel::ui {
namespace {

using data::testing::TMemoryDataSet;

class TFixedDataSet : public TMemoryDataSet {
public:
    // Lets a test make the dataset refuse changes; the navigator reads this through GetCanModify.
    bool canModify = true;

protected:
    bool GetCanModify() override { return canModify; }
};

// Three records "a", "b", "c" on the first, a source and a navigator on it.
struct NavigatorBed {
    NavigatorBed() {
        dataSet.AddColumn("Name", data::ftString, 10);
        dataSet.Open();
        for (const char* name : {"a", "b", "c"}) {
            dataSet.Append();
            dataSet.FieldByName("Name").SetAsString(name);
            dataSet.Post();
        }
        dataSet.First();
        // The source is given its dataset before the navigator is attached to the source.
        source.SetDataSet(&dataSet);
        navigator.SetDataSource(&source);
    }

    // The enabled buttons as letters in button order: "FPNLIDEpCR".
    std::string Enabled() const {
        // Each letter sits at its button's index in TNavigateBtn, so the strings depend on the
        // enum's order; the lower-case p keeps Post apart from Prior.
        static const char letters[] = "FPNLIDEpCR";
        std::string shown;
        for (int i = 0; i < kNavigateButtons; ++i)
            shown += navigator.ButtonEnabled(static_cast<TNavigateBtn>(i)) ? letters[i] : '.';
        return shown;
    }
    std::string Current() { return dataSet.FieldByName("Name").AsString(); }

    TFixedDataSet dataSet;
    data::TDataSource source;
    TNavigatorLogic navigator;
};

class NavigatorTest : public ::testing::Test, public NavigatorBed {
protected:
    testing::AnsweringServices services;
};

TEST(Navigator, ButtonsFollowTheDataSetsState) {
    struct Case {
        const char* what;
        std::function<void(NavigatorBed&)> step;
        std::string enabled;
    } cases[] = {
        {"at the first record", [](NavigatorBed&) {}, "..NLIDE..R"},
        {"in the middle", [](NavigatorBed& t) { t.dataSet.Next(); }, "FPNLIDE..R"},
        {"at the end", [](NavigatorBed& t) { t.dataSet.Last(); }, "FP..IDE..R"},
        {"editing", [](NavigatorBed& t) { t.dataSet.Edit(); }, "..NLID.pCR"},
        {"inserting", [](NavigatorBed& t) { t.dataSet.Next(); t.dataSet.Insert(); }, "FPNLID.pCR"},
        {"read-only", [](NavigatorBed& t) { t.dataSet.canModify = false; t.dataSet.Next(); }, "FPNL......"},
        {"navigator disabled", [](NavigatorBed& t) { t.navigator.SetNavigatorEnabled(false); }, ".........."},
        {"dataset closed", [](NavigatorBed& t) { t.dataSet.Close(); }, ".........."},
        {"no source", [](NavigatorBed& t) { t.navigator.SetDataSource(nullptr); }, ".........."},
    };
    // At the first record, First and Prior are off; at the end, Next and Last are off. While
    // editing or inserting, Edit is off and Post and Cancel are on. A read-only dataset leaves
    // only the four moving buttons. With the navigator disabled, the dataset closed or no source,
    // every button is off.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets a fresh bed, because every step changes the dataset or the navigator.
        NavigatorBed fresh;
        c.step(fresh);
        EXPECT_EQ(fresh.Enabled(), c.enabled);
    }
}

TEST_F(NavigatorTest, EmptyDataSetOffersNoMovingNorDeleting) {
    while (!dataSet.IsEmpty()) dataSet.Delete();
    EXPECT_EQ(Enabled(), "....I.E..R");
}

TEST_F(NavigatorTest, ClicksRunTheOperationBetweenTheEvents) {
    std::vector<std::string> log;
    // BeforeAction runs before the operation and OnClick after it, so the logged names show the
    // record before and after the move; the numbers in the log are button indices.
    navigator.BeforeAction = [&](QObject*, TNavigateBtn b) { log.push_back("before " + std::to_string(b) + " " + Current()); };
    navigator.OnClick = [&](QObject*, TNavigateBtn b) { log.push_back("click " + std::to_string(b) + " " + Current()); };
    navigator.BtnClick(nbLast);
    // As the log shows, a click on a disabled button runs neither event nor operation.
    navigator.BtnClick(nbNext);  // disabled at the end: nothing
    navigator.BtnClick(nbPrior);
    EXPECT_EQ(log, (std::vector<std::string>{"before 3 a", "click 3 c", "before 1 c", "click 1 b"}));

    navigator.BtnClick(nbEdit);
    dataSet.FieldByName("Name").SetAsString("x");
    // Cancel throws away the edited value, and the record reads "b" again.
    navigator.BtnClick(nbCancel);
    EXPECT_EQ(Current(), "b");
    navigator.BtnClick(nbEdit);
    dataSet.FieldByName("Name").SetAsString("y");
    navigator.BtnClick(nbPost);
    EXPECT_EQ(dataSet.State(), data::dsBrowse);
    EXPECT_EQ(Current(), "y");
}

TEST_F(NavigatorTest, DeleteAsksFirstAndKeepsTheRecordUnlessOk) {
    // Answers are used in order: the first delete is cancelled and the second is confirmed.
    services.Messages().answers = {IDCANCEL, IDOK};
    navigator.BtnClick(nbDelete);
    EXPECT_EQ(dataSet.RecordCount(), 3);
    navigator.BtnClick(nbDelete);
    EXPECT_EQ(dataSet.RecordCount(), 2);
    ASSERT_EQ(services.Messages().asked.size(), 2u);
    EXPECT_EQ(services.Messages().asked[0].text, DeleteRecordQuestion);

    // With confirmation off, Delete asks nothing, so the count of boxes asked stays at 2.
    navigator.ConfirmDelete = false;
    navigator.BtnClick(nbDelete);
    EXPECT_EQ(dataSet.RecordCount(), 1);
    EXPECT_EQ(services.Messages().asked.size(), 2u);
}

TEST_F(NavigatorTest, WidgetButtonsShowTheStateAndHints) {
    TDBNavigator widget;
    // One hint per button, in button order; the last one, "10", belongs to Refresh.
    std::array<std::string, kNavigateButtons> hints{"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"};
    widget.SetHints(hints);
    widget.SetDataSource(&source);
    // Moving the dataset directly must also update the widget's buttons.
    dataSet.Last();
    EXPECT_FALSE(widget.Button(nbLast)->isEnabled());
    EXPECT_TRUE(widget.Button(nbFirst)->isEnabled());
    EXPECT_EQ(widget.Button(nbRefresh)->toolTip(), QStringLiteral("10"));
    widget.Button(nbFirst)->click();
    EXPECT_EQ(Current(), "a");
    // Disabling the widget disables its buttons too.
    widget.setEnabled(false);
    EXPECT_FALSE(widget.Button(nbNext)->isEnabled());
}

}  // namespace
}  // namespace orrisel::ui
