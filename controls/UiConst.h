#pragma once
// The library's two hand cursors and their numbers in the screen's table.
namespace orrisel::controls {

constexpr int crHand = 14000;
constexpr int crDragHand = 14001;

// Registers both from the program's cursor pictures; run once at start-up,
// after the Qt application exists.
void RegisterUiCursors();

}  // namespace orrisel::controls
