#include <gtest/gtest.h>

#include <deque>

#include "app/MainLogic.h"
#include "platform/FileFixture.h"
#include "platform/os/Calendar.h"
#include "platform/ui/Answering.h"

namespace orrisel::app {
namespace {

struct WeekCase {
    int year, month, day;
    const char* yearText;
    const char* monthText;
    const char* filter;
    int weekCount, weekIndex;
};

TEST(WeekPage, NamesTheSundaysYearMonthFilterAndWeek) {
    const WeekCase cases[] = {
        {2024, 3, 10, "2024", " 3", "(Date = 2024-03-10)", 5, 1},
        {2024, 3, 31, "2024", " 3", "(Date = 2024-03-31)", 5, 4},
        {2024, 12, 1, "2024", "12", "(Date = 2024-12-01)", 5, 0},
        {2023, 2, 26, "2023", " 2", "(Date = 2023-02-26)", 4, 3},
        {2004, 2, 29, "2004", " 2", "(Date = 2004-02-29)", 5, 4},
    };
    for (const WeekCase& c : cases) {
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
    const TWeekFigures figures{Currency::FromUnits(300), Currency::FromUnits(120), Currency::FromUnits(-50)};
    EXPECT_EQ(figures.AllIncome(), Currency::FromUnits(250));
    EXPECT_EQ(figures.Balance(), Currency::FromUnits(130));
}

const std::string AskCaption = "\xBE\xCF\xC8\xA3\xB4\xC2?";  // 암호는?
const std::string Notice = "\xBE\xCB\xB8\xB2";               // 알림
const std::string Wrong =  // 암호가 틀렸습니다. 다시 입력해 주시기 바랍니다.
    "\xBE\xCF\xC8\xA3\xB0\xA1 \xC6\xB2\xB7\xC8\xBD\xC0\xB4\xCF\xB4\xD9. "
    "\xB4\xD9\xBD\xC3 \xC0\xD4\xB7\xC2\xC7\xD8 \xC1\xD6\xBD\xC3\xB1\xE2 \xB9\xD9\xB6\xF8\xB4\xCF\xB4\xD9.";
const std::string Cancelled =  // 암호입력이 취소었습니다. 프로그램을 종료하겠습니다.
    "\xBE\xCF\xC8\xA3\xC0\xD4\xB7\xC2\xC0\xCC \xC3\xEB\xBC\xD2\xBE\xFA\xBD\xC0\xB4\xCF\xB4\xD9. "
    "\xC7\xC1\xB7\xCE\xB1\xD7\xB7\xA5\xC0\xBB \xC1\xBE\xB7\xE1\xC7\xCF\xB0\xDA\xBD\xC0\xB4\xCF\xB4\xD9.";

// The start-up password loop over typed answers (nothing = Cancel).
class PasswordLoop : public ::testing::Test {
protected:
    ui::testing::AnsweringServices services;
    TMainFormLogic logic{MakeStartDirectories("/nowhere/")};
    std::deque<std::optional<std::string>> typed;
    int asked = 0;

    bool Run() {
        return logic.CheckStartupPassword([this](const std::string& caption, const std::string& prompt) {
            EXPECT_EQ(caption, AskCaption);
            EXPECT_EQ(prompt, "\xC1\xA4\xC8\xAE\xC7\xCF\xB0\xD4 \xC0\xD4\xB7\xC2\xC7\xD8 \xC1\xD6\xBC\xBC\xBF\xE4");
            ++asked;
            if (typed.empty()) ADD_FAILURE() << "asked once too often";
            auto answer = typed.empty() ? std::nullopt : typed.front();
            if (!typed.empty()) typed.pop_front();
            return answer;
        });
    }
    std::vector<std::string> Told() {
        std::vector<std::string> texts;
        for (const auto& message : services.Messages().asked) {
            EXPECT_EQ(message.caption, Notice);
            EXPECT_EQ(message.flags, 64u);
            texts.push_back(message.text);
        }
        return texts;
    }
};

TEST_F(PasswordLoop, AsksUntilTheExactPasswordIsTyped) {
    logic.Settings().PasswordOn = true;
    logic.Settings().Password = "Secret";
    typed = {"secret", "", "Secret"};
    EXPECT_TRUE(Run());
    EXPECT_EQ(asked, 3);
    EXPECT_EQ(Told(), (std::vector<std::string>{Wrong, Wrong}));
}

TEST_F(PasswordLoop, CancelEndsTheProgramAfterTellingTheUser) {
    logic.Settings().PasswordOn = true;
    logic.Settings().Password = "Secret";
    typed = {"x", std::nullopt};
    EXPECT_FALSE(Run());
    EXPECT_EQ(Told(), (std::vector<std::string>{Wrong, Cancelled}));
}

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
    logic.LoadSettings({10, 20, 700, 500});
    EXPECT_EQ(logic.Settings().Bounds, (TWindowBounds{10, 20, 700, 500}));
    logic.Settings().ShowZero = true;
    logic.SaveSettings({11, 22, 733, 544});

    TMainFormLogic again{MakeStartDirectories(dir_)};
    again.LoadSettings({0, 0, 100, 100});
    EXPECT_EQ(again.Settings().Bounds, (TWindowBounds{11, 22, 733, 544}));
    EXPECT_TRUE(again.Settings().ShowZero);
    EXPECT_EQ(again.Settings().BackupFileName, dir_ + "/Backup.Zip");
}

}  // namespace
}  // namespace orrisel::app
