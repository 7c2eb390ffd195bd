/*
 * Builds the facts for one grid cell from its field and turns them, with the settings, into a font
 * and a background. CellFacts reads the field's name, the current row's Kind field and whether a
 * currency value is exactly zero. CellColors then applies, in order, the settings' base colours, a
 * background for the field, the selection override and the hiding of zero amounts.
 */
#include "app/GridColors.h"

#include "platform/data/DataSet.h"
#include "platform/data/Field.h"

namespace orrisel::app {

namespace {
const std::string IncomeKind = "\xBC\xF6\xC0\xD4";   // 수입
const std::string OutcomeKind = "\xC1\xF6\xC3\xE2";  // 지출
}  // namespace

TCellFacts CellFacts(const data::TField& field, bool highlight) {
    TCellFacts cell;
    cell.FieldName = field.FieldName();
    cell.Highlight = highlight;
    if (const data::TDataSet* dataSet = field.DataSet())
        if (const data::TField* kind = dataSet->FindField("Kind")) cell.Kind = kind->AsString();
    // Null currency cells are not counted as zero, so only an entered 0 can be hidden.
    cell.ZeroAmount = field.DataType() == data::ftCurrency && !field.IsNull() && field.AsCurrency() == Currency{};
    return cell;
}

void CellColors(const TSettings& settings, const TCellFacts& cell, ui::TFont& font, ui::TColor& background) {
    // What the grid itself is given by the settings.
    font.SetName(settings.FontName);
    font.SetColor(settings.FontColor);
    background = settings.BackColor;

    const std::string& name = cell.FieldName;
    // The amount colours cross over, as the settings file has always named them.
    if (cell.Kind == OutcomeKind && (name == "Outcome" || name == "OutSummary"))
        background = settings.IncomeColor;
    else if (cell.Kind == IncomeKind && (name == "Income" || name == "InSummary"))
        background = settings.OutcomeColor;
    else if (name == "Item")
        background = settings.ItemColor;
    else if (name == "Account")
        background = settings.CountColor;
    else if (name == "Bigo")
        background = settings.RemarkColor;

    if (cell.Highlight) {
        font.SetColor(ui::clHighlightText);
        background = ui::clHighlight;
    }
    // This runs after the highlight step, so on a selected row a hidden zero takes the highlight
    // background as its text colour and stays hidden there too.
    if (!settings.ShowZero && cell.ZeroAmount) font.SetColor(background);
}

}  // namespace orrisel::app
