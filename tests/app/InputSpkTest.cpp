// The picker's pages: their captions, sizes, first and last characters and
// the odd cells, against the table the treasurer's keyboard charts give; and
// the grids show exactly the pages' cells, 15 to a row.
#include <gtest/gtest.h>

#include <QTabWidget>
#include <QTableWidget>
#include <set>

#include "app/InputSpk.h"
#include "platform/ui/QtText.h"

namespace orrisel::app {
namespace {

// Splits a 16-bit code into a two-byte string, high byte first: 0xA1A2 gives the bytes 0xA1, 0xA2.
std::string Code(unsigned code) { return {static_cast<char>(code >> 8), static_cast<char>(code & 0xFF)}; }

// One page's caption bytes, its cell count, and its first and last cell codes.
struct PageFacts {
    const char* caption;
    std::size_t cells;
    unsigned first, last;
};

// Eight pages in tab order. Their counts sum to 163+94+68+68+93+172+169+66 = 893 cells.
const PageFacts Pages[] = {
    {"\xB1\xE2\xC8\xA3", 163, 0xA1A2, 0xA2E5},
    {"\xC7\xD1\xB1\xDB\xC0\xDA\xB8\xF0", 94, 0xA4A1, 0xA4FE},
    {"\xB1\xD7\xB8\xAE\xBD\xBA\xBE\xEE", 68, 0xA5A1, 0xA5F8},
    {"\xBC\xB1\xB9\xAE\xC0\xDA", 68, 0xA6A1, 0xA6E4},
    {"\xB5\xB5\xB7\xAE\xC7\xFC", 93, 0xA7A1, 0xA8AF},
    {"\xBF\xF8\xB9\xAE\xC0\xDA", 172, 0xA8B1, 0xA9FE},
    {"\xC0\xCF\xBA\xBB\xBE\xEE", 169, 0xAAA1, 0xABF6},
    {"\xB7\xAF\xBD\xC3\xBE\xC6\xBE\xEE", 66, 0xACA1, 0xACF1},
};

TEST(SpecialCharPages, EachPageHoldsItsRangeInCodeOrder) {
    const auto& pages = SpecialCharPages();
    ASSERT_EQ(pages.size(), std::size(Pages));
    // 893 two-byte cells make 1786 bytes.
    EXPECT_EQ(SpecialCharText().size(), 1786u);
    for (std::size_t p = 0; p < pages.size(); ++p) {
        SCOPED_TRACE(p);
        const TSpCharPage& page = pages[p];
        EXPECT_EQ(page.Caption, Pages[p].caption);
        ASSERT_EQ(page.Cells.size(), Pages[p].cells);
        EXPECT_EQ(page.Cells.front(), Code(Pages[p].first));
        EXPECT_EQ(page.Cells.back(), Code(Pages[p].last));
        std::string previous;
        for (const std::string& cell : page.Cells) {
            ASSERT_EQ(cell.size(), 2u);
            const QString shown = ui::ToQString(cell);
            // The "+ " filler is two bytes but not one character, so it skips the character and
            // order checks.
            if (cell == "+ ") continue;
            // One defined character per cell, never going back in code order.
            EXPECT_EQ(shown.size(), 1) << std::hex << (unsigned char)cell[0] << (unsigned char)cell[1];
            // U+FFFD would mean the two bytes did not convert to a character.
            EXPECT_NE(shown, QString(QChar(0xFFFD)));
            if (cell == Code(0xA1A1)) continue;  // the wide blank, placed on purpose
            // Byte-wise comparison; equality is allowed because some codes repeat, such as
            // jamo[92] and jamo[93].
            EXPECT_GE(cell, previous);
            previous = cell;
        }
    }
}

TEST(SpecialCharPages, TheOddCellsAreWhereTheyWere) {
    const auto& symbols = SpecialCharPages()[0].Cells;
    EXPECT_EQ(symbols[13], Code(0xA1AF));
    // Index 14 sits between 0xA1AF and 0xA1B0, out of code order, which is why the order check
    // skips it.
    EXPECT_EQ(symbols[14], Code(0xA1A1));
    EXPECT_EQ(symbols[15], Code(0xA1B0));
    EXPECT_EQ(symbols[89], Code(0xA1FA));
    // The filler at index 90 splits 0xA1FA and 0xA1FB.
    EXPECT_EQ(symbols[90], "+ ");
    EXPECT_EQ(symbols[91], Code(0xA1FB));
    EXPECT_EQ(std::count(symbols.begin(), symbols.end(), Code(0xA2AB)), 0);
    const auto& jamo = SpecialCharPages()[1].Cells;
    EXPECT_EQ(std::count(jamo.begin(), jamo.end(), Code(0xA4D4)), 0);
    EXPECT_EQ(jamo[92], Code(0xA4FE));
    EXPECT_EQ(jamo[93], Code(0xA4FE));
    const auto& units = SpecialCharPages()[4].Cells;
    EXPECT_EQ(std::count(units.begin(), units.end(), Code(0xA8A6)), 2);
    // Codes the other pages skip are the ones CP949 leaves undefined.
    const auto& greek = SpecialCharPages()[2].Cells;
    EXPECT_EQ(std::count(greek.begin(), greek.end(), Code(0xA5AB)), 0);
}

TEST(InputSpChar, TheGridsShowThePagesFifteenToARow) {
    TInputSpChar picker(nullptr);
    ASSERT_EQ(picker.PageControl->count(), 8);
    for (int p = 0; p < 8; ++p) {
        SCOPED_TRACE(p);
        const TSpCharPage& page = SpecialCharPages()[static_cast<std::size_t>(p)];
        EXPECT_EQ(ui::FromQString(picker.PageControl->tabText(p)), page.Caption);
        QTableWidget* grid = picker.Grids[static_cast<std::size_t>(p)];
        EXPECT_EQ(grid->columnCount(), SpCharColumns);
        // Rows round up: 163 symbol cells give (163 + 14) / 15 = 11 rows.
        EXPECT_EQ(grid->rowCount(), static_cast<int>((page.Cells.size() + 14) / 15));
        for (std::size_t i = 0; i < page.Cells.size(); ++i) {
            // Cell i lands at row i / 15, column i % 15; index 90 goes to row 6, column 0.
            QTableWidgetItem* item = grid->item(static_cast<int>(i / 15), static_cast<int>(i % 15));
            ASSERT_NE(item, nullptr);
            EXPECT_EQ(ui::FromQString(item->text()), page.Cells[i]);
        }
        // The last row's final column is empty exactly when the count is not a multiple of 15. For
        // example, 163 = 10 × 15 + 13 leaves column 14 of row 10 empty.
        EXPECT_EQ(grid->item(grid->rowCount() - 1, 14) == nullptr, page.Cells.size() % 15 != 0);
    }
}

}  // namespace
}  // namespace orrisel::app
