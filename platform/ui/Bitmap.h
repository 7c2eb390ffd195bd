#pragma once
// An off-screen picture with its own canvas. Resizing keeps the top-left
// content; reading pixels or the image ends the canvas's painting first.
#include <QImage>
#include <string>

#include "platform/ui/Canvas.h"

namespace orrisel::ui {

class TBitmap {
public:
    TBitmap() : image_(0, 0, QImage::Format_RGB32) {}
    TBitmap(int width, int height);
    explicit TBitmap(QImage image);
    TBitmap(const TBitmap&) = delete;
    TBitmap& operator=(const TBitmap&) = delete;

    int Width() const { return image_.width(); }
    int Height() const { return image_.height(); }
    bool Empty() const { return image_.isNull() || image_.width() == 0 || image_.height() == 0; }
    void SetSize(int width, int height);
    void Assign(const QImage& image);
    // Only grows: each side becomes at least the given size.
    void GrowTo(int width, int height);

    TCanvas& Canvas() { return canvas_; }
    const QImage& Image();
    TColor Pixel(int x, int y);
    // The colour drawn as see-through: the bottom-left pixel's.
    TColor TransparentColor();

private:
    QImage image_;
    TCanvas canvas_{&image_};
};

}  // namespace orrisel::ui
