/*
 * Gives a drawing API over QPainter whose painter is made lazily on the first drawing call and
 * ended by Release, so the device can be resized or read between drawings. Pen, brush, font, clip
 * and pen position live in the canvas, and each call converts them to Qt values as it draws. A
 * clip set before the painter exists is applied when Painter() creates one. Rectangles exclude
 * their right and bottom edges, so the calls subtract one wherever Qt would include them.
 */
#include "platform/ui/Canvas.h"

#include <QFontMetrics>
#include <algorithm>
#include <cstdlib>

#include "platform/os/Exception.h"
#include "platform/ui/QtText.h"

namespace orrisel::ui {

void TCanvas::Release() {
    if (painter_) painter_->end();
    painter_.reset();
}

void TCanvas::SetDevice(QPaintDevice* device) {
    Release();
    device_ = device;
    // The clip is reset with the device, so ClipRect reports the whole new device again.
    clipped_ = false;
}

QPainter& TCanvas::Painter() {
    if (!painter_) {
        // A canvas with no device, such as a default-constructed one, throws on any drawing.
        if (!device_) throw Exception("Canvas does not allow drawing");
        painter_ = std::make_unique<QPainter>(device_);
        if (clipped_) painter_->setClipRect(clip_.ToQRect());
    }
    return *painter_;
}

TRect TCanvas::ClipRect() const {
    if (clipped_) return clip_;
    return device_ ? TRect{0, 0, device_->width(), device_->height()} : TRect{};
}

void TCanvas::SetClipRect(const TRect& rect) {
    clip_ = rect;
    clipped_ = true;
    if (painter_) painter_->setClipRect(rect.ToQRect());
}

void TCanvas::ResetClip() {
    clipped_ = false;
    // clip_ is kept but ignored until the next SetClipRect.
    if (painter_) painter_->setClipping(false);
}

void TCanvas::ApplyPen(QPainter& p) {
    QPen pen(ToQColor(pen_.Color));
    // Width 1 becomes Qt's cosmetic width 0, which is always one device pixel. FlatCap stops lines
    // from reaching past their ends.
    pen.setWidth(pen_.Width > 1 ? pen_.Width : 0);
    pen.setCapStyle(Qt::FlatCap);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
}

void TCanvas::FillRect(const TRect& rect) {
    if (rect.IsEmpty() || brush_.Style == TBrushStyle::Clear) return;
    Painter().fillRect(rect.ToQRect(), ToQColor(brush_.Color));
}

void TCanvas::FrameRect(const TRect& rect) {
    if (rect.IsEmpty()) return;
    QColor color = ToQColor(brush_.Color);
    QPainter& p = Painter();
    // Four 1-pixel bands on the inside edge. With Left 0 and Right 10, the right band lies at x 9,
    // because Right is excluded.
    p.fillRect(QRect(rect.Left, rect.Top, rect.Width(), 1), color);
    p.fillRect(QRect(rect.Left, rect.Bottom - 1, rect.Width(), 1), color);
    p.fillRect(QRect(rect.Left, rect.Top, 1, rect.Height()), color);
    p.fillRect(QRect(rect.Right - 1, rect.Top, 1, rect.Height()), color);
}

void TCanvas::Rectangle(const TRect& rect) {
    FillRect(rect);
    if (rect.IsEmpty()) return;
    QPainter& p = Painter();
    ApplyPen(p);
    // A cosmetic pen outlines width+1 pixels, so drawing a rectangle one smaller keeps the outline
    // inside the right and bottom edges.
    p.drawRect(QRect(rect.Left, rect.Top, rect.Width() - 1, rect.Height() - 1));
}

void TCanvas::LineTo(int x, int y) {
    TPoint from = penPos_;
    penPos_ = {x, y};
    // dy is negative so that err = dx + dy balances both axes in the all-octant form of
    // Bresenham's algorithm.
    int dx = std::abs(x - from.X), dy = -std::abs(y - from.Y);
    int sx = from.X < x ? 1 : -1, sy = from.Y < y ? 1 : -1;
    // A wide pen stamps a square on each point. Width 3 gives offset 1, which covers cx-1 to cx+1.
    int width = std::max(1, pen_.Width), offset = (width - 1) / 2;
    QPainter& p = Painter();
    QColor color = ToQColor(pen_.Color);
    // Bresenham's steps, stopping before the end point.
    for (int cx = from.X, cy = from.Y, err = dx + dy; cx != x || cy != y;) {
        p.fillRect(QRect(cx - offset, cy - offset, width, width), color);
        // Traced from (0,0) to (3,1): err starts at 2, the loop stamps (0,0), (1,0) and (2,1), and
        // it stops at (3,1). When from equals the end point, nothing is drawn.
        int e2 = 2 * err;
        if (e2 >= dy) { err += dy; cx += sx; }
        if (e2 <= dx) { err += dx; cy += sy; }
    }
}

void TCanvas::SetPixel(int x, int y, TColor color) {
    Painter().fillRect(QRect(x, y, 1, 1), ToQColor(color));
}

int TCanvas::TextWidth(const std::string& text) {
    return QFontMetrics(font_.ToQFont()).horizontalAdvance(ToQString(text));
}

// The height depends only on the font, so the text is not used.
int TCanvas::TextHeight(const std::string&) {
    return QFontMetrics(font_.ToQFont()).height();
}

void TCanvas::DrawTextBackground(QPainter& p, const QRect& rect) {
    // Transparent text or a Clear brush leaves the background as it was.
    if (!transparentText_ && brush_.Style == TBrushStyle::Solid)
        p.fillRect(rect, ToQColor(brush_.Color));
}

void TCanvas::TextOut(int x, int y, const std::string& text) {
    QPainter& p = Painter();
    QFont font = font_.ToQFont();
    QFontMetrics metrics(font);
    QString qtext = ToQString(text);
    DrawTextBackground(p, QRect(x, y, metrics.horizontalAdvance(qtext), metrics.height()));
    p.setFont(font);
    p.setPen(ToQColor(font_.Color()));
    // drawText expects a baseline, so the ascent moves the top y down to it. The pen position then
    // moves to the end of the text on the same row.
    p.drawText(QPoint(x, y + metrics.ascent()), qtext);
    penPos_ = {x + metrics.horizontalAdvance(qtext), y};
}

void TCanvas::TextRect(const TRect& clip, int x, int y, const std::string& text) {
    QPainter& p = Painter();
    p.save();
    // Intersecting keeps any canvas clip in force, and restore removes the added clip afterwards.
    p.setClipRect(clip.ToQRect(), Qt::IntersectClip);
    DrawTextBackground(p, clip.ToQRect());
    // The whole clip already has its background, so TextOut runs transparent to skip a second
    // fill. The caller's setting is then restored.
    bool transparent = transparentText_;
    transparentText_ = true;
    TextOut(x, y, text);
    transparentText_ = transparent;
    p.restore();
}

namespace {

// Vertical centring and bottom alignment apply only with DT_SINGLELINE; otherwise text starts at
// the top. An & is shown as an underlined mnemonic unless DT_NOPREFIX is set.
int QtTextFlags(unsigned flags) {
    int qt = 0;
    if (flags & DT_CENTER) qt |= Qt::AlignHCenter;
    else if (flags & DT_RIGHT) qt |= Qt::AlignRight;
    else qt |= Qt::AlignLeft;
    if ((flags & DT_SINGLELINE) && (flags & DT_VCENTER)) qt |= Qt::AlignVCenter;
    else if ((flags & DT_SINGLELINE) && (flags & DT_BOTTOM)) qt |= Qt::AlignBottom;
    else qt |= Qt::AlignTop;
    if (flags & DT_SINGLELINE) qt |= Qt::TextSingleLine;
    else if (flags & DT_WORDBREAK) qt |= Qt::TextWordWrap;
    if (flags & DT_EXPANDTABS) qt |= Qt::TextExpandTabs;
    if (!(flags & DT_NOPREFIX)) qt |= Qt::TextShowMnemonic;
    return qt;
}

}  // namespace

int TCanvas::DrawText(const std::string& text, TRect& rect, unsigned flags) {
    QFont font = font_.ToQFont();
    QFontMetrics metrics(font);
    QString qtext = ToQString(text);
    if ((flags & DT_END_ELLIPSIS) && !(flags & DT_WORDBREAK))
        qtext = metrics.elidedText(qtext, Qt::ElideRight, std::max(0, rect.Width()));
    int qtFlags = QtTextFlags(flags);
    if (flags & DT_CALCRECT) {
        // Without word break, a 1<<20-wide box keeps lines from wrapping. The rect keeps its
        // top-left corner: text 120 wide and 16 high at Left 10, Top 5 gives Right 130 and Bottom
        // 21.
        int width = (flags & DT_WORDBREAK) ? std::max(1, rect.Width()) : 1 << 20;
        QRect bound = metrics.boundingRect(QRect(rect.Left, rect.Top, width, 1 << 20),
                                           qtFlags & ~(Qt::AlignHCenter | Qt::AlignRight), qtext);
        rect.Right = rect.Left + bound.width();
        rect.Bottom = rect.Top + bound.height();
        return bound.height();
    }
    QPainter& p = Painter();
    p.save();
    // DT_NOCLIP lets the text spill outside rect.
    if (!(flags & DT_NOCLIP)) p.setClipRect(rect.ToQRect(), Qt::IntersectClip);
    QRect area = rect.ToQRect();
    QRect bound = metrics.boundingRect(area, qtFlags, qtext);
    // Only the text's own bounds get the background, not the whole rect.
    DrawTextBackground(p, bound);
    if (flags & DT_RTLREADING) p.setLayoutDirection(Qt::RightToLeft);
    p.setFont(font);
    p.setPen(ToQColor(font_.Color()));
    p.drawText(area, qtFlags, qtext);
    p.restore();
    return bound.height();
}

void TCanvas::Draw(int x, int y, const QImage& image) {
    Painter().drawImage(QPoint(x, y), image);
}

void TCanvas::StretchDraw(const TRect& dest, const QImage& image) {
    Painter().drawImage(dest.ToQRect(), image);
}

void TCanvas::CopyRect(const TRect& dest, const QImage& source, const TRect& sourceRect) {
    Painter().drawImage(dest.ToQRect(), source, sourceRect.ToQRect());
}

void Frame3D(TCanvas& canvas, TRect& rect, TColor top, TColor bottom, int width) {
    // Right and Bottom drop by one so the lines fall on the last pixels inside the rect, and they
    // rise again at the end. Each pass insets the rect by one, so width 2 shrinks rect by 2 on
    // every side.
    --rect.Bottom;
    --rect.Right;
    for (; width > 0; --width) {
        canvas.Pen().Color = top;
        // Because LineTo leaves out its end point, the top-right and bottom-left corners end up in
        // the bottom colour.
        canvas.MoveTo(rect.Left, rect.Bottom);
        canvas.LineTo(rect.Left, rect.Top);
        canvas.LineTo(rect.Right, rect.Top);
        canvas.Pen().Color = bottom;
        canvas.LineTo(rect.Right, rect.Bottom);
        // Left - 1 lets the bottom line, which stops before its end point, still reach the left
        // column.
        canvas.LineTo(rect.Left - 1, rect.Bottom);
        rect = rect.Inflated(-1, -1);
    }
    ++rect.Bottom;
    ++rect.Right;
}

}  // namespace orrisel::ui
