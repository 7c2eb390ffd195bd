/*
 * Checks TCalendarLogic's arithmetic: where the 1st falls, month lengths, cell rectangles, setters
 * that refuse bad or locked changes, month and year steps with day clamping, day marks, and
 * mapping a point to a day. It then checks the TUiCalendar widget on top of it for mouse clicks,
 * colours, selection frame, grid, extra drawing and background picture styles, read back as pixels
 * of a painted picture. A last test saves a shot of a known month with today's date held constant.
 * The W by H size gives seven rows of 20 by 15 cells, header included, with strips of 5 and 4
 * pixels left over.
 */
#include <gtest/gtest.h>

#include <QTest>

#include "Shots.h"
#include "controls/UiCalendar.h"
#include "platform/os/Calendar.h"
#include "platform/os/Clock.h"
#include "platform/os/ConvertError.h"

namespace orrisel::controls {
namespace {

// Cells of 20 by 15 pixels with strips of 5 and 4 pixels left over.
constexpr int W = 7 * 20 + 5, H = 7 * 15 + 4;

// OnChange is counted so a test can tell a refused change (count 0) from an applied one.
struct Calendar : TCalendarLogic {
    int changes = 0;
    explicit Calendar(int y, int m, int d) : TCalendarLogic(os::EncodeDate(y, m, d)) {
        OnChange = [this](QObject*) { ++changes; };
    }
    std::tuple<int, int, int> Ymd() const { return {Year(), Month(), Day()}; }
};

TEST(CalendarLogic, MonthShapes) {
    struct Case {
        int year, month, firstColumn, days, lastRow;
    } cases[] = {
        {2020, 8, 6, 31, 6},   // starts on a Saturday: six week rows
        {2015, 2, 0, 28, 4},   // common February from a Sunday: four
        {2000, 2, 2, 29, 5},   // leap year by 400
        {1900, 2, 4, 28, 5},   // not a leap year by 100
        {2026, 12, 2, 31, 5},
    };
    for (const Case& c : cases) {
        Calendar cal(c.year, c.month, 1);
        EXPECT_EQ(cal.FirstColumn(), c.firstColumn) << c.year << "-" << c.month;
        EXPECT_EQ(cal.DaysThisMonth(), c.days) << c.year << "-" << c.month;
        // A day's row is 1 + (firstColumn + day - 1) div 7, row 0 being the header, and its top is
        // row * 15 + 1: August 2020's 31st sits in row 1 + 36 div 7 = 6, top 91.
        EXPECT_EQ(cal.DayCell(c.days, W, H).Top, c.lastRow * 15 + 1) << c.year << "-" << c.month;
    }
    Calendar cal(2020, 8, 1);
    // A cell starts one pixel in at left and top and ends on the next cell boundary: column 6 of
    // row 1 runs from 6 * 20 + 1 = 121 to 140 across and from 16 to 30 down.
    EXPECT_EQ(cal.DayCell(1, W, H), (ui::TRect{121, 16, 140, 30}));
    EXPECT_EQ(cal.DayCell(2, W, H), (ui::TRect{1, 31, 20, 45}));
    EXPECT_EQ(cal.HeaderCell(0, W, H), (ui::TRect{1, 1, 20, 15}));
}

TEST(CalendarLogic, RefusedSettersChangeNothingAndFireNothing) {
    struct Case {
        const char* what;
        std::function<void(Calendar&)> act;
    } cases[] = {
        {"day past the month", [](Calendar& c) { c.SetDay(31); }},
        {"month 13", [](Calendar& c) { c.SetMonth(13); }},
        {"year 0", [](Calendar& c) { c.SetYear(0); }},
        {"same day", [](Calendar& c) { c.SetDay(15); }},
        {"unknown part", [](Calendar& c) { c.SetDatePart(4, 2); }},
        {"locked day", [](Calendar& c) { c.SetLock(true); c.SetDay(3); }},
        {"locked next month", [](Calendar& c) { c.SetLock(true); c.NextMonth(); }},
        {"locked prev year", [](Calendar& c) { c.SetLock(true); c.PrevYear(); }},
    };
    for (const Case& c : cases) {
        // Each case starts from 15 November 2026, a 30-day month, so day 31 is out of range, and
        // setting day 15 again is no change.
        Calendar cal(2026, 11, 15);
        c.act(cal);
        EXPECT_EQ(cal.Ymd(), std::make_tuple(2026, 11, 15)) << c.what;
        EXPECT_EQ(cal.changes, 0) << c.what;
    }
    Calendar cal(2026, 11, 15);
    EXPECT_EQ(cal.GetDatePart(0), -1);
    cal.SetLock(true);
    cal.SetCalendarDate(os::EncodeDate(2027, 1, 2));  // the date itself is not locked
    EXPECT_EQ(cal.Ymd(), std::make_tuple(2027, 1, 2));
}

TEST(CalendarLogic, StepsThroughMonthsAndYears) {
    struct Case {
        int y, m, d;
        void (TCalendarLogic::*step)();
        int ey, em, ed, changes;
    } cases[] = {
        {2026, 1, 31, &TCalendarLogic::NextMonth, 2026, 2, 28, 1},
        {2024, 1, 31, &TCalendarLogic::NextMonth, 2024, 2, 29, 1},
        {2026, 12, 31, &TCalendarLogic::NextMonth, 2027, 1, 31, 1},
        {2026, 1, 10, &TCalendarLogic::PrevMonth, 2025, 12, 10, 1},
        {2026, 3, 31, &TCalendarLogic::PrevMonth, 2026, 2, 28, 1},
        {2000, 2, 29, &TCalendarLogic::NextYear, 2001, 2, 28, 2},
        {2000, 2, 29, &TCalendarLogic::PrevYear, 1999, 2, 28, 2},
        {2001, 6, 5, &TCalendarLogic::PrevYear, 2000, 6, 5, 1},
    };
    for (const Case& c : cases) {
        Calendar cal(c.y, c.m, c.d);
        (cal.*c.step)();
        EXPECT_EQ(cal.Ymd(), std::make_tuple(c.ey, c.em, c.ed)) << c.y << "-" << c.m << "-" << c.d;
        // The day is clamped to the new month's length; a year step from 29 February fires
        // OnChange twice, the other steps once.
        EXPECT_EQ(cal.changes, c.changes) << c.y << "-" << c.m << "-" << c.d;
    }
}

TEST(CalendarLogic, YearIntoACommonYearFromLeapDayFailsAndKeepsTheDate) {
    Calendar cal(2000, 2, 29);
    // Setting the year straight from a leap day does not clamp as NextYear does: it throws
    // EConvertError and leaves date and counter as they were.
    EXPECT_THROW(cal.SetYear(2001), os::EConvertError);
    EXPECT_EQ(cal.Ymd(), std::make_tuple(2000, 2, 29));
    EXPECT_EQ(cal.changes, 0);
}

TEST(CalendarLogic, EveryChangeClearsTheDayMarks) {
    Calendar cal(2026, 12, 6);
    cal.SetDayBool(13, true);
    // Day 32 is past any month, so the mark is ignored.
    cal.SetDayBool(32, true);
    EXPECT_TRUE(cal.DayBool(13));
    EXPECT_FALSE(cal.DayBool(32));
    cal.SetCalendarDate(cal.CalendarDate());  // the same date still counts
    // Marking days fires nothing; the single change is the date set.
    EXPECT_EQ(cal.changes, 1);
    EXPECT_FALSE(cal.DayBool(13));
}

TEST(CalendarLogic, ClicksMapToDays) {
    // December 2026 starts on a Tuesday (column 2).
    struct Case {
        int x, y, day;
    } cases[] = {
        {45, 20, 1},     // first day
        {5, 20, 0},      // empty cell before the 1st
        {5, 35, 6},      // Sunday of the second row
        {139, 5, 0},     // header
        {142, 35, 0},    // strip right of the seventh column
        {85, 80, 31},    // last day
        {105, 80, 0},    // after the last day
        {25, 106, 0},    // strip below the seventh row
        {-1, 20, 0},
    };
    // Column is x div 20 and row y div 15, and day = (row - 1) * 7 + column - 2 + 1 in December
    // 2026: (85, 80) is column 4, row 5, so 28 + 4 - 1 = 31. Results below 1 or past 31, row 0,
    // negative x and the strips right of x 140 or below y 105 give 0.
    for (const Case& c : cases) {
        Calendar cal(2026, 12, 15);
        EXPECT_EQ(cal.DayAt(c.x, c.y, W, H), c.day) << c.x << "," << c.y;
        cal.ClickAt(c.x, c.y, W, H);
        // ClickAt selects a found day and fires once; a 0 leaves day 15 and fires nothing.
        EXPECT_EQ(cal.Day(), c.day ? c.day : 15) << c.x << "," << c.y;
        EXPECT_EQ(cal.changes, c.day ? 1 : 0) << c.x << "," << c.y;
    }
    Calendar tiny(2026, 12, 15);
    // Cells are width div 7 by height div 7, which is 0 by 0 here, so no point maps to a day.
    EXPECT_EQ(tiny.DayAt(3, 3, 6, 6), 0);
}

class CalendarWidget : public ::testing::Test {
protected:
    void SetUp() override {
        calendar.resize(W, H);
        calendar.SetCalendarDate(os::EncodeDate(2026, 12, 15));
        calendar.OnChange = [this](QObject* sender) {
            // The sender passed to OnChange must be the widget itself.
            EXPECT_EQ(sender, &calendar);
            ++changes;
        };
    }
    QImage Picture() {
        ui::TBitmap bitmap;
        calendar.PaintTo(bitmap);
        // copy() takes a deep copy, so the returned picture does not depend on the local bitmap.
        return bitmap.Image().copy();
    }

