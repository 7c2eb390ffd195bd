#pragma once
// Saves a widget's picture under build/shots/ for a person to look at.
#include <QDir>
#include <QString>
#include <QWidget>
#include <cstdlib>

#include "platform/ui/Color.h"
#include "platform/ui/Geometry.h"

namespace orrisel::controls::testing {

inline bool SaveShot(QWidget& widget, const char* name) {
    QDir().mkpath(QStringLiteral(ORRISEL_SHOTS_DIR));
    return widget.grab().save(QStringLiteral(ORRISEL_SHOTS_DIR "/") + QString::fromLatin1(name) + ".png");
}

// Pixels of `image` inside `rect` whose colour is mostly `color` (glyph
// edges are smoothed, so exact matches are rare).
inline int CountNear(const QImage& image, const ui::TRect& rect, ui::TColor color) {
    QColor want = ui::ToQColor(color);
    int count = 0;
    for (int y = rect.Top; y < rect.Bottom; ++y)
        for (int x = rect.Left; x < rect.Right; ++x) {
            QColor c = image.pixelColor(x, y);
            count += std::abs(c.red() - want.red()) < 60 && std::abs(c.green() - want.green()) < 60 &&
                     std::abs(c.blue() - want.blue()) < 60;
        }
    return count;
}

}  // namespace orrisel::controls::testing
