/*
 * Tests the settings-file form of the checked item lists: a section holds Count and then Items0,
 * Items1 and so on, each value being a state character, a comma and a name. The fixture writes raw
 * section text into Config.Ini in a temporary folder, so damaged or unusual input can be set up
 * byte for byte. Reading goes through LoadCheckList on an open TIniFile or LoadItemList on a path.
 * Writing goes through SaveCheckList, and a second TIniFile reads the file back.
 */
#include <gtest/gtest.h>

#include "app/ItemList.h"
#include "platform/FileFixture.h"
#include "platform/ui/IniFile.h"

namespace orrisel::app {
namespace {

// Names are kept as raw non-ASCII bytes so the tests show that multi-byte names pass through load
// and save unchanged.
const std::string Tithe = "\xBD\xCA\xC0\xCF\xC1\xB6";  // 십일조
const std::string Offering = "\xC7\xE5\xB1\xDD";      // 헌금

class ItemListTest : public os::testing::TempDirTest {
protected:
    std::string File() const { return Path("Config.Ini"); }
    // Items0.. from `values`, then the lines of `more`.
    void WriteItems(const std::string& section, const std::string& count, const std::vector<std::string>& values,
                    const std::string& more = "") {
        // Count is written as given text, not as a number, so a test can put in values such as
        // "abc" or "-3".
        std::string text = "[" + section + "]\nCount=" + count + "\n";
        for (size_t i = 0; i < values.size(); ++i) text += "Items" + std::to_string(i) + "=" + values[i] + "\n";
        WriteText("Config.Ini", text + more);
    }
};

// Count 7 covers Items0 to Items6. A missing Items5 gives no entry, but the empty Items3 gives an
// unchecked, unnamed one. Only '0' turns up unchecked here, while '1' and 'X' are checked. The
// lowercase key items6 is still found, and Items9 is never read, so six entries result.
TEST_F(ItemListTest, FirstCharacterIsTheStateAndTheNameFollowsTheComma) {
    // Items5 is missing; Items9 lies beyond the count.
    WriteItems(IncomeItemsSection, "7", {"1," + Tithe, "0,", "X," + Offering, "", "1"}, "items6=1,z\nItems9=1,no\n");
    std::vector<TCheckedItem> expected = {
        {Tithe, true}, {"", false}, {Offering, true}, {"", false}, {"", true}, {"z", true}};
    EXPECT_EQ(LoadCheckList(ui::TIniFile(File()), IncomeItemsSection), expected);
    // The true flag keeps only checked names, in file order, including the empty name from the
    // value "1".
    EXPECT_EQ(LoadItemList(File(), IncomeItemsSection, true), (std::vector<std::string>{Tithe, Offering, "", "z"}));
    EXPECT_EQ(LoadItemList(File(), IncomeItemsSection, false).size(), 6u);
    EXPECT_TRUE(LoadItemList(File(), OutcomeItemsSection, false).empty());
}

// Before saving, the outcome section holds three items and a stray Items7, and the income section
// holds an item of its own.
TEST_F(ItemListTest, SavingLeavesExactlyTheRemainingItems) {
    WriteItems(OutcomeItemsSection, "3", {"1,a", "0,b", "1,c"});
    ui::TIniFile ini(File());
    ini.WriteString(OutcomeItemsSection, "Items7", "1,stale");
    ini.WriteString(IncomeItemsSection, "Count", "1");
    ini.WriteString(IncomeItemsSection, "Items0", "1," + Tithe);
    std::vector<TCheckedItem> items = {{"c", true}, {Offering, false}};
    SaveCheckList(ini, OutcomeItemsSection, items);

    ui::TIniFile reread(File());
    // SaveCheckList leaves only Count and the new items in its section; the stray Items7 and the
    // third old item are gone.
    EXPECT_EQ(reread.ReadSectionValues(OutcomeItemsSection),
              (std::vector<std::string>{"Count=2", "Items0=1,c", "Items1=0," + Offering}));
    EXPECT_EQ(LoadCheckList(reread, OutcomeItemsSection), items);
    // The other section is untouched, and the earlier WriteString calls reached the file.
    EXPECT_EQ(LoadItemList(File(), IncomeItemsSection, true), std::vector<std::string>{Tithe});
}

TEST_F(ItemListTest, ADamagedCountGivesNoPhantomItems) {
    // An unreadable, negative or zero count gives no items. A huge count still yields only the two
    // keys that are present.
    const struct { const char* count; size_t items; } cases[] = {{"abc", 0}, {"-3", 0}, {"0", 0}, {"2000000000", 2}};
    for (const auto& c : cases) {
        WriteItems(IncomeItemsSection, c.count, {"1,a", "1,b"});
        EXPECT_EQ(LoadItemList(File(), IncomeItemsSection, false).size(), c.items) << c.count;
    }
}

}  // namespace
}  // namespace orrisel::app
