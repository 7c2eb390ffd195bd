#pragma once
// A month panel: a header row of weekday names and up to six week rows,
// Sunday first. TCalendarLogic holds the date rules and the cell layout;
// TUiCalendar paints it and turns clicks into days.
#include <QImage>
#include <QWidget>
#include <array>
#include <functional>

#include "controls/ChangeValue.h"
#include "platform/os/Money.h"
#include "platform/ui/Bitmap.h"
#include "platform/ui/Events.h"
#include "platform/ui/Font.h"
#include "platform/ui/Geometry.h"

namespace orrisel::controls {

class TCalendarLogic {
public:
    enum DatePart { dpYear = 1, dpMonth = 2, dpDay = 3 };

    explicit TCalendarLogic(TDateTime date);
    virtual ~TCalendarLogic() = default;

    TDateTime CalendarDate() const { return date_; }
    // Stores, repaints and reports a change even when the date is the same.
    void SetCalendarDate(TDateTime date);
    int GetDatePart(int index) const;
    // Does nothing while locked or for values out of range; see the .cpp.
    void SetDatePart(int index, int value);
    int Year() const { return GetDatePart(dpYear); }
    int Month() const { return GetDatePart(dpMonth); }
    int Day() const { return GetDatePart(dpDay); }
    void SetYear(int v) { SetDatePart(dpYear, v); }
    void SetMonth(int v) { SetDatePart(dpMonth, v); }
    void SetDay(int v) { SetDatePart(dpDay, v); }
    bool Lock() const { return lock_; }
    void SetLock(bool lock) { lock_ = lock; }

    int DaysThisMonth() const;
    // Column of the 1st of the month, 0 for Sunday.
    int FirstColumn() const;
    int DayColumn(int day) const { return (FirstColumn() + day - 1) % 7; }
    void PrevMonth();
    void NextMonth();
    void PrevYear();
    void NextYear();

    // Marked days are drawn in their own colour until the next change.
    bool DayBool(int day) const { return day >= 1 && day <= 31 && marks_[day - 1]; }
    void SetDayBool(int day, bool marked);

    // Layout for a client of the given size: cells are a seventh of it.
    ui::TRect HeaderCell(int column, int width, int height) const;
    ui::TRect DayCell(int day, int width, int height) const;
    // The day under a point, or 0 for the header, empty cells and the
    // strips right of and below the seven columns and rows.
    int DayAt(int x, int y, int width, int height) const;
    // Selects the day under the point, as a click does.
    void ClickAt(int x, int y, int width, int height);

    ui::TNotifyEvent OnChange;

protected:
    virtual void Invalidate() {}
    virtual QObject* Sender() { return nullptr; }
    // Clears the day marks, then fires OnChange.
    virtual void Change();

private:
    TDateTime date_;
    bool lock_ = false;
    bool suppressChange_ = false;
    std::array<bool, 31> marks_{};
};

enum class TBackgroundStyle { bsCNoBitmap, bsCCenter, bsCStretched, bsCTiled, bsCRight };

class TUiCalendar : public QWidget, public TCalendarLogic {
public:
    explicit TUiCalendar(QWidget* parent = nullptr);

    bool EngWeek() const { return engWeek_; }
    void SetEngWeek(bool v) { Store(engWeek_, v); }
    bool GridLine() const { return gridLine_; }
    void SetGridLine(bool v) { Store(gridLine_, v); }
    ui::TColor GridColor() const { return gridColor_; }
    void SetGridColor(ui::TColor v) { Store(gridColor_, v); }
    bool SplitLine() const { return splitLine_; }
    void SetSplitLine(bool v) { Store(splitLine_, v); }
    bool OutLine() const { return outLine_; }
    void SetOutLine(bool v) { Store(outLine_, v); }
    bool OutRectDay() const { return outRectDay_; }
    void SetOutRectDay(bool v) { Store(outRectDay_, v); }
    int SelLineWidth() const { return selLineWidth_; }
    void SetSelLineWidth(int v) { Store(selLineWidth_, v); }
    bool OutBackMonth() const { return outBackMonth_; }
    void SetOutBackMonth(bool v) { Store(outBackMonth_, v); }
    const ui::TFont& BackMontFont() const { return backMontFont_; }
    void SetBackMontFont(const ui::TFont& v) { Store(backMontFont_, v); }
    bool LeftUpLayOut() const { return leftUpLayOut_; }
    void SetLeftUpLayOut(bool v) { Store(leftUpLayOut_, v); }
    bool NarrowWeek() const { return narrowWeek_; }
    void SetNarrowWeek(bool v) { Store(narrowWeek_, v); }
    // These two only store; the next paint uses them.
    ui::TColor DayBoolColor() const { return dayBoolColor_; }
    void SetDayBoolColor(ui::TColor v) { dayBoolColor_ = v; }
    TBackgroundStyle BackBitmapStyle() const { return backStyle_; }
    void SetBackBitmapStyle(TBackgroundStyle v) { backStyle_ = v; }
    void SetBackBitmap(const QImage& image);
    const ui::TFont& Font() const { return font_; }
    void SetFont(const ui::TFont& v) { Store(font_, v); }
    ui::TColor Color() const { return color_; }
    void SetColor(ui::TColor v) { Store(color_, v); }

    ui::TNotifyEvent OnAddDraw, OnMouseEnter, OnMouseLeave, OnClick, OnDblClick;
    std::function<void(QObject*, QMouseEvent*)> OnMouseDown, OnMouseUp;

    // Paints the panel into `bitmap` at the widget's size.
    void PaintTo(ui::TBitmap& bitmap);
    // The picture being painted, for OnAddDraw handlers; none otherwise.
    ui::TCanvas* Canvas() { return paintCanvas_; }

protected:
    void Invalidate() override { update(); }
    QObject* Sender() override { return this; }
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;

private:
    template <typename T>
    void Store(T& field, const T& value) {
        if (ChangeValue(field, value)) update();
    }
    void PaintBackground(ui::TCanvas& canvas);
    void PaintHeader(ui::TCanvas& canvas, int ch);
    void PaintDays(ui::TCanvas& canvas);
    void CenterText(ui::TCanvas& canvas, const ui::TRect& rect, const std::string& text);

    bool engWeek_ = false, gridLine_ = false, splitLine_ = false, outLine_ = false, outRectDay_ = false;
    bool outBackMonth_ = false, leftUpLayOut_ = false, narrowWeek_ = false;
    int selLineWidth_ = 1;
    ui::TColor gridColor_ = ui::clBlack, dayBoolColor_ = ui::clBlack, color_ = ui::clBtnFace;
    ui::TFont font_, backMontFont_;
    TBackgroundStyle backStyle_ = TBackgroundStyle::bsCNoBitmap;
    ui::TBitmap backBitmap_;
    ui::TBitmap offscreen_;
    bool pressed_ = false;
    ui::TCanvas* paintCanvas_ = nullptr;
};

}  // namespace orrisel::controls
