/*
 * A sidebar of group buttons in which the open group shows its items below its button and the
 * later buttons stack at the bottom. TOutlookBarLogic holds the groups, the selection and the
 * press and hover state, and Layout computes every rectangle. Items and groups call Changed
 * whenever they are edited. TOutlookBar renders into picture_ on paint, copies that into screen_,
 * and feeds Qt mouse events to MouseDown, MouseMove and MouseUp. With smooth scrolling on,
 * changing groups first plays the SlideSteps frames through RunSlide.
 */
#include "controls/OutlookBar.h"

#include <QMouseEvent>
#include <QPainter>
#include <chrono>
#include <thread>

#include "controls/UiUtils.h"
#include "platform/ui/Resources.h"

namespace orrisel::controls {

using ui::TCanvas;
using ui::TRect;

namespace {

// Width and height taken for an item with no image, so it still fills a 32-pixel slot in the
// layout.
constexpr int DefaultIconSize = 32;
// Olive marks the see-through pixels of the arrow pictures.
constexpr ui::TColor ArrowMaskColor = ui::clOlive;

int IconWidth(const QImage& icon) { return icon.isNull() ? DefaultIconSize : icon.width(); }
int IconHeight(const QImage& icon) { return icon.isNull() ? DefaultIconSize : icon.height(); }

}  // namespace

// Every setter ends in bar_->Changed(), so editing any item redraws the bar, and opens the first
// group if none is open yet.
void TOutlookIcon::SetIcon(const QImage& icon) { icon_ = icon; bar_->Changed(); }
void TOutlookIcon::SetDisabledIcon(const QImage& icon) { disabledIcon_ = icon; bar_->Changed(); }
void TOutlookIcon::SetSelectedIcon(const QImage& icon) { selectedIcon_ = icon; bar_->Changed(); }
void TOutlookIcon::SetCaption(const std::string& caption) { caption_ = caption; bar_->Changed(); }
void TOutlookIcon::SetEnabled(bool enabled) { enabled_ = enabled; bar_->Changed(); }

void TOutlookIcon::Assign(const TOutlookIcon& other) {
    icon_ = other.icon_;
    selectedIcon_ = other.selectedIcon_;
    disabledIcon_ = other.disabledIcon_;
    caption_ = other.caption_;
    enabled_ = other.enabled_;
    bar_->Changed();
}

void TOutlookIcons::SetCaption(const std::string& caption) {
    caption_ = caption;
    bar_->Changed();
}

// Items are held by unique_ptr, so the returned reference stays valid while items_ grows. SetIcon
// and SetCaption each call Changed.
TOutlookIcon& TOutlookIcons::Add(const std::string& caption, const QImage& icon) {
    items_.push_back(std::make_unique<TOutlookIcon>(bar_));
    TOutlookIcon& item = *items_.back();
    item.SetIcon(icon);
    item.SetCaption(caption);
    return item;
}

void TOutlookIcons::Clear() {
    items_.clear();
    bar_->Changed();
}

void TOutlookIcons::Assign(const TOutlookIcons& other) {
    items_.clear();
    caption_ = other.caption_;
    for (const auto& item : other.items_) Add().Assign(*item);
    bar_->Changed();
}

// Groups get this bar as their owner, so SetCaption here already runs Changed, which opens the
// group when it is the first one.
TOutlookIcons& TOutlookBarLogic::AddGroup(const std::string& caption) {
    groups_.push_back(std::make_unique<TOutlookIcons>(this));
    groups_.back()->SetCaption(caption);
    return *groups_.back();
}

// With groups but none open, SetSelectedButton(0) opens the first. That call runs Changed again
// with selectedButton_ now 0, so it does not recurse further.
void TOutlookBarLogic::Changed() {
    if (!groups_.empty() && selectedButton_ < 0) SetSelectedButton(0);
    Invalidate();
}

// Ignores an index that is out of range or already open. The slide frames come from the old layout
// and are played before the switch; OnChange fires after the switch.
void TOutlookBarLogic::SetSelectedButton(int value) {
    if (value < 0 || value >= GroupCount() || value == selectedButton_) return;
    if (smoothScrolling_) {
        std::vector<TSlideStep> steps = SlideSteps(value);
        if (!steps.empty()) {
            // Clears sliding_ when the block ends, even if RunSlide throws, so paintEvent goes
            // back to rendering.
            struct Reset {
                TOutlookBarLogic* bar;
                ~Reset() { bar->sliding_ = false; }
            } reset{this};
            sliding_ = true;
            RunSlide(steps);
        }
    }
    selectedButton_ = value;
    selectedIcon_ = -1;
    firstVisible_ = 0;
    Changed();
    ui::Fire(OnChange, Sender());
}

// -1 clears the selection in any state. Any other value must be a new index inside the open group,
// so in a group of 5 items a value of 5, or a repeat, does nothing.
void TOutlookBarLogic::SetSelectedIcon(int value) {
    if (value != -1) {
        if (selectedButton_ < 0 || value == selectedIcon_ || value < 0 || value >= Group(selectedButton_).Count())
            return;
    }
    selectedIcon_ = value;
    Invalidate();
    ui::Fire(OnChange, Sender());
}

// Height 301, buttons 20 high, three groups with group 0 open: top = 301 - 2 * 21 = 259, so the
// other two buttons start at 259 and 280.
void TOutlookBarLogic::Layout(int width, int height, const TOutlookMetrics& metrics) {
    width_ = width;
    height_ = height;
    // Reset first, so with no open group there is no icon area and no arrow, and items of closed
    // groups keep empty rects that HitTest cannot hit.
    iconArea_ = upArrow_ = downArrow_ = {};
    drawnIcons_ = 0;
    const TRect c = ClientRect();
    const int clientHeight = height - 1;
    TRect r{c.Left, c.Top, c.Right, c.Top + buttonHeight_};
    for (int i = 0; i < GroupCount(); ++i) {
        TOutlookIcons& group = Group(i);
        group.ButtonRect = r;
        for (int j = 0; j < group.Count(); ++j) group.Item(j).FrameRect = group.Item(j).CaptionRect = {};
        if (i != selectedButton_) {
            r = {c.Left, r.Bottom + 1, c.Right, r.Bottom + 1 + buttonHeight_};
            continue;
        }
        // The buttons after the open group stack at the bottom.
        int top = clientHeight + 1 - (GroupCount() - i - 1) * (buttonHeight_ + 1);
        iconArea_ = {c.Left, r.Bottom, c.Right, top};
        LayoutIcons(group, iconArea_, metrics);
        r = {c.Left, top, c.Right, top + buttonHeight_};
    }
}

// While sliding this places nothing, which leaves the items with Layout's empty rects and
// drawnIcons_ at zero.
void TOutlookBarLogic::LayoutIcons(TOutlookIcons& group, const TRect& area, const TOutlookMetrics& metrics) {
    if (sliding_) return;
    const TRect c = ClientRect();
    const TRect wide = area.Inflated(1, 0);
    const int captionLeft = c.Left + 2, captionRight = c.Right - 2, captionWidth = captionRight - captionLeft;
    int y = area.Top + topSpacing_;
    for (int j = firstVisible_; j < group.Count(); ++j) {
        TOutlookIcon& icon = group.Item(j);
        int iw = IconWidth(icon.Icon()), ih = IconHeight(icon.Icon());
        int captionHeight = wordWrap_ && metrics.wrappedHeight ? metrics.wrappedHeight(icon.Caption(), captionWidth)
                                                               : metrics.lineHeight;
        // A 32-pixel icon with a 13-pixel caption and spacing 10 takes 32 + 4 + 13 + 10 = 59
        // pixels.
        int itemHeight = ih + 4 + captionHeight + spacing_;
        // The first item that would reach the area's bottom ends the loop and brings the down
        // arrow, placed 5 to 20 pixels in from the bottom-right corner.
        if (y + itemHeight >= area.Bottom) {
            downArrow_ = {wide.Right - 20, wide.Bottom - 20, wide.Right - 5, wide.Bottom - 5};
            break;
        }
        int x = (captionWidth - iw) / 2;
        icon.FrameRect = {x - 2, y, x + iw + 2, y + ih + 4};
        // Captions start 36 pixels below the item's top, whatever the icon.
        icon.CaptionRect = {captionLeft, y + 36, captionRight, y + itemHeight};
        ++drawnIcons_;
        y += itemHeight;
    }
    if (firstVisible_ > 0) upArrow_ = {wide.Right - 20, wide.Top + 5, wide.Right - 5, wide.Top + 20};
}

// Arrows are tested first because they lie over the icon area, then buttons, then the open group's
// items by frame or caption. The down arrow is index 0 and the up arrow 1.
THit TOutlookBarLogic::HitTest(ui::TPoint p) const {
    if (upArrow_.Contains(p)) return {THit::Arrow, 1};
    if (downArrow_.Contains(p)) return {THit::Arrow, 0};
    for (int i = 0; i < GroupCount(); ++i)
        if (Group(i).ButtonRect.Contains(p)) return {THit::Button, i};
    if (selectedButton_ >= 0) {
        const TOutlookIcons& group = Group(selectedButton_);
        for (int j = 0; j < group.Count(); ++j)
            if (group.Item(j).FrameRect.Contains(p) || group.Item(j).CaptionRect.Contains(p)) return {THit::Icon, j};
    }
    return {};
}

void TOutlookBarLogic::MouseDown(ui::TPoint p) {
    pressed_ = HitTest(p);
    hot_.kind = THit::None;
    Invalidate();
}

void TOutlookBarLogic::MouseMove(ui::TPoint p) {
    THit hit = HitTest(p);
    if (hit == hot_) return;
    hot_ = hit;
    Invalidate();
}

// The release point decides, wherever the press was.
void TOutlookBarLogic::MouseUp(ui::TPoint p) {
    THit hit = HitTest(p);
    switch (hit.kind) {
        case THit::Button: SetSelectedButton(hit.index); break;
        // OnIconClick fires for a disabled item too; only an enabled item becomes selected.
        case THit::Icon:
            if (selectedButton_ >= 0 && Group(selectedButton_).Item(hit.index).Enabled()) SetSelectedIcon(hit.index);
            ui::Fire(OnIconClick, Sender());
            break;
        case THit::Arrow:
            // Up stops at the first item. Down adds one, and the down arrow is only laid out while
            // items overflow the area.
            firstVisible_ = hit.index == 1 ? std::max(0, firstVisible_ - 1) : firstVisible_ + 1;
            break;
        case THit::None: break;
    }
    pressed_.kind = THit::None;
    hot_.kind = THit::None;
    Invalidate();
}

void TOutlookBarLogic::MouseLeave() {
    if (hot_.kind != THit::Icon) return;
    hot_.kind = THit::None;
    Invalidate();
}

int TOutlookBarLogic::BottomBelow(int group) const {
    return group == GroupCount() - 1 ? height_ - 1 : Group(group + 1).ButtonRect.Top - 1;
}

// Frames move 5 pixels each. The list is empty when no group is open, the target is invalid or
// already open, or the icon area is empty, and then the switch happens at once.
std::vector<TSlideStep> TOutlookBarLogic::SlideSteps(int target) const {
    std::vector<TSlideStep> steps;
    int old = selectedButton_;
    if (old < 0 || target < 0 || target >= GroupCount() || target == old || iconArea_.IsEmpty()) return steps;
    TRect area = iconArea_, source = area, dest = area;
    const TRect& targetButton = Group(target).ButtonRect;
    if (target > old) {  // the target's button and those above it rise
        source.Bottom = dest.Bottom = targetButton.Bottom;
        // Each frame copies the area 5 pixels higher and paints the strip below it, down to
        // BottomBelow(target), as empty area; a 200-pixel area gives 40 frames.
        while (area.Bottom >= area.Top + 5) {
            source.Top += 5;
            dest.Bottom -= 5;
            area.Bottom -= 5;
            steps.push_back({source, dest, {area.Left, dest.Bottom, area.Right, BottomBelow(target)}});
        }
    } else {  // the buttons below the target sink
        // The band under the target's button moves down 5 pixels a frame, and the strip it leaves
        // above is painted as empty area.
        source.Top = dest.Top = targetButton.Bottom + 1;
        int limit = (old == GroupCount() - 1 ? height_ - 1 : Group(old + 1).ButtonRect.Top) - 1;
        while (limit - Group(old).ButtonRect.Height() - 2 >= dest.Top) {
            source.Bottom -= 5;
            dest.Top += 5;
            steps.push_back({source, dest, {area.Left, targetButton.Bottom + 1, area.Right, dest.Top - 1}});
        }
    }
    return steps;
}

TOutlookBar::TOutlookBar(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true);
    resize(100, 300);
}

