/*
 * Resolves a cursor number to a QCursor: a registered cursor is used first, and otherwise the
 * standard negative numbers map onto Qt shapes.
 */
#include "platform/ui/Cursors.h"

namespace orrisel::ui {
namespace {

// Several numbers share one Qt shape (wait, drag, forbidden); crDefault, crArrow and any unlisted
// number fall through to the arrow.
Qt::CursorShape StandardShape(int id) {
    switch (id) {
        case crNone: return Qt::BlankCursor;
        case crCross: return Qt::CrossCursor;
        case crIBeam: return Qt::IBeamCursor;
        case crSizeNESW: return Qt::SizeBDiagCursor;
        case crSizeNS: return Qt::SizeVerCursor;
        case crSizeNWSE: return Qt::SizeFDiagCursor;
        case crSizeWE: return Qt::SizeHorCursor;
        case crUpArrow: return Qt::UpArrowCursor;
        case crHourGlass: case crSQLWait: return Qt::WaitCursor;
        case crDrag: case crMultiDrag: return Qt::DragCopyCursor;
        case crNoDrop: case crNo: return Qt::ForbiddenCursor;
        case crHSplit: return Qt::SplitHCursor;
        case crVSplit: return Qt::SplitVCursor;
        case crAppStart: return Qt::BusyCursor;
        case crHelp: return Qt::WhatsThisCursor;
        case crHandPoint: return Qt::PointingHandCursor;
        case crSizeAll: return Qt::SizeAllCursor;
        default: return Qt::ArrowCursor;
    }
}

}  // namespace

QCursor TCursorRegistry::Cursor(int id) const {
    auto found = registered_.find(id);
    // The registration is checked before the standard table, so a library can also replace a
    // standard number.
    return found != registered_.end() ? found->second : QCursor(StandardShape(id));
}

TCursorRegistry& ScreenCursors() {
    // One registry for the whole program, created on first use.
    static TCursorRegistry registry;
    return registry;
}

}  // namespace orrisel::ui
