#pragma once
// The vertical navigation bar: a column of group buttons, one of them open
// over a list of large icons with captions. TOutlookBarLogic lays out what a
// paint draws, hit-tests against that layout and keeps the selection;
// TOutlookBar paints it, slides between groups and turns mouse input into
// the logic's steps.
#include <QImage>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "controls/ChangeValue.h"
#include "platform/ui/Bitmap.h"
#include "platform/ui/Events.h"
#include "platform/ui/Font.h"
#include "platform/ui/Geometry.h"

namespace orrisel::controls {

class TOutlookBarLogic;

class TOutlookIcon {
public:
    explicit TOutlookIcon(TOutlookBarLogic* bar) : bar_(bar) {}

    const QImage& Icon() const { return icon_; }
    void SetIcon(const QImage& icon);
    // Kept for callers; the bar draws only Icon.
    const QImage& DisabledIcon() const { return disabledIcon_; }
    void SetDisabledIcon(const QImage& icon);
    const QImage& SelectedIcon() const { return selectedIcon_; }
    void SetSelectedIcon(const QImage& icon);
    const std::string& Caption() const { return caption_; }
    void SetCaption(const std::string& caption);
    bool Enabled() const { return enabled_; }
    void SetEnabled(bool enabled);
    void Assign(const TOutlookIcon& other);

    // Where the last paint drew the icon and its caption; empty if not.
    ui::TRect FrameRect, CaptionRect;

private:
    TOutlookBarLogic* bar_;
    QImage icon_, disabledIcon_, selectedIcon_;
    std::string caption_;
    bool enabled_ = true;
};

// One group ("button") and its icons.
class TOutlookIcons {
public:
    explicit TOutlookIcons(TOutlookBarLogic* bar) : bar_(bar) {}

    const std::string& Caption() const { return caption_; }
    void SetCaption(const std::string& caption);
    int Count() const { return static_cast<int>(items_.size()); }
    TOutlookIcon& Item(int index) { return *items_.at(index); }
    const TOutlookIcon& Item(int index) const { return *items_.at(index); }
    TOutlookIcon& Add(const std::string& caption = {}, const QImage& icon = {});
    void Clear();
    void Assign(const TOutlookIcons& other);

    ui::TRect ButtonRect;  // where the last paint drew the group button

private:
    TOutlookBarLogic* bar_;
    std::string caption_;
    std::vector<std::unique_ptr<TOutlookIcon>> items_;
};

enum class TBevelCut { bvNone, bvLowered, bvRaised };

// What a point hits: a group button, an icon of the open group, or a scroll
// arrow (index 1 up, 0 down).
struct THit {
    enum Kind : unsigned char { None = 0, Button = 1, Icon = 2, Arrow = 3 };
    Kind kind = None;
    int index = 0;
    friend bool operator==(const THit&, const THit&) = default;
};

// Text measures of the icon font that the layout depends on.
struct TOutlookMetrics {
    int lineHeight = 0;                                              // of "Wg"
    std::function<int(const std::string& caption, int width)> wrappedHeight;  // centred, word-broken
};

// One step of the sliding group switch: the last picture's `source` goes to
// `dest`, and `uncovered` shows the new group's empty icon area.
struct TSlideStep {
    ui::TRect source, dest, uncovered;
};

class TOutlookBarLogic {
public:
    TOutlookBarLogic() = default;
    virtual ~TOutlookBarLogic() = default;
    TOutlookBarLogic(const TOutlookBarLogic&) = delete;
    TOutlookBarLogic& operator=(const TOutlookBarLogic&) = delete;

    TOutlookIcons& AddGroup(const std::string& caption);
    int GroupCount() const { return static_cast<int>(groups_.size()); }
    TOutlookIcons& Group(int index) { return *groups_.at(index); }
    const TOutlookIcons& Group(int index) const { return *groups_.at(index); }

    int SelectedButton() const { return selectedButton_; }
    void SetSelectedButton(int value);
    int SelectedIcon() const { return selectedIcon_; }
    void SetSelectedIcon(int value);
    int FirstVisibleIcon() const { return firstVisible_; }

    int ButtonHeight() const { return buttonHeight_; }
    void SetButtonHeight(int v) { Store(buttonHeight_, v); }
    int Spacing() const { return spacing_; }
    void SetSpacing(int v) { Store(spacing_, v); }
    int TopSpacing() const { return topSpacing_; }
    void SetTopSpacing(int v) { Store(topSpacing_, v); }
    bool WordWrap() const { return wordWrap_; }
    void SetWordWrap(bool v) { Store(wordWrap_, v); }
    TBevelCut FrameStyle() const { return frameStyle_; }
    void SetFrameStyle(TBevelCut v) { Store(frameStyle_, v); }
    bool SmoothScrolling() const { return smoothScrolling_; }
    void SetSmoothScrolling(bool v) { smoothScrolling_ = v; }
    int ScrollDelay() const { return scrollDelay_; }
    void SetScrollDelay(int v) { scrollDelay_ = v; }

