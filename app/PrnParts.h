#pragma once
// The pieces every report form of the ledger is built from: labels, data
// texts, expressions, rules and the page number, placed in a band in mm.
#include <string>

#include "platform/ui/report/Report.h"

namespace orrisel::app {

ui::TRLabel& AddLabel(ui::TRBand& band, const std::string& caption, double left, double top, double width,
                      data::TAlignment alignment = data::taLeftJustify);
ui::TRDBText& AddField(ui::TRBand& band, data::TDataSet& dataSet, const std::string& field, double left, double top,
                       double width, data::TAlignment alignment = data::taLeftJustify);
// "Field", "SUM(Field)" or "COUNT" over the report's dataset, right-aligned.
ui::TRExpr& AddExpr(ui::TRBand& band, data::TDataSet& dataSet, const std::string& expression, const std::string& mask,
                    double left, double top, double width);
void AddRule(ui::TRBand& band, double left, double top, double width);
// A page footer band printing "Page " and the page number.
void AddPageFooter(ui::TReport& report);

// Leading and trailing blanks removed, as the reports print money texts.
std::string TrimmedText(const std::string& text);

}  // namespace orrisel::app
