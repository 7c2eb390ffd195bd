#pragma once
// The colours of a cell in the main window's grids, from the settings:
// the grid's font and background, amount cells coloured by the entry's
// kind, item, count and remark cells by their own keys, the selection in
// the system's highlight, and zero amounts hidden unless asked for.
#include <string>

#include "app/Settings.h"
#include "platform/ui/Font.h"

namespace orrisel::data {
class TField;
}

namespace orrisel::app {

// What the colours of one cell depend on.
struct TCellFacts {
    std::string Kind;       // the row's Kind ("수입", "지출"), empty when the row has none
    std::string FieldName;  // compared exactly as the grids' datasets name their fields
    bool ZeroAmount = false;  // a currency field holding 0
    bool Highlight = false;
};

// The facts of `field`'s cell in its dataset's current row.
TCellFacts CellFacts(const data::TField& field, bool highlight);

// Sets the font (face and colour) and the background of the cell.
void CellColors(const TSettings& settings, const TCellFacts& cell, ui::TFont& font, ui::TColor& background);

}  // namespace orrisel::app
