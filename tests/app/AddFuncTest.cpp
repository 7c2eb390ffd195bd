/*
 * Tests AddFunc's date, money, message-box, form-centring and event-pump helpers, mostly as tables
 * of cases, each checked under a SCOPED_TRACE that names its inputs. The message tests run against
 * AnsweringServices, which records every box and replies from a queued list of answers. The
 * centring tests install a main form in SetUp and put the previous one back in TearDown. The pump
 * tests drive QCoreApplication's own event loop.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>
#include <climits>
#include <functional>
#include <optional>

#include "app/AddFunc.h"
#include "platform/os/Calendar.h"
#include "platform/os/ConvertError.h"
#include "platform/ui/Answering.h"

namespace orrisel::app {
namespace {

using os::EncodeDate;

// February 2004 starts on a Sunday; January 2004 on a Thursday.
struct WeekdayCase {
    // Weekday numbers as the rows use them: 7 stands for Saturday and 4 for Wednesday.
    int dayOfWeek;
    TDateTime date;
    TDateTime next;
    // The week of the month in which the coming weekday falls: Saturday 31 January 2004 is
    // followed by Sunday 1 February, which is week 1.
    int week;
};

TEST(AddFuncWeek, ComingWeekdayAndWeekOfMonth) {
    const WeekdayCase cases[] = {
        {Sunday, EncodeDate(2004, 2, 1), EncodeDate(2004, 2, 1), 1},         // a Sunday is its own week
        {Sunday, EncodeDate(2004, 1, 31), EncodeDate(2004, 2, 1), 1},        // Saturday the 31st: next month's week 1
        {Sunday, EncodeDate(2004, 2, 2), EncodeDate(2004, 2, 8), 2},         // Monday: six days later
        {Sunday, EncodeDate(2004, 1, 3), EncodeDate(2004, 1, 4), 1},         // month starting on a Thursday
        {Sunday, EncodeDate(2004, 2, 29), EncodeDate(2004, 2, 29), 5},       // Sunday the 29th
        {Sunday, EncodeDate(2004, 3, 7), EncodeDate(2004, 3, 7), 1},         // Sunday the 7th
        {Sunday, EncodeDate(2026, 12, 31), EncodeDate(2027, 1, 3), 1},       // across the year
        {Sunday, EncodeDate(2004, 2, 2) + 0.75, EncodeDate(2004, 2, 8) + 0.75, 2},  // time kept
        {7, EncodeDate(2004, 2, 1), EncodeDate(2004, 2, 7), 1},              // the coming Saturday, not the one after
        {4, EncodeDate(2004, 2, 6), EncodeDate(2004, 2, 11), 2},             // Friday to Wednesday
    };
    for (const WeekdayCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "day " << c.dayOfWeek << " date " << c.date);
        // Compared as doubles, so a fraction of a day carried through the call is checked as well.
        EXPECT_DOUBLE_EQ(NextDayOfWeek(c.dayOfWeek, c.date), c.next);
        // Whatever the input, the result must land on the weekday asked for.
        EXPECT_EQ(os::DayOfWeek(NextDayOfWeek(c.dayOfWeek, c.date)), c.dayOfWeek);
        EXPECT_EQ(WeekOfMonth(c.dayOfWeek, c.date), c.week);
    }
}

TEST(AddFuncWeek, WeekdaysOfAMonth) {
    EXPECT_EQ(CountDayOfWeekInMonth(2004, 2, Sunday), 5);  // leap February starting on a Sunday
    EXPECT_EQ(CountDayOfWeekInMonth(2004, 2, 2), 4);
    EXPECT_EQ(CountDayOfWeekInMonth(2003, 2, Sunday), 4);
    EXPECT_EQ(NthDayOfWeekInMonth(2004, 2, Sunday, 5), EncodeDate(2004, 2, 29));
    EXPECT_EQ(NthDayOfWeekInMonth(2004, 1, Sunday, 1), EncodeDate(2004, 1, 4));
    // A fifth Monday that February 2004 lacks, or a month numbered 13, gives -1.0 rather than a
    // date.
    EXPECT_EQ(NthDayOfWeekInMonth(2004, 2, 2, 5), -1.0);
    EXPECT_EQ(NthDayOfWeekInMonth(2004, 13, Sunday, 1), -1.0);
    // An invalid month counts no weekdays instead of throwing.
    EXPECT_EQ(CountDayOfWeekInMonth(2004, 0, Sunday), 0);
}

TEST(AddFuncMonth, LengthsAndBounds) {
    // Covers both century rules (1900 is not a leap year, 2000 is); month 13 has 0 days here, but
    // LastDateOfMonth throws for it below.
    struct Case { int year, month, days; bool leap; } cases[] = {
        {2004, 2, 29, true}, {2003, 2, 28, false}, {1900, 2, 28, false}, {2000, 2, 29, true},
        {2003, 12, 31, false}, {2003, 4, 30, false}, {2003, 13, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.year << "-" << c.month);
        EXPECT_EQ(DaysInMonth(c.year, c.month), c.days);
        EXPECT_EQ(IsLeapYearOf(c.year), c.leap);
    }
    EXPECT_EQ(FirstDateOfMonth(2004, 2), EncodeDate(2004, 2, 1));
    EXPECT_EQ(LastDateOfMonth(2004, 2), EncodeDate(2004, 2, 29));
    EXPECT_EQ(LastDateOfMonth(2003, 12), EncodeDate(2003, 12, 31));
    EXPECT_THROW(LastDateOfMonth(2003, 13), os::EConvertError);
}

TEST(AddFuncMonth, MovingByMonthsAndYears) {
    // Adding months clamps the day to the target month's length: 31 January 2004 plus one month
    // gives 29 February. Combined parts keep the time of day as well.
    struct Case { TDateTime date; int days, months, years; TDateTime expected; } cases[] = {
        {EncodeDate(2004, 1, 31), 0, 1, 0, EncodeDate(2004, 2, 29)},
        {EncodeDate(2003, 1, 31), 0, 1, 0, EncodeDate(2003, 2, 28)},
        {EncodeDate(2004, 1, 15), 0, -1, 0, EncodeDate(2003, 12, 15)},
        {EncodeDate(2003, 12, 15), 0, 1, 0, EncodeDate(2004, 1, 15)},
        {EncodeDate(2004, 3, 31), 0, -13, 0, EncodeDate(2003, 2, 28)},
        {EncodeDate(2004, 11, 30), 0, 25, 0, EncodeDate(2006, 12, 30)},
        {EncodeDate(2004, 12, 1), 0, -24, 0, EncodeDate(2002, 12, 1)},
        {EncodeDate(2000, 2, 29), 0, 0, 1, EncodeDate(2001, 2, 28)},
        {EncodeDate(2000, 2, 29), 0, 0, 4, EncodeDate(2004, 2, 29)},
        {EncodeDate(2004, 2, 28), 2, 0, 0, EncodeDate(2004, 3, 1)},
        {EncodeDate(2004, 1, 31) + 0.25, 1, 1, 1, EncodeDate(2005, 3, 1) + 0.25},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.date << " " << c.days << "/" << c.months << "/" << c.years);
        EXPECT_DOUBLE_EQ(IncDateParts(c.date, c.days, c.months, c.years), c.expected);
    }
    EXPECT_EQ(AddMonths(EncodeDate(2004, 1, 31), 1), EncodeDate(2004, 2, 29));
    EXPECT_EQ(AddYears(EncodeDate(2000, 2, 29), 1), EncodeDate(2001, 2, 28));
    // Results past the year 9999, and month or year counts that overflow, throw instead of
    // wrapping around.
    EXPECT_THROW(AddYears(EncodeDate(9999, 12, 31), 1), os::EConvertError);
    EXPECT_THROW(AddMonths(EncodeDate(2004, 1, 1), INT_MIN), os::EConvertError);
    EXPECT_THROW(AddYears(EncodeDate(2004, 1, 1), INT_MAX), os::EConvertError);
}

TEST(AddFuncMonth, StartsOfMonths) {
    TDateTime noon = EncodeDate(2004, 2, 17) + 0.5;
    // StartOfMonthOf keeps the time of day: noon on the 17th becomes noon on the 1st.
    EXPECT_DOUBLE_EQ(StartOfMonthOf(noon), EncodeDate(2004, 2, 1) + 0.5);
    EXPECT_DOUBLE_EQ(StartOfPrevMonth(EncodeDate(2004, 1, 31)), EncodeDate(2003, 12, 1));
    EXPECT_DOUBLE_EQ(StartOfNextMonth(EncodeDate(2003, 12, 31)), EncodeDate(2004, 1, 1));
    EXPECT_DOUBLE_EQ(StartOfNextMonth(EncodeDate(2004, 1, 31)), EncodeDate(2004, 2, 1));
    EXPECT_EQ(YearOfDate(noon), 2004);
    EXPECT_EQ(MonthOfDate(noon), 2);
}

TEST(AddFuncMoney, TextOfAmounts) {
    // Scaled values are whole units times 10000. The text is right-aligned in 13 characters, with
    // the minus sign before the backslash and halves rounded away from zero. INT64_MAX is
    // 922337203685477.5807 units, which rounds to ...478.
    struct Case { std::int64_t scaled; const char* text; } cases[] = {
        {0, "           \\0"},
        {999 * 10000LL, "         \\999"},
        {1000000 * 10000LL, "   \\1,000,000"},
        {1234567 * 10000LL, "   \\1,234,567"},
        {-5 * 10000LL, "          -\\5"},
        {-1234567 * 10000LL, "  -\\1,234,567"},
        {5000, "           \\1"},          // halves go away from zero
        {25000, "           \\3"},
        {4999, "           \\0"},
        {-5000, "          -\\1"},
        {-4000, "           \\0"},          // no minus sign on a zero
        {12345678901 * 10000LL, "\\12,345,678,901"},  // longer than the field: not cut
        {INT64_MAX, "\\922,337,203,685,478"},
        {INT64_MIN, "-\\922,337,203,685,478"},
        {123456789012345 * 10000LL + 5000, "\\123,456,789,012,346"},  // beyond a double's exact won
    };
    // Streaming c.scaled names the failing row.
    for (const Case& c : cases) EXPECT_EQ(FormatMoney(Currency::FromScaled(c.scaled)), c.text) << c.scaled;
}

const std::string Notice = "\xBE\xCB\xB8\xB2";  // 알림

TEST(AddFuncMessages, BoxesCarryTheirCaptionsAndFlags) {
    ui::testing::AnsweringServices services;
    ShowInfo("one", Notice);
    InfoBox("two", "Orrisel");
    // Answers are consumed in order, one per question.
    services.Messages().answers = {ui::IDYES, ui::IDNO};
    EXPECT_EQ(AskYesNo("three?", Notice), ui::IDYES);
    EXPECT_EQ(AskYesNo("four?", Notice), ui::IDNO);
    const auto& asked = services.Messages().asked;
    // Both notices and both questions are recorded.
    ASSERT_EQ(asked.size(), 4u);
    EXPECT_EQ(asked[0].text, "one");
    EXPECT_EQ(asked[0].caption, Notice);
    // Both notice kinds carry one flag value and both questions another.
    EXPECT_EQ(asked[0].flags, 64u);
    EXPECT_EQ(asked[1].caption, "Orrisel");
    EXPECT_EQ(asked[1].flags, 64u);
    EXPECT_EQ(asked[2].text, "three?");
    EXPECT_EQ(asked[2].flags, 68u);
    EXPECT_EQ(asked[3].flags, 68u);
}

class CenterFormTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Kept so that TearDown can restore whatever main form was installed before.
        previous_ = ui::Application().MainForm();
        // The main form spans x 100 to 900 and y 50 to 650.
        main_.setGeometry(100, 50, 800, 600);
        ui::Application().SetMainForm(&main_);
    }
    void TearDown() override { ui::Application().SetMainForm(previous_); }

    QWidget main_;
    QWidget* previous_ = nullptr;
};

TEST_F(CenterFormTest, CentresOverTheMainFormRoundingTowardZero) {
    // Left is 100 + (800 - width) / 2, truncated toward zero: width 301 gives 249.5, so 249 and
    // then 349; width 1001 gives -100.5, so -100 and then 0.
    struct Case { int width, height, left, top; } cases[] = {
        {301, 201, 349, 249},
        {800, 600, 100, 50},
        {1001, 801, 0, -50},  // -100.5 and -100.5 become -100
    };
    for (const Case& c : cases) {
        QWidget form;
        form.resize(c.width, c.height);
        CenterForm(form);
        EXPECT_EQ(form.frameGeometry().left(), c.left) << c.width;
        EXPECT_EQ(form.frameGeometry().top(), c.top) << c.height;
    }
}

TEST_F(CenterFormTest, LeavesTheFormAloneWithoutAMainForm) {
    // With no main form, CenterForm must not move the form.
    ui::Application().SetMainForm(nullptr);
    QWidget form;
    form.move(7, 9);
    CenterForm(form);
    EXPECT_EQ(form.pos(), QPoint(7, 9));
}

TEST(AddFuncPump, DeliversWaitingEventsAndReportsNoQuit) {
    int delivered = 0;
    QTimer::singleShot(0, [&] { ++delivered; });
    // The zero-time timer is waiting, so the pump delivers it, and false means no quit was seen.
    EXPECT_FALSE(PumpMessages());
    EXPECT_EQ(delivered, 1);
}

TEST(AddFuncPump, AQuitStopsTheWorkAndStillEndsTheLoop) {
    // A quit posted from elsewhere, and one asked for by a handler the pump runs.
    const std::function<void()> quits[] = {
        [] { QCoreApplication::postEvent(QCoreApplication::instance(), new QEvent(QEvent::Quit)); },
        [] { QTimer::singleShot(0, [] { ui::Application().Terminate(); }); },
    };
    for (const auto& quit : quits) {
        std::optional<bool> pumped;
        // Runs once exec below has started, so the quit arrives while PumpMessages runs inside a
        // live loop.
        QTimer::singleShot(0, [&] {
            quit();
            // True means the pump saw the quit; exec still returning 0 shows the quit went on to
            // end the outer loop.
            pumped = PumpMessages();
        });
        // Only a safety net: ends the loop with another code if the quit was lost.
        QTimer safety;
        safety.setSingleShot(true);
        // Exit code 1 tells a lost quit apart from a real one.
        QObject::connect(&safety, &QTimer::timeout, [] { QCoreApplication::exit(1); });
        safety.start(5000);
        EXPECT_EQ(QCoreApplication::exec(), 0);
        EXPECT_EQ(pumped, std::optional<bool>(true));
    }
}

}  // namespace
}  // namespace orrisel::app