    TUiCalendar calendar;
    int changes = 0;
};

TEST_F(CalendarWidget, MouseClicksSelectDaysOnly) {
    int downs = 0;
    calendar.OnMouseDown = [&](QObject*, QMouseEvent*) { ++downs; };
    // In order: day 1 (a change), day 1 again (none), the header, the empty cell before the 1st
    // and the right strip (none), then day 6 (the second change); OnMouseDown fires on all six.
    const std::tuple<QPoint, int, int> clicks[] = {
        {{45, 20}, 1, 1}, {{45, 20}, 1, 1}, {{70, 5}, 1, 1}, {{5, 20}, 1, 1}, {{142, 35}, 1, 1}, {{5, 35}, 6, 2},
    };
    for (const auto& [at, day, expectedChanges] : clicks) {
        QTest::mouseClick(&calendar, Qt::LeftButton, {}, at);
        EXPECT_EQ(calendar.Day(), day) << at.x() << "," << at.y();
        EXPECT_EQ(changes, expectedChanges) << at.x() << "," << at.y();
    }
    EXPECT_EQ(downs, 6);
}

TEST_F(CalendarWidget, SundaysInRedAndMarkedDaysInTheirColour) {
    calendar.SetDayBoolColor(ui::clBlue);
    calendar.SetDayBool(16, true);
    QImage picture = Picture();
    // December 2026's column 0 is Sunday: its header and day 6 are drawn in red, and the Monday
    // column is not.
    EXPECT_GT(testing::CountNear(picture, calendar.HeaderCell(0, W, H), ui::clRed), 3);
    EXPECT_EQ(testing::CountNear(picture, calendar.HeaderCell(1, W, H), ui::clRed), 0);
    EXPECT_GT(testing::CountNear(picture, calendar.DayCell(6, W, H), ui::clRed), 3);   // a Sunday
    EXPECT_EQ(testing::CountNear(picture, calendar.DayCell(7, W, H), ui::clRed), 0);
    // Marked day 16 shows the DayBoolColor, and unmarked day 17 does not.
    EXPECT_GT(testing::CountNear(picture, calendar.DayCell(16, W, H), ui::clBlue), 3);
    EXPECT_EQ(testing::CountNear(picture, calendar.DayCell(17, W, H), ui::clBlue), 0);
}

TEST_F(CalendarWidget, SelectedDayFrameAndGrid) {
    calendar.SetOutRectDay(true);
    calendar.SetSelLineWidth(2);
    calendar.SetGridLine(true);
    calendar.SetGridColor(ui::clGreen);
    QImage picture = Picture();
    ui::TRect cell = calendar.DayCell(15, W, H);
    EXPECT_EQ(picture.pixelColor(cell.Left + 1, cell.Top + 1), ui::ToQColor(ui::clBlack));  // inner ring
    EXPECT_EQ(picture.pixelColor(cell.Left + 5, cell.Bottom - 2), ui::ToQColor(ui::clBlack));
    EXPECT_EQ(picture.pixelColor(20, 31), ui::ToQColor(ui::clGreen));   // x = one cell width
    EXPECT_EQ(picture.pixelColor(50, 30), ui::ToQColor(ui::clGreen));   // y = two cell heights
    // The bottom-right pixel lies in the leftover strips, beyond the grid and the cells, so it
    // keeps the button face colour.
    EXPECT_EQ(picture.pixelColor(W - 1, H - 1), ui::ToQColor(ui::clBtnFace));
}

TEST_F(CalendarWidget, AddDrawPaintsOverThePicture) {
    int calls = 0;
    calendar.OnAddDraw = [&](QObject*) {
        ++calls;
        // Canvas is set only while OnAddDraw runs, so the handler draws over the finished picture
        // and its fuchsia pixel shows in the grab.
        ASSERT_NE(calendar.Canvas(), nullptr);
        calendar.Canvas()->SetPixel(0, 0, ui::clFuchsia);
    };
    QImage shown = calendar.grab().toImage();
    EXPECT_GE(calls, 1);
    EXPECT_EQ(shown.pixelColor(0, 0), QColor(255, 0, 255));
    // After painting the canvas pointer is cleared again.
    EXPECT_EQ(calendar.Canvas(), nullptr);
}

TEST_F(CalendarWidget, BackgroundPictureStyles) {
    QImage picture(10, 10, QImage::Format_RGB32);
    picture.fill(QColor(0, 0, 255));
    // A 10 by 10 blue picture on a 145 by 109 control: centred, it starts at (67, 49);
    // right-aligned, it starts at x 135 of the top row; a point with x -1 skips that check.
    calendar.SetBackBitmap(picture);
    struct Case {
        TBackgroundStyle style;
        QPoint inside, outside;
    } cases[] = {
        {TBackgroundStyle::bsCCenter, {(W - 10) / 2, (H - 10) / 2}, {0, 0}},
        {TBackgroundStyle::bsCRight, {W - 10, 0}, {W - 11, 0}},
        {TBackgroundStyle::bsCTiled, {W - 1, H - 1}, {-1, -1}},
        {TBackgroundStyle::bsCStretched, {0, H - 1}, {-1, -1}},
        {TBackgroundStyle::bsCNoBitmap, {-1, -1}, {W - 1, H - 1}},
    };
    for (const Case& c : cases) {
        calendar.SetBackBitmapStyle(c.style);
        QImage shown = Picture();
        if (c.inside.x() >= 0) {
            EXPECT_EQ(shown.pixelColor(c.inside), QColor(0, 0, 255)) << int(c.style);
        }
        if (c.outside.x() >= 0) {
            EXPECT_EQ(shown.pixelColor(c.outside), ui::ToQColor(ui::clBtnFace)) << int(c.style);
        }
    }
}

TEST(CalendarShot, KnownMonthWithKoreanHeader) {
    // ClockOverride holds today's date constant while the calendar is built and painted.
    os::ClockOverride today(os::EncodeDate(2026, 12, 24));
    TUiCalendar calendar;
    calendar.resize(280, 210);
    calendar.SetCalendarDate(os::EncodeDate(2026, 12, 13));
    calendar.SetOutRectDay(true);
    calendar.SetGridLine(true);
    calendar.SetGridColor(ui::clGray);
    calendar.SetOutLine(true);
    calendar.SetOutBackMonth(true);
    calendar.SetBackMontFont(ui::TFont("\xB1\xBC\xB8\xB2", 72, 0, ui::clWhite));
    calendar.SetDayBoolColor(ui::clBlue);
    calendar.SetDayBool(25, true);
    EXPECT_TRUE(testing::SaveShot(calendar, "calendar-2026-12"));
}

}  // namespace
}  // namespace orrisel::controls
