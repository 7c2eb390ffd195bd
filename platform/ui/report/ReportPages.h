#pragma once
// The laid-out report: per page the texts and shapes at their places in
// millimetres from the paper's top left corner. Painting, preview, printing
// and the text export all read this one picture.
#include <string>
#include <vector>

#include "platform/data/DataSetTypes.h"
#include "platform/ui/Font.h"

namespace orrisel::ui {

class TRSystemData;

enum class TElementKind { Text, HorLine, VertLine, Rectangle };

struct TReportElement {
    TElementKind kind = TElementKind::Text;
    double left = 0, top = 0, width = 0, height = 0;  // mm
    std::string text;                                  // CP949
    data::TAlignment alignment = data::taLeftJustify;
    TFont font;
    // System data whose text waits until the page count is known.
    const TRSystemData* pending = nullptr;
};

struct TReportPage {
    std::vector<TReportElement> elements;
};

struct TReportPages {
    double pageWidth = 210, pageHeight = 297;  // mm
    std::vector<TReportPage> pages;
};

}  // namespace orrisel::ui
