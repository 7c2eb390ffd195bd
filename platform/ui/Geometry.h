/*
 * Integer points and rectangles whose Right and Bottom lie just outside, with conversion to and
 * from Qt's position-and-size form.
 */
#pragma once
// Rectangles as the drawing code thinks of them: the right and bottom edges
// lie outside the rectangle.
#include <QPoint>
#include <QRect>

namespace orrisel::ui {

struct TPoint {
    int X = 0;
    int Y = 0;
    friend bool operator==(const TPoint&, const TPoint&) = default;
};

struct TRect {
    int Left = 0;
    int Top = 0;
    int Right = 0;
    int Bottom = 0;

    int Width() const { return Right - Left; }
    int Height() const { return Bottom - Top; }
    // Zero-size and inverted rectangles both count as empty.
    bool IsEmpty() const { return Right <= Left || Bottom <= Top; }
    // For Bounds(10, 20, 30, 40), that is {10, 20, 40, 60}, the point (40, 20) lies outside.
    bool Contains(TPoint p) const { return p.X >= Left && p.X < Right && p.Y >= Top && p.Y < Bottom; }
    TRect Inflated(int dx, int dy) const { return {Left - dx, Top - dy, Right + dx, Bottom + dy}; }
    TRect Offset(int dx, int dy) const { return {Left + dx, Top + dy, Right + dx, Bottom + dy}; }
    // Built from width and height because QRect::right() is inclusive and would be one less than
    // Right.
    QRect ToQRect() const { return QRect(Left, Top, Width(), Height()); }
    static TRect FromQRect(const QRect& r) { return {r.left(), r.top(), r.left() + r.width(), r.top() + r.height()}; }
    friend bool operator==(const TRect&, const TRect&) = default;
};

inline TRect Bounds(int left, int top, int width, int height) {
    return {left, top, left + width, top + height};
}

}  // namespace orrisel::ui
