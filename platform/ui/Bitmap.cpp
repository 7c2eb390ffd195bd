/*
 * Keeps the picture as a 32-bit RGB QImage with a canvas painting on it. Every method that
 * replaces, resizes or reads the image first calls canvas_.Release to end any active QPainter. The
 * canvas starts a new painter on its next drawing call.
 */
#include "platform/ui/Bitmap.h"

#include <algorithm>
#include <utility>

namespace orrisel::ui {

// Negative sizes clamp to 0, and new pixels start white.
TBitmap::TBitmap(int width, int height) : image_(std::max(0, width), std::max(0, height), QImage::Format_RGB32) {
    image_.fill(Qt::white);
}

TBitmap::TBitmap(QImage image) : image_(image.convertToFormat(QImage::Format_RGB32)) {}

void TBitmap::SetSize(int width, int height) {
    width = std::max(0, width);
    height = std::max(0, height);
    if (width == Width() && height == Height()) return;
    canvas_.Release();
    QImage resized(width, height, QImage::Format_RGB32);
    resized.fill(Qt::white);
    // Copies the overlap row by row; the raw QRgb copy works because both images are Format_RGB32.
    // For example, 100x50 resized to 80x60 copies 50 rows of 80 pixels, and the last 10 rows stay
    // white.
    for (int y = 0; y < std::min(height, image_.height()); ++y)
        std::copy_n(reinterpret_cast<const QRgb*>(image_.constScanLine(y)), std::min(width, image_.width()),
                    reinterpret_cast<QRgb*>(resized.scanLine(y)));
    image_ = std::move(resized);
}

void TBitmap::Assign(const QImage& image) {
    canvas_.Release();
    image_ = image.convertToFormat(QImage::Format_RGB32);
}

void TBitmap::GrowTo(int width, int height) {
    SetSize(std::max(width, Width()), std::max(height, Height()));
}

const QImage& TBitmap::Image() {
    canvas_.Release();
    return image_;
}

TColor TBitmap::Pixel(int x, int y) {
    canvas_.Release();
    // Coordinates outside the image, including any on an empty bitmap, give clNone.
    if (x < 0 || y < 0 || x >= Width() || y >= Height()) return clNone;
    return FromQColor(QColor(image_.pixel(x, y)));
}

TColor TBitmap::TransparentColor() {
    return Empty() ? clNone : Pixel(0, Height() - 1);
}

}  // namespace orrisel::ui
