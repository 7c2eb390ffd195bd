#pragma once
// The screen's cursor table: the standard cursors by their negative
// numbers, and cursors a library registers under numbers of its own.
#include <QCursor>
#include <map>

namespace orrisel::ui {

enum : int {
    crDefault = 0, crNone = -1, crArrow = -2, crCross = -3, crIBeam = -4, crSizeNESW = -6,
    crSizeNS = -7, crSizeNWSE = -8, crSizeWE = -9, crUpArrow = -10, crHourGlass = -11,
    crDrag = -12, crNoDrop = -13, crHSplit = -14, crVSplit = -15, crMultiDrag = -16,
    crSQLWait = -17, crNo = -18, crAppStart = -19, crHelp = -20, crHandPoint = -21, crSizeAll = -22,
};

class TCursorRegistry {
public:
    void Register(int id, const QCursor& cursor) { registered_[id] = cursor; }
    bool IsRegistered(int id) const { return registered_.count(id) != 0; }
    // Unknown numbers give the arrow, as the screen object did.
    QCursor Cursor(int id) const;

private:
    std::map<int, QCursor> registered_;
};

TCursorRegistry& ScreenCursors();

}  // namespace orrisel::ui