// The button height follows the font: the height of "Wg", which has a tall letter and one that
// drops below the line, plus 4.
void TOutlookBar::SetButtonFont(const ui::TFont& font) {
    buttonFont_ = font;
    TCanvas measure;
    measure.Font() = font;
    SetButtonHeight(measure.TextHeight("Wg") + 4);
    update();
}

void TOutlookBar::SetIconFont(const ui::TFont& font) {
    iconFont_ = font;
    update();
}

void TOutlookBar::SetColor(ui::TColor color) {
    if (color == color_) return;
    color_ = color;
    update();
}

void TOutlookBar::SetBackground(const QImage& picture) {
    background_.Assign(picture);
    update();
}

// The measuring canvas is shared into the lambda, so wrappedHeight stays usable after this
// returns; DT_CALCRECT yields the wrapped caption's height at that width.
TOutlookMetrics TOutlookBar::Metrics() {
    auto measure = std::make_shared<TCanvas>();
    measure->Font() = iconFont_;
    TOutlookMetrics metrics;
    metrics.lineHeight = measure->TextHeight("Wg");
    metrics.wrappedHeight = [measure](const std::string& caption, int width) {
        TRect rect{0, 0, width, 0};
        return measure->DrawText(caption, rect, ui::DT_CALCRECT | ui::DT_CENTER | ui::DT_WORDBREAK);
    };
    return metrics;
}

