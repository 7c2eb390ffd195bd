/*
 * Paints laid-out pages onto a Qt paint device, turning millimetres into device dots with one
 * factor per device and clipping each element to its own box.
 */
#include "platform/ui/report/ReportPainter.h"

#include <QPagedPaintDevice>
#include <algorithm>

#include "platform/os/Exception.h"

#include "platform/ui/Color.h"
#include "platform/ui/QtText.h"

namespace orrisel::ui {

namespace {

Qt::Alignment QtAlignment(data::TAlignment a) {
    const Qt::Alignment h = a == data::taRightJustify ? Qt::AlignRight
                            : a == data::taCenter     ? Qt::AlignHCenter
                                                      : Qt::AlignLeft;
    return h | Qt::AlignVCenter;
}

void PaintElement(QPainter& p, const TReportElement& e, double k) {
    const QRectF r(e.left * k, e.top * k, e.width * k, e.height * k);
    // Lines are a quarter millimetre wide at any resolution.
    p.setPen(QPen(ToQColor(e.font.Color()), 0.25 * k));
    switch (e.kind) {
        case TElementKind::Text: {
            QFont font = e.font.ToQFont();
            // Points become pixels: at 300 dpi k is about 11.81, so a 10-point font is 10 × 25.4 /
            // 72 × 11.81 ≈ 41.7, rounded to 42 pixels, never below 1.
            font.setPixelSize(std::max(1, static_cast<int>(e.font.Size() * 25.4 / 72.0 * k + 0.5)));
            p.setFont(font);
            p.drawText(r, static_cast<int>(QtAlignment(e.alignment) | Qt::TextSingleLine),
                       ToQString(e.text));
            break;
        }
        // Lines run through the middle of the element's box.
        case TElementKind::HorLine: p.drawLine(QPointF(r.left(), r.center().y()), QPointF(r.right(), r.center().y())); break;
        case TElementKind::VertLine: p.drawLine(QPointF(r.center().x(), r.top()), QPointF(r.center().x(), r.bottom())); break;
        case TElementKind::Rectangle: p.drawRect(r); break;
    }
}

}  // namespace

void PaintReportPage(QPainter& painter, const TReportPage& page, double dotsPerMm) {
    painter.save();
    painter.setBrush(Qt::NoBrush);
    for (const TReportElement& e : page.elements) {
        painter.save();
        // The extra dot keeps lines on the box's right and bottom edges from being clipped away;
        // save and restore stop the clip reaching the next element.
        painter.setClipRect(QRectF(e.left * dotsPerMm, e.top * dotsPerMm, e.width * dotsPerMm + 1,
                                   e.height * dotsPerMm + 1));
        PaintElement(painter, e, dotsPerMm);
        painter.restore();
    }
    painter.restore();
}

void PaintReportPages(QPagedPaintDevice& device, const TReportPages& pages) {
    QPainter painter;
    if (!painter.begin(&device)) throw Exception("Cannot start printing");
    const double k = device.logicalDpiX() / 25.4;
    for (std::size_t i = 0; i < pages.pages.size(); ++i) {
        // Each page after the first starts with newPage; the first page is the one begin opened.
        if (i > 0) device.newPage();
        PaintReportPage(painter, pages.pages[i], k);
    }
    painter.end();
}

}  // namespace orrisel::ui
