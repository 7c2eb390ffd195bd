#pragma once
// A drawing surface over QPainter with the geometry layouts rely on: rectangles
// exclude their right and bottom edge, LineTo leaves out its end point, text
// is CP949 and its background follows the brush.
#include <QImage>
#include <QPainter>
#include <memory>
#include <string>

#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/Geometry.h"

namespace orrisel::ui {

struct TPen {
    TColor Color = clBlack;
    int Width = 1;
};

enum class TBrushStyle { Solid, Clear };

struct TBrush {
    TColor Color = clWhite;
    TBrushStyle Style = TBrushStyle::Solid;
};

enum class TAlignment { taLeftJustify, taRightJustify, taCenter };

// Flags of DrawText.
enum : unsigned {
    DT_LEFT = 0x0, DT_CENTER = 0x1, DT_RIGHT = 0x2, DT_VCENTER = 0x4, DT_BOTTOM = 0x8,
    DT_WORDBREAK = 0x10, DT_SINGLELINE = 0x20, DT_EXPANDTABS = 0x40, DT_NOCLIP = 0x100,
    DT_CALCRECT = 0x400, DT_NOPREFIX = 0x800, DT_END_ELLIPSIS = 0x8000, DT_RTLREADING = 0x20000,
};

class TCanvas {
public:
    explicit TCanvas(QPaintDevice* device = nullptr) : device_(device) {}
    ~TCanvas() { Release(); }
    TCanvas(const TCanvas&) = delete;
    TCanvas& operator=(const TCanvas&) = delete;

    // Ends painting; the device may then be resized or read.
    void Release();
    void SetDevice(QPaintDevice* device);

    TFont& Font() { return font_; }
    TPen& Pen() { return pen_; }
    TBrush& Brush() { return brush_; }
    // Text background: transparent draws the glyphs only.
    void SetTransparentText(bool transparent) { transparentText_ = transparent; }
    bool TransparentText() const { return transparentText_; }

    TRect ClipRect() const;
    void SetClipRect(const TRect& rect);
    void ResetClip();

    void FillRect(const TRect& rect);
    void FrameRect(const TRect& rect);     // 1-pixel frame in the brush colour
    void Rectangle(const TRect& rect);     // pen outline, brush inside
    void MoveTo(int x, int y) { penPos_ = {x, y}; }
    void LineTo(int x, int y);
    TPoint PenPos() const { return penPos_; }
    void SetPixel(int x, int y, TColor color);

    int TextWidth(const std::string& text);
    int TextHeight(const std::string& text);
    void TextOut(int x, int y, const std::string& text);
    void TextRect(const TRect& clip, int x, int y, const std::string& text);
    // Lays the text out in `rect` by the DT_ flags; with DT_CALCRECT only
    // measures, widening or lowering `rect`. Returns the text height.
    int DrawText(const std::string& text, TRect& rect, unsigned flags);

    void Draw(int x, int y, const QImage& image);
    void StretchDraw(const TRect& dest, const QImage& image);
    void CopyRect(const TRect& dest, const QImage& source, const TRect& sourceRect);

    QPainter& Painter();

private:
    void ApplyPen(QPainter& p);
    void DrawTextBackground(QPainter& p, const QRect& rect);

    QPaintDevice* device_;
    std::unique_ptr<QPainter> painter_;
    TFont font_;
    TPen pen_;
    TBrush brush_;
    TPoint penPos_;
    bool transparentText_ = false;
    bool clipped_ = false;
    TRect clip_;
};

// A bevel of `width` pixels just inside `rect`, top-left in `top` and
// bottom-right in `bottom`; `rect` shrinks to the area inside the bevel.
void Frame3D(TCanvas& canvas, TRect& rect, TColor top, TColor bottom, int width);

}  // namespace orrisel::ui