// A pressed button swaps its bevel colours and moves its caption one pixel right and down.
void TOutlookBar::DrawButton(TCanvas& canvas, const TOutlookIcons& group, bool pressed) {
    TRect r = group.ButtonRect;
    canvas.Brush() = {ui::clBtnFace, ui::TBrushStyle::Solid};
    canvas.Font() = buttonFont_;
    canvas.FillRect(r);
    if (pressed) {
        ui::Frame3D(canvas, r, ui::clBtnShadow, ui::clBtnHighlight, 1);
        r = r.Offset(1, 1);
    } else {
        ui::Frame3D(canvas, r, ui::clBtnHighlight, ui::clBtnShadow, 1);
    }
    canvas.Font().SetColor(ui::clBtnText);
    canvas.Brush().Style = ui::TBrushStyle::Clear;
    canvas.DrawText(group.Caption(), r, ui::DT_CENTER | ui::DT_VCENTER | ui::DT_SINGLELINE);
    canvas.Brush().Style = ui::TBrushStyle::Solid;
}

// The background picture is tiled from the area's top-left and clipped to the area; without one,
// the area is filled with Color. Also sets the font that DrawIcons writes with.
void TOutlookBar::DrawIconArea(TCanvas& canvas, const TRect& area) {
    if (!background_.Empty()) {
        const QImage& tile = background_.Image();
        canvas.SetClipRect(area);
        for (int y = area.Top; y < area.Bottom; y += tile.height())
            for (int x = area.Left; x < area.Right; x += tile.width()) canvas.Draw(x, y, tile);
        canvas.ResetClip();
    } else {
        canvas.Brush() = {color_, ui::TBrushStyle::Solid};
        canvas.FillRect(area);
    }
    canvas.Font() = iconFont_;
    TRect frame = area.Inflated(1, 0);
    ui::Frame3D(canvas, frame, ui::clBlack, ui::clBtnHighlight, 1);
}

