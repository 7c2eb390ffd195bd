/*
 * Tests the pure parts of TMainFormLogic: the week page that a Sunday maps to, the running totals
 * of a week's figures, the start-up password loop, and settings that survive from one logic object
 * to the next. The PasswordLoop fixture swaps the password prompt for a queue of scripted answers
 * and counts every ask. Boxes the logic shows are captured by AnsweringServices and read back
 * through Told. MainSettings uses a temporary folder, so a second logic object can load what the
 * first one saved.
 */
#include <gtest/gtest.h>

#include <deque>

#include "app/MainLogic.h"
#include "app/PasswordTexts.h"
#include "platform/FileFixture.h"
#include "platform/os/Calendar.h"
#include "platform/ui/Answering.h"

namespace orrisel::app {
namespace {

// One Sunday with its expected page: the month text is padded to two characters (" 3"), and
// weekIndex counts from zero up to weekCount - 1.
struct WeekCase {
    int year, month, day;
    const char* yearText;
    const char* monthText;
    const char* filter;
    int weekCount, weekIndex;
};

TEST(WeekPage, NamesTheSundaysYearMonthFilterAndWeek) {
    // The expected counts match the Sundays of each month. March 2024 has Sundays on the 3rd,
    // 10th, 17th, 24th and 31st, so the 10th is index 1 of 5. February 2023 has the 5th, 12th,
    // 19th and 26th, so it has 4 weeks. The leap day 2004-02-29 is the fifth Sunday, index 4.
    const WeekCase cases[] = {
        {2024, 3, 10, "2024", " 3", "(Date = 2024-03-10)", 5, 1},
        {2024, 3, 31, "2024", " 3", "(Date = 2024-03-31)", 5, 4},
        {2024, 12, 1, "2024", "12", "(Date = 2024-12-01)", 5, 0},
        {2023, 2, 26, "2023", " 2", "(Date = 2023-02-26)", 4, 3},
        {2004, 2, 29, "2004", " 2", "(Date = 2004-02-29)", 5, 4},
    };
    for (const WeekCase& c : cases) {
        // The filter text names the failing case in the test output.
        SCOPED_TRACE(c.filter);
        const TWeekPage page = WeekPageOf(os::EncodeDate(c.year, c.month, c.day));
        EXPECT_EQ(page.YearText, c.yearText);
        EXPECT_EQ(page.MonthText, c.monthText);
        EXPECT_EQ(page.Filter, c.filter);
        EXPECT_EQ(page.WeekCount, c.weekCount);
        EXPECT_EQ(page.WeekIndex, c.weekIndex);
    }
}

TEST(WeekFigures, AllIncomeAndBalanceCarryTheEarlierWeeks) {
    // With these numbers, 300 + (-50) gives an AllIncome of 250, and 250 - 120 gives a Balance of
    // 130.
    const TWeekFigures figures{Currency::FromUnits(300), Currency::FromUnits(120), Currency::FromUnits(-50)};
    EXPECT_EQ(figures.AllIncome(), Currency::FromUnits(250));
    EXPECT_EQ(figures.Balance(), Currency::FromUnits(130));
}

using namespace testing;

// The start-up password loop over typed answers (nothing = Cancel).
class PasswordLoop : public ::testing::Test {
protected:
    ui::testing::AnsweringServices services;
    TMainFormLogic logic{MakeStartDirectories("/nowhere/")};
    // Each ask pops one answer from the front.
    std::deque<std::optional<std::string>> typed;
    int asked = 0;

    // Each ask checks the caption and prompt and counts itself. An ask on an empty queue fails the
    // test and returns nullopt, which ends the loop as a Cancel instead of hanging.
    bool Run() {
        return logic.CheckStartupPassword([this](const std::string& caption, const std::string& prompt) {
            EXPECT_EQ(caption, AskCaption);
            EXPECT_EQ(prompt, AskPrompt);
            ++asked;
            if (typed.empty()) ADD_FAILURE() << "asked once too often";
            auto answer = typed.empty() ? std::nullopt : typed.front();
            if (!typed.empty()) typed.pop_front();
            return answer;
        });
    }
    std::vector<std::string> Told() { return testing::Told(services.Messages()); }
};

TEST_F(PasswordLoop, AsksUntilTheExactPasswordIsTyped) {
    logic.Settings().PasswordOn = true;
    logic.Settings().Password = "Secret";
    // "secret" differs only in case and "" is empty, so both are refused with one message each
    // before the exact text is accepted on the third ask.
    typed = {"secret", "", "Secret"};
    EXPECT_TRUE(Run());
    EXPECT_EQ(asked, 3);
    EXPECT_EQ(Told(), (std::vector<std::string>{Wrong, Wrong}));
}

TEST_F(PasswordLoop, CancelEndsTheProgramAfterTellingTheUser) {
    logic.Settings().PasswordOn = true;
    logic.Settings().Password = "Secret";
    // One wrong answer, then Cancel: the user is told twice and Run reports that the program
    // should stop.
    typed = {"x", std::nullopt};
    EXPECT_FALSE(Run());
    EXPECT_EQ(Told(), (std::vector<std::string>{Wrong, Cancelled}));
}

// PasswordOn is left at its default here, so the first Run must pass without asking. The second
// Run shows that an empty password also skips the prompt even when it is switched on.
TEST_F(PasswordLoop, NotAskedWhenSwitchedOffOrEmpty) {
    logic.Settings().Password = "Secret";
    EXPECT_TRUE(Run());
    logic.Settings().PasswordOn = true;
    logic.Settings().Password.clear();
    EXPECT_TRUE(Run());
    EXPECT_EQ(asked, 0);
    EXPECT_TRUE(Told().empty());
}

class MainSettings : public os::testing::TempDirTest {};

TEST_F(MainSettings, TheWindowsBoundsGoIntoTheFileAndComeBack) {
    TMainFormLogic logic{MakeStartDirectories(dir_)};
    // The fresh folder has no settings file, so the bounds passed in become the settings' bounds.
    logic.LoadSettings({10, 20, 700, 500});
    EXPECT_EQ(logic.Settings().Bounds, (TWindowBounds{10, 20, 700, 500}));
    logic.Settings().ShowZero = true;
    logic.SaveSettings({11, 22, 733, 544});

    // A second object on the same folder reads back what the first one saved. The backup file name
    // is derived from the folder.
    TMainFormLogic again{MakeStartDirectories(dir_)};
    again.LoadSettings({0, 0, 100, 100});
    EXPECT_EQ(again.Settings().Bounds, (TWindowBounds{11, 22, 733, 544}));
    EXPECT_TRUE(again.Settings().ShowZero);
    EXPECT_EQ(again.Settings().BackupFileName, dir_ + "/Backup.Zip");
}

}  // namespace
}  // namespace orrisel::app
