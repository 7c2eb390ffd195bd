/*
 * Provides the builders every report form uses. Each one adds an item to a band through Add,
 * positions it with Place and fills in the item's own properties. Each returns the item, except
 * the line and footer builders, so callers can change a font or height or keep a pointer for later
 * captions.
 */
#include "app/PrnParts.h"

namespace orrisel::app {

namespace {

// Sets the geometry and alignment shared by labels, data texts, expressions, shapes and system
// data; height is left to each item.
template <class Item>
Item& Place(Item& item, double left, double top, double width, data::TAlignment alignment) {
    item.Left = left;
    item.Top = top;
    item.Width = width;
    item.Alignment = alignment;
    return item;
}

}  // namespace

ui::TRLabel& AddLabel(ui::TRBand& band, const std::string& caption, double left, double top, double width,
                      data::TAlignment alignment) {
    auto& label = Place(band.Add<ui::TRLabel>(), left, top, width, alignment);
    label.Caption = caption;
    return label;
}

ui::TRDBText& AddField(ui::TRBand& band, data::TDataSet& dataSet, const std::string& field, double left, double top,
                       double width, data::TAlignment alignment) {
    auto& text = Place(band.Add<ui::TRDBText>(), left, top, width, alignment);
    text.DataSet = &dataSet;
    text.DataField = field;
    return text;
}

ui::TRExpr& AddExpr(ui::TRBand& band, data::TDataSet& dataSet, const std::string& expression, const std::string& mask,
                    double left, double top, double width) {
    // Expressions always get right alignment.
    auto& expr = Place(band.Add<ui::TRExpr>(), left, top, width, data::taRightJustify);
    expr.DataSet = &dataSet;
    expr.Expression = expression;
    expr.DisplayMask = mask;
    return expr;
}

void AddRule(ui::TRBand& band, double left, double top, double width) {
    auto& line = Place(band.Add<ui::TRShape>(), left, top, width, data::taLeftJustify);
    // A horizontal line of height 1 across the given width.
    line.Shape = ui::TRShapeKind::HorLine;
    line.Height = 1;
}

void AddPageFooter(ui::TReport& report) {
    // The footer band is 8 high, with the page number centred between 80 and 110 mm.
    auto& page = Place(report.AddBand(ui::TRBandKind::PageFooter, 8).Add<ui::TRSystemData>(), 80, 2, 30,
                       data::taCenter);
    page.Info = ui::TRSystemKind::PageNumber;
    page.Prefix = "Page ";
}

std::string TrimmedText(const std::string& text) {
    // Only spaces are stripped. An empty or all-blank text gives an empty one, and "  1,000 "
    // gives "1,000".
    const auto first = text.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

}  // namespace orrisel::app
