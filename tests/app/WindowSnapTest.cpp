// The snapping arithmetic of the main window against a work area that does
// not start at 0 (a panel on the left and on top).
#include <gtest/gtest.h>

#include "app/WindowSnap.h"

namespace orrisel::app {
namespace {

using ui::TPoint;
using ui::TRect;

const TRect Work{50, 30, 1250, 830};
constexpr int W = 400, H = 300;

struct SnapCase {
    const char* what;
    TPoint proposed;  // the window's top-left where the drag would put it
    TPoint expected;  // where it goes
    // Where the pointer is, from where it would hold the window unsnapped
    // (0, 0: the pointer has not pulled away).
    TPoint pull = {0, 0};
};

const SnapCase Cases[] = {
    {"far from every edge", {300, 300}, {300, 300}},
    {"left edge 5 inside snaps on", {55, 300}, {50, 300}},
    {"left edge 5 outside snaps on", {45, 300}, {50, 300}},
    {"left edge 9 away snaps", {59, 300}, {50, 300}},
    {"left edge 10 away stays", {60, 300}, {60, 300}},
    {"top edge 9 away snaps", {300, 21}, {300, 30}},
    {"top edge 10 away stays", {300, 40}, {300, 40}},
    {"right edge 9 inside snaps", {1250 - W - 9, 300}, {1250 - W, 300}},
    {"right edge 9 outside snaps", {1250 - W + 9, 300}, {1250 - W, 300}},
    {"right edge 10 inside stays", {1250 - W - 10, 300}, {1250 - W - 10, 300}},
    {"bottom edge 3 outside snaps", {300, 830 - H + 3}, {300, 830 - H}},
    {"bottom edge 10 outside stays", {300, 830 - H + 10}, {300, 830 - H + 10}},
    {"a corner snaps both ways", {53, 825 - H}, {50, 830 - H}},
    // The pointer is measured from where it holds the snapped window.
    {"held while the pointer is 20 away", {52, 300}, {50, 300}, {18, 0}},
    {"let go once the pointer is 25 away", {52, 300}, {52 + 25, 300}, {25, 0}},
    {"let go upwards too", {300, 35}, {300, 35 - 26}, {0, -26}},
};

TEST(WindowSnapTest, EdgesWithinNinePixelsSnapAndThePointerPullsThemFree) {
    for (const SnapCase& c : Cases) {
        SCOPED_TRACE(c.what);
        const TRect proposed = ui::Bounds(c.proposed.X, c.proposed.Y, W, H);
        const TPoint grab{120, 10};
        const TPoint cursor{c.proposed.X + grab.X + c.pull.X, c.proposed.Y + grab.Y + c.pull.Y};
        EXPECT_EQ(SnapWindowRect(proposed, Work, cursor, grab), ui::Bounds(c.expected.X, c.expected.Y, W, H));
    }
}

TEST(WindowSnapTest, AWindowAsWideAsTheWorkAreaTakesTheRightEdge) {
    // Both the left and the right rule hold; the right one comes last.
    const TRect proposed = ui::Bounds(53, 300, Work.Width() + 4, H);
    const TPoint grab{10, 10};
    EXPECT_EQ(SnapWindowRect(proposed, Work, {63, 310}, grab), ui::Bounds(46, 300, Work.Width() + 4, H));
}

}  // namespace
}  // namespace orrisel::app