// A raised FrameStyle bevels the hovered item outward while nothing is pressed; a lowered style,
// or a pressed item, draws it sunken. Arrows come last so they sit over the items.
void TOutlookBar::DrawIcons(TCanvas& canvas, const TOutlookIcons& group) {
    for (int j = FirstDrawnIcon(); j < FirstDrawnIcon() + DrawnIconCount(); ++j) {
        const TOutlookIcon& icon = group.Item(j);
        TRect frame = icon.FrameRect;
        if (!icon.Icon().isNull()) canvas.Draw(frame.Left + 2, frame.Top + 2, icon.Icon());
        bool pressedIcon = Pressed().kind == THit::Icon && Pressed().index == j;
        bool hotIcon = Hot().kind == THit::Icon && Hot().index == j;
        if (pressedIcon || hotIcon) {
            if (FrameStyle() == TBevelCut::bvRaised && Pressed().kind == THit::None)
                ui::Frame3D(canvas, frame, ui::clBtnHighlight, ui::clBtnShadow, 1);
            else if (FrameStyle() == TBevelCut::bvLowered || Pressed().kind == THit::Icon)
                ui::Frame3D(canvas, frame, ui::clBtnShadow, ui::clBtnHighlight, 1);
        }
        if ((j == SelectedIcon() && Pressed().kind == THit::None) || pressedIcon) canvas.Font().SetStyle(0);
        TRect caption = icon.CaptionRect;
        canvas.Brush().Style = ui::TBrushStyle::Clear;
        canvas.DrawText(icon.Caption(), caption,
                        WordWrap() ? ui::DT_CENTER | ui::DT_WORDBREAK
                                   : ui::DT_CENTER | ui::DT_SINGLELINE | ui::DT_END_ELLIPSIS);
        canvas.Brush().Style = ui::TBrushStyle::Solid;
        canvas.Font().SetStyle(0);
    }
    if (!DownArrowRect().IsEmpty()) DrawArrow(canvas, DownArrowRect(), Pressed() == THit{THit::Arrow, 0}, "OB_DOWN");
    if (!UpArrowRect().IsEmpty()) DrawArrow(canvas, UpArrowRect(), Pressed() == THit{THit::Arrow, 1}, "OB_UP");
}

