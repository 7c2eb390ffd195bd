/*
 * Keeps a date and a set of marked days, and lays the month out as a 7×7 grid: row 0 holds the
 * weekday names and rows 1 to 6 hold the weeks, each cell a seventh of the client size. Every date
 * setter goes through SetDatePart, which re-encodes the date, repaints through Invalidate and
 * reports through Change, which also clears the marks. TUiCalendar paints the whole panel into an
 * off-screen bitmap on each paint event and then copies it to the screen. A mouse press selects
 * the day under the pointer through ClickAt.
 */
#include "controls/UiCalendar.h"

#include <QMouseEvent>
#include <QPainter>
#include <algorithm>

#include "platform/os/Calendar.h"
#include "platform/os/Clock.h"

namespace orrisel::controls {

using ui::TCanvas;
using ui::TRect;

TCalendarLogic::TCalendarLogic(TDateTime date) : date_(date) {}

void TCalendarLogic::SetCalendarDate(TDateTime date) {
    date_ = date;
    Invalidate();
    Change();
}

int TCalendarLogic::GetDatePart(int index) const {
    os::DateParts parts = os::DecodeDate(date_);
    switch (index) {
        case dpYear: return parts.year;
        case dpMonth: return parts.month;
        case dpDay: return parts.day;
        default: return -1;
    }
}

// A year alone is not checked against the day: 29 February into a common
// year fails in the encoding and the date stays.
void TCalendarLogic::SetDatePart(int index, int value) {
    // Zero and negative values are ignored for every part, so a part can only be set to 1 or more.
    if (lock_ || value < 1) return;
    os::DateParts p = os::DecodeDate(date_);
    switch (index) {
        case dpYear:
            if (value == p.year) return;
            p.year = value;
            break;
        case dpMonth:
            if (value > 12 || value == p.month) return;
            p.month = value;
            // The day is clamped to the new month so the encoding cannot fail: 31 March set to
            // month 2 of a common year becomes 28 February.
            p.day = std::min(p.day, os::DaysInMonth(p.year, value));
            break;
        case dpDay:
            if (value > DaysThisMonth() || value == p.day) return;
            p.day = value;
            break;
        default: return;
    }
    date_ = os::EncodeDate(p.year, p.month, p.day);
    // With suppressChange_ set, the date is stored without a repaint or OnChange; the step that
    // follows reports the change.
    if (suppressChange_) return;
    Invalidate();
    Change();
}

void TCalendarLogic::Change() {
    // The marks are cleared before OnChange fires, so an OnChange handler can set the marks for
    // the newly shown month.
    marks_.fill(false);
    ui::Fire(OnChange, Sender());
}

int TCalendarLogic::DaysThisMonth() const { return os::DaysInMonth(Year(), Month()); }

int TCalendarLogic::FirstColumn() const {
    os::DateParts p = os::DecodeDate(date_);
    // Subtracting one turns os::DayOfWeek's result for the 1st into a zero-based column.
    return os::DayOfWeek(os::EncodeDate(p.year, p.month, 1)) - 1;
}

void TCalendarLogic::PrevMonth() {
    // Going back from January first moves to December of the same year without a report; PrevYear
    // then fires a single change for both steps.
    if (Month() != 1) return SetMonth(Month() - 1);
    suppressChange_ = true;
    SetMonth(12);
    suppressChange_ = false;
    PrevYear();
}

void TCalendarLogic::NextMonth() {
    if (Month() != 12) return SetMonth(Month() + 1);
    suppressChange_ = true;
    SetMonth(1);
    suppressChange_ = false;
    NextYear();
}

void TCalendarLogic::PrevYear() {
    // On 29 February of a leap year, the day drops to 28 before the year changes, so the new year
    // can encode the date.
    if (os::IsLeapYear(Year()) && Month() == 2 && Day() == 29) SetDay(28);
    SetYear(Year() - 1);
}

void TCalendarLogic::NextYear() {
    if (os::IsLeapYear(Year()) && Month() == 2 && Day() == 29) SetDay(28);
    SetYear(Year() + 1);
}

void TCalendarLogic::SetDayBool(int day, bool marked) {
    if (day < 1 || day > 31 || marks_[day - 1] == marked) return;
    marks_[day - 1] = marked;
    Invalidate();
}

TRect TCalendarLogic::HeaderCell(int column, int width, int height) const {
    // With a width of 140 each column is 20 px wide; the rectangle starts 1 px inside the grid
    // lines.
    int cw = width / 7, ch = height / 7;
    return {column * cw + 1, 1, (column + 1) * cw, ch};
}

TRect TCalendarLogic::DayCell(int day, int width, int height) const {
    int cw = width / 7, ch = height / 7;
    // Example: when the 1st falls in column 3, day 5 gives column (3+4)%7 = 0 and row 1+(3+4)/7 =
    // 2.
    int column = DayColumn(day), row = 1 + (FirstColumn() + day - 1) / 7;
    return {column * cw + 1, row * ch + 1, (column + 1) * cw, (row + 1) * ch};
}

int TCalendarLogic::DayAt(int x, int y, int width, int height) const {
    int cw = width / 7, ch = height / 7;
    if (cw <= 0 || ch <= 0 || x < 0 || y < 0) return 0;
    int column = x / cw, row = y / ch;
    // The strips left over when the size is not a multiple of seven belong
    // to no cell; taken as cells they would select the next row's days.
    if (row == 0 || column >= 7 || row >= 7) return 0;
    // Example: with 20 px cells and the 1st in column 3, the point (45, 50) gives column 2 and row
    // 2, so day = 2+7-3+1 = 7.
    int day = column + (row - 1) * 7 - FirstColumn() + 1;
    return day >= 1 && day <= DaysThisMonth() ? day : 0;
}

void TCalendarLogic::ClickAt(int x, int y, int width, int height) {
    if (int day = DayAt(x, y, width, height)) SetDay(day);
}

TUiCalendar::TUiCalendar(QWidget* parent) : QWidget(parent), TCalendarLogic(os::Date()) {
    // Qt skips erasing the background, because each paint copies a full-size off-screen image over
    // the widget.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::NoFocus);
}

void TUiCalendar::SetBackBitmap(const QImage& image) {
    backBitmap_.Assign(image);
    update();
}

void TUiCalendar::PaintBackground(TCanvas& canvas) {
    TRect all = canvas.ClipRect();
    // Only a missing bitmap and the centre and right styles leave uncovered areas, so only these
    // fill with the brush colour first.
    bool noBitmap = backBitmap_.Empty() || backStyle_ == TBackgroundStyle::bsCNoBitmap;
    if (noBitmap || backStyle_ == TBackgroundStyle::bsCCenter || backStyle_ == TBackgroundStyle::bsCRight)
        canvas.FillRect(all);
    if (noBitmap) return;
    const QImage& picture = backBitmap_.Image();
    int w = width(), h = height(), bw = picture.width(), bh = picture.height();
    switch (backStyle_) {
        case TBackgroundStyle::bsCCenter: canvas.Draw((w - bw) / 2, (h - bh) / 2, picture); break;
        case TBackgroundStyle::bsCStretched: canvas.StretchDraw({0, 0, w, h}, picture); break;
        case TBackgroundStyle::bsCTiled:
            for (int y = 0; y < h; y += bh)
                for (int x = 0; x < w; x += bw) canvas.Draw(x, y, picture);
            break;
        case TBackgroundStyle::bsCRight: canvas.Draw(w - bw, 0, picture); break;
        case TBackgroundStyle::bsCNoBitmap: break;
    }
}

// Texts are measured as their byte count times the width of the won sign,
// so a one-byte and a two-byte day number line up alike.
void TUiCalendar::CenterText(TCanvas& canvas, const TRect& rect, const std::string& text) {
    int textWidth = static_cast<int>(text.size()) * canvas.TextWidth("\\");
    int textHeight = canvas.TextHeight("\\");
    canvas.TextOut(rect.Left + (rect.Width() - textWidth) / 2, rect.Top + (rect.Height() - textHeight) / 2, text);
}

void TUiCalendar::PaintHeader(TCanvas& canvas, int ch) {
    static const char* const English[7] = {"S", "M", "T", "W", "T", "F", "S"};
    // The Korean weekday names, Sunday first, in CP949.
    static const char* const Korean[7] = {"\xC0\xCF", "\xBF\xF9", "\xC8\xAD", "\xBC\xF6",
                                          "\xB8\xF1", "\xB1\xDD", "\xC5\xE4"};
    // English initials are drawn plain and the Korean names bold. The first column starts in red.
    canvas.Font().SetStyle(engWeek_ ? 0u : unsigned(ui::fsBold));
    canvas.Font().SetColor(ui::clRed);
    for (int k = 0; k < 7; ++k) {
        CenterText(canvas, HeaderCell(k, width(), height()), engWeek_ ? English[k] : Korean[k]);
        // After each name, the colour returns to the panel font's colour, so only the Sunday
        // column stays red.
        canvas.Font().SetColor(font_.Color());
    }
    if (splitLine_) {
        // The split line runs under the header row at y = ch, in the header's text colour.
        canvas.Pen().Color = canvas.Font().Color();
        canvas.MoveTo(0, ch);
        canvas.LineTo(width(), ch);
    }
}

void TUiCalendar::PaintDays(TCanvas& canvas) {
    TDateTime today = os::Date();
    os::DateParts shown = os::DecodeDate(CalendarDate());
    for (int d = 1; d <= DaysThisMonth(); ++d) {
        // The font is reset for each day, because otherwise the red, bold or mark colour of one
        // day would carry over to the next.
        canvas.Font() = font_;
        TRect cell = DayCell(d, width(), height());
        if (DayColumn(d) == 0) canvas.Font().SetColor(ui::clRed);
        if (os::EncodeDate(shown.year, shown.month, d) == today) canvas.Font().SetStyle(font_.Style() | ui::fsBold);
        // A day's mark colour wins over Sunday red; today's date is also drawn bold.
        if (DayBool(d)) canvas.Font().SetColor(dayBoolColor_);
        std::string text = (d < 10 ? " " : "") + std::to_string(d);
        if (leftUpLayOut_) canvas.TextOut(cell.Left + 1, cell.Top + 1, text);
        else CenterText(canvas, cell, text);
        if (outRectDay_ && d == shown.day) {
            canvas.Brush().Color = font_.Color();
            TRect frame{cell.Left, cell.Top, cell.Right, cell.Bottom - 1};
            // Draws selLineWidth_ nested frames, each 1 px further inside the last.
            for (int i = 0; i < selLineWidth_; ++i) canvas.FrameRect(frame.Inflated(-i, -i));
        }
    }
}

void TUiCalendar::PaintTo(ui::TBitmap& bitmap) {
    bitmap.SetSize(width(), height());
    TCanvas& canvas = bitmap.Canvas();
    canvas.ResetClip();
    canvas.Font() = font_;
    canvas.Brush() = {color_, ui::TBrushStyle::Solid};
    PaintBackground(canvas);
    if (outLine_) {
        TRect frame{0, 0, bitmap.Width(), bitmap.Height()};
        ui::Frame3D(canvas, frame, ui::clBlack, ui::clWhite, 1);
    }
    int cw = width() / 7, ch = height() / 7;
    canvas.SetTransparentText(true);
    // The month number is drawn large in the back font, before the grid and the days, so they
    // paint over it.
    if (outBackMonth_) {
        canvas.Font() = backMontFont_;
        CenterText(canvas, {0, 0, width(), height()}, std::to_string(Month()));
        canvas.Font() = font_;
    }
    if (gridLine_) {
        canvas.Pen().Color = gridColor_;
        for (int i = 1; i <= 6; ++i) {
            canvas.MoveTo(i * cw, 0);
            canvas.LineTo(i * cw, height());
            canvas.MoveTo(0, i * ch);
            canvas.LineTo(width(), i * ch);
        }
    }
    PaintHeader(canvas, ch);
    PaintDays(canvas);
    paintCanvas_ = &canvas;
    // OnAddDraw runs last, so handlers draw over everything. Canvas() returns this canvas only
    // while the handlers run.
    ui::Fire(OnAddDraw, this);
    paintCanvas_ = nullptr;
}

void TUiCalendar::paintEvent(QPaintEvent*) {
    PaintTo(offscreen_);
    QPainter(this).drawImage(0, 0, offscreen_.Image());
}

void TUiCalendar::mousePressEvent(QMouseEvent* e) {
    pressed_ = true;
    // OnMouseDown fires before the click selects a day, so its handler still sees the old date.
    if (OnMouseDown) OnMouseDown(this, e);
    QPoint at = e->position().toPoint();
    ClickAt(at.x(), at.y(), width(), height());
}

void TUiCalendar::mouseReleaseEvent(QMouseEvent* e) {
    if (OnMouseUp) OnMouseUp(this, e);
    // OnClick fires only when the press was seen here and the release is inside the widget.
    bool click = pressed_ && rect().contains(e->position().toPoint());
    pressed_ = false;
    if (click) ui::Fire(OnClick, this);
}

void TUiCalendar::mouseDoubleClickEvent(QMouseEvent* e) {
    // A double click also counts as a press: it selects the day and sets pressed_, so the release
    // that follows fires OnClick as well.
    mousePressEvent(e);
    ui::Fire(OnDblClick, this);
}

void TUiCalendar::enterEvent(QEnterEvent*) { ui::Fire(OnMouseEnter, this); }
void TUiCalendar::leaveEvent(QEvent*) { ui::Fire(OnMouseLeave, this); }

}  // namespace orrisel::controls
