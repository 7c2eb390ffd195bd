#pragma once
// The income and outcome item lists of Config.Ini: a section holding "Count"
// and "Items0".."Items<Count-1>", each "1," + name for an item in use or
// "0," + name for one that is not.
#include <string>
#include <vector>

namespace orrisel::ui {
class TIniFile;
}

namespace orrisel::app {

extern const std::string IncomeItemsSection;   // 수입항목
extern const std::string OutcomeItemsSection;  // 지출항목

struct TCheckedItem {
    std::string Name;
    bool Checked = false;
    friend bool operator==(const TCheckedItem&, const TCheckedItem&) = default;
};

// Every item with its check mark, in list order.
std::vector<TCheckedItem> LoadCheckList(const ui::TIniFile& ini, const std::string& section);
// The names of the list; with `checkedOnly`, only the items in use.
std::vector<std::string> LoadItemList(const std::string& fileName, const std::string& section, bool checkedOnly);
// Replaces the section with exactly these items, numbered from Items0.
void SaveCheckList(ui::TIniFile& ini, const std::string& section, const std::vector<TCheckedItem>& items);

}  // namespace orrisel::app