    // Selects group 0 when there are groups and none is open; repaints.
    // Groups and icons call it when their contents change.
    virtual void Changed();

    // Lays the bar out for a paint at this size: button rectangles, the icon
    // area, the icons and captions that fit, and the arrows shown.
    void Layout(int width, int height, const TOutlookMetrics& metrics);
    ui::TRect ClientRect() const { return {1, 1, width_ - 1, height_ - 1}; }
    const ui::TRect& IconArea() const { return iconArea_; }
    const ui::TRect& UpArrowRect() const { return upArrow_; }
    const ui::TRect& DownArrowRect() const { return downArrow_; }
    // Icons of the open group the last layout placed, in order.
    int FirstDrawnIcon() const { return firstVisible_; }
    int DrawnIconCount() const { return drawnIcons_; }
    THit HitTest(ui::TPoint point) const;

    void MouseDown(ui::TPoint point);
    void MouseMove(ui::TPoint point);
    void MouseUp(ui::TPoint point);
    void MouseLeave();
    const THit& Pressed() const { return pressed_; }
    const THit& Hot() const { return hot_; }

    // The steps of sliding from the open group to `target`, from the last
    // layout; none when nothing is open.
    std::vector<TSlideStep> SlideSteps(int target) const;
    bool Sliding() const { return sliding_; }

    ui::TNotifyEvent OnChange, OnIconClick;

protected:
    virtual void Invalidate() {}
    virtual QObject* Sender() { return nullptr; }
    // Shows the slide; the widget animates it, the plain logic does not.
    virtual void RunSlide(const std::vector<TSlideStep>&) {}
    void SetSliding(bool sliding) { sliding_ = sliding; }

private:
    template <typename T>
    void Store(T& field, const T& value) {
        if (ChangeValue(field, value)) Invalidate();
    }
    void LayoutIcons(TOutlookIcons& group, const ui::TRect& area, const TOutlookMetrics& metrics);
    int BottomBelow(int group) const;

    std::vector<std::unique_ptr<TOutlookIcons>> groups_;
    int selectedButton_ = -1, selectedIcon_ = -1, firstVisible_ = 0;
    int buttonHeight_ = 15, spacing_ = 10, topSpacing_ = 4, scrollDelay_ = 5;
    bool wordWrap_ = false, smoothScrolling_ = true, sliding_ = false;
    TBevelCut frameStyle_ = TBevelCut::bvNone;
    int width_ = 0, height_ = 0, drawnIcons_ = 0;
    ui::TRect iconArea_, upArrow_, downArrow_;
    THit pressed_, hot_;
};

class TOutlookBar : public QWidget, public TOutlookBarLogic {
public:
    explicit TOutlookBar(QWidget* parent = nullptr);

    const ui::TFont& ButtonFont() const { return buttonFont_; }
    // Also sets ButtonHeight to the font's text height + 4.
    void SetButtonFont(const ui::TFont& font);
    const ui::TFont& IconFont() const { return iconFont_; }
    void SetIconFont(const ui::TFont& font);
    ui::TColor Color() const { return color_; }
    void SetColor(ui::TColor color);
    void SetBackground(const QImage& picture);

    ui::TNotifyEvent OnDblClick;

    // Paints the bar as the screen shows it.
    void PaintTo(ui::TBitmap& bitmap);
    TOutlookMetrics Metrics();

protected:
    void Invalidate() override { update(); }
    QObject* Sender() override { return this; }
    void RunSlide(const std::vector<TSlideStep>& steps) override;
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void leaveEvent(QEvent*) override;

private:
    void Render(ui::TBitmap& bitmap);
    void DrawButton(ui::TCanvas& canvas, const TOutlookIcons& group, bool pressed);
    void DrawIconArea(ui::TCanvas& canvas, const ui::TRect& area);
    void DrawIcons(ui::TCanvas& canvas, const TOutlookIcons& group);
    void DrawArrow(ui::TCanvas& canvas, const ui::TRect& rect, bool pressed, const char* resource);

    ui::TFont buttonFont_, iconFont_;
    ui::TColor color_ = ui::clBtnShadow;
    ui::TBitmap background_;
    ui::TBitmap picture_;  // the last paint
    ui::TBitmap screen_;   // what the widget shows
};

}  // namespace orrisel::controls
