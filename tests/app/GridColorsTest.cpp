/*
 * Tests how CellColors picks a grid cell's font and background from TSettings and the cell's kind,
 * field name, zero flag and selection. It also tests how CellFacts reads those facts from the
 * current row. Colours() gives each setting a distinct value, so an expected colour names the
 * setting it came from; each case changes only ShowZero. The second test walks an in-memory data
 * set, because CellFacts takes Kind from whichever row is current.
 */
#include <gtest/gtest.h>

#include "app/GridColors.h"
#include "platform/data/Field.h"
#include "support/MemoryDataSet.h"

namespace orrisel::app {
namespace {

const std::string Income = "\xBC\xF6\xC0\xD4";   // 수입
const std::string Outcome = "\xC1\xF6\xC3\xE2";  // 지출

// Every colour of its own, so a result names the key it came from.
TSettings Colours() {
    TSettings s;
    s.FontName = "\xB5\xB8\xBF\xF2\xC3\xBC";  // 돋움체
    // Only the low byte differs, 0x11 through 0x77, so each expected value below points to exactly
    // one setting.
    s.FontColor = 0x000011;
    s.BackColor = 0x000022;
    s.IncomeColor = 0x000033;
    s.OutcomeColor = 0x000044;
    s.ItemColor = 0x000055;
    s.CountColor = 0x000066;
    s.RemarkColor = 0x000077;
    return s;
}

// kind and field describe the cell; zero, highlight and showZero give its state; font and
// background are what CellColors must leave.
struct Case {
    const char* name;
    std::string kind, field;
    bool zero, highlight, showZero;
    ui::TColor font, background;
};

TEST(GridColors, CellsTakeTheColoursOfTheirKeys) {
    // base and back equal the FontColor and BackColor that Colours() sets.
    const ui::TColor base = 0x000011, back = 0x000022;
    const std::vector<Case> cases = {
        // The amount colours cross over: outcome amounts take the income key.
        {"outcome amount of an outcome", Outcome, "Outcome", false, false, false, base, 0x000033},
        {"month outcome sum", Outcome, "OutSummary", false, false, false, base, 0x000033},
        {"income amount of an income", Income, "Income", false, false, false, base, 0x000044},
        {"month income sum", Income, "InSummary", false, false, false, base, 0x000044},
        {"outcome column of an income", Income, "Outcome", false, false, false, base, back},
        {"income column of an outcome", Outcome, "Income", false, false, false, base, back},
        {"item", Income, "Item", false, false, false, base, 0x000055},
        {"count", Outcome, "Account", false, false, false, base, 0x000066},
        {"remark", Income, "Bigo", false, false, false, base, 0x000077},
        {"names compare exactly", Outcome, "OutCome", false, false, false, base, back},
        {"other field", Income, "Name", false, false, false, base, back},
        {"selection", Income, "Income", false, true, false, ui::clHighlightText, ui::clHighlight},
        // Zeros are drawn in their background unless asked for.
        {"hidden zero", Income, "Outcome", true, false, false, back, back},
        {"hidden zero on a colour", Outcome, "Outcome", true, false, false, 0x000033, 0x000033},
        {"hidden zero selected", Income, "Income", true, true, false, ui::clHighlight, ui::clHighlight},
        {"shown zero", Income, "Outcome", true, false, true, base, back},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TSettings settings = Colours();
        settings.ShowZero = c.showZero;
        ui::TFont font;
        // Starts at clWindow, so a case that expects back shows that CellColors wrote the
        // background.
        ui::TColor background = ui::clWindow;
        CellColors(settings, {c.kind, c.field, c.zero, c.highlight}, font, background);
        // The font name comes from the settings in every case.
        EXPECT_EQ(font.Name(), settings.FontName);
        EXPECT_EQ(font.Color(), c.font);
        EXPECT_EQ(background, c.background);
    }
}

TEST(GridColors, FactsComeFromTheFieldsRow) {
    data::testing::TMemoryDataSet rows;
    rows.AddColumn("Kind", data::ftString, 4);
    rows.AddColumn("Income", data::ftCurrency);
    rows.AddColumn("Item", data::ftString, 30);
    rows.Open();
    // A nullopt income leaves the Income field unset, giving a null amount rather than a zero.
    const auto add = [&](const std::string& kind, std::optional<std::int64_t> income) {
        rows.Append();
        rows.FieldByName("Kind").SetAsString(kind);
        if (income) rows.FieldByName("Income").SetAsCurrency(Currency::FromUnits(*income));
        rows.Post();
    };
    add(Outcome, 0);
    add(Income, 5000);
    add(Income, std::nullopt);

    rows.First();
    // Row one is an outcome whose Income is 0, so its Income cell counts as a zero amount whatever
    // the row's kind; the highlight flag passes straight through.
    TCellFacts cell = CellFacts(rows.FieldByName("Income"), true);
    EXPECT_EQ(cell.Kind, Outcome);
    EXPECT_EQ(cell.FieldName, "Income");
    EXPECT_TRUE(cell.ZeroAmount);
    EXPECT_TRUE(cell.Highlight);
    EXPECT_FALSE(CellFacts(rows.FieldByName("Item"), false).ZeroAmount);  // not an amount
    rows.Next();
    EXPECT_EQ(CellFacts(rows.FieldByName("Income"), false).Kind, Income);
    EXPECT_FALSE(CellFacts(rows.FieldByName("Income"), false).ZeroAmount);
    rows.Next();
    // Row three's Income was never set: a null amount is not reported as zero.
    EXPECT_FALSE(CellFacts(rows.FieldByName("Income"), false).ZeroAmount);  // empty is not zero
}

}  // namespace
}  // namespace orrisel::app