// Draws the face, a black outline, and a bevel inside that sinks when pressed. The 10 by 10 arrow
// picture goes at the inner top-left, with its olive pixels left out.
void TOutlookBar::DrawArrow(TCanvas& canvas, const TRect& rect, bool pressed, const char* resource) {
    canvas.Brush() = {ui::clBtnFace, ui::TBrushStyle::Solid};
    canvas.FillRect(rect);
    canvas.Brush().Color = ui::clBlack;
    canvas.FrameRect(rect);
    TRect inner = rect.Inflated(-1, -1);
    if (pressed) ui::Frame3D(canvas, inner, ui::clBtnShadow, ui::clBtnHighlight, 1);
    else ui::Frame3D(canvas, inner, ui::clBtnHighlight, ui::clBtnShadow, 1);
    canvas.Brush().Color = ui::clBtnFace;
    DrawBitmapRectTransparent(canvas, SharedResourceImage(resource), ArrowMaskColor,
                              {0, 0, 10, 10}, ui::Bounds(inner.Left, inner.Top, 10, 11));
}

// Lays the bar out anew at the current size and fonts on every render, so each paint shows the
// latest changes.
void TOutlookBar::Render(ui::TBitmap& bitmap) {
    Layout(width(), height(), Metrics());
    bitmap.SetSize(width(), height());
    TCanvas& canvas = bitmap.Canvas();
    canvas.ResetClip();
    canvas.Brush() = {color_, ui::TBrushStyle::Solid};
    TRect all{0, 0, width(), height()};
    canvas.FillRect(all);
    ui::Frame3D(canvas, all, ui::clBtnShadow, ui::clBtnHighlight, 1);
    for (int i = 0; i < GroupCount(); ++i) {
        DrawButton(canvas, Group(i), Pressed() == THit{THit::Button, i});
        if (i != SelectedButton()) continue;
        DrawIconArea(canvas, IconArea());
        DrawIcons(canvas, Group(i));
    }
}

void TOutlookBar::PaintTo(ui::TBitmap& bitmap) { Render(bitmap); }

// Returns without animating unless picture_ matches the current size and the widget is shown. Each
// frame copies from picture_, the last full render, into screen_ and repaints at once.
void TOutlookBar::RunSlide(const std::vector<TSlideStep>& steps) {
    if (picture_.Width() != width() || picture_.Height() != height() || !isVisible()) return;
    for (const TSlideStep& step : steps) {
        TCanvas& canvas = screen_.Canvas();
        canvas.CopyRect(step.dest, picture_.Image(), step.source);
        DrawIconArea(canvas, step.uncovered);
        screen_.Image();
        repaint();
        // No events are handled while the buttons slide.
        if (ScrollDelay() > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ScrollDelay()));
    }
}

// While sliding, nothing new is rendered, so the frames RunSlide put in screen_ stay on screen.
void TOutlookBar::paintEvent(QPaintEvent*) {
    if (!Sliding()) {
        Render(picture_);
        screen_.Assign(picture_.Image());
    }
    QPainter(this).drawImage(0, 0, screen_.Image());
}

void TOutlookBar::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return QWidget::mousePressEvent(e);
    MouseDown({e->position().toPoint().x(), e->position().toPoint().y()});
}

void TOutlookBar::mouseMoveEvent(QMouseEvent* e) {
    MouseMove({e->position().toPoint().x(), e->position().toPoint().y()});
}

void TOutlookBar::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(e);
    MouseUp({e->position().toPoint().x(), e->position().toPoint().y()});
}

// Treated as another press before OnDblClick; the selection still comes from the release that
// follows.
void TOutlookBar::mouseDoubleClickEvent(QMouseEvent* e) {
    mousePressEvent(e);
    ui::Fire(OnDblClick, this);
}

void TOutlookBar::leaveEvent(QEvent*) { MouseLeave(); }

}  // namespace orrisel::controls
