#include "app/ItemList.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <map>
#include <optional>
#include <string_view>

#include "platform/ui/IniFile.h"

namespace orrisel::app {

const std::string IncomeItemsSection = "\xBC\xF6\xC0\xD4\xC7\xD7\xB8\xF1";
const std::string OutcomeItemsSection = "\xC1\xF6\xC3\xE2\xC7\xD7\xB8\xF1";

namespace {

std::string ItemKey(size_t index) { return "Items" + std::to_string(index); }

// "0" first means not in use, anything else in use; the name starts at the
// third character. An empty value reads as an unused, unnamed item.
TCheckedItem ParseItem(const std::string& value) {
    if (value.empty()) return {};
    return {value.size() > 2 ? value.substr(2) : std::string(), value[0] != '0'};
}

// The index of an item key ("Items" and a decimal number, any letter case).
std::optional<size_t> ItemIndex(const std::string& key) {
    constexpr std::string_view Prefix = "items";
    if (key.size() <= Prefix.size()) return std::nullopt;
    for (size_t i = 0; i < Prefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(key[i])) != Prefix[i]) return std::nullopt;
    size_t index = 0;
    auto [end, error] = std::from_chars(key.data() + Prefix.size(), key.data() + key.size(), index);
    if (error != std::errc() || end != key.data() + key.size()) return std::nullopt;
    return index;
}

}  // namespace

std::vector<TCheckedItem> LoadCheckList(const ui::TIniFile& ini, const std::string& section) {
    // Only keys the section holds become items, in index order below "Count":
    // a damaged count or a missing key can make neither phantom items nor an
    // endless list.
    int count = ini.ReadInteger(section, "Count", 0);
    std::map<size_t, std::string> values;
    for (const std::string& key : ini.ReadSection(section)) {
        std::optional<size_t> index = ItemIndex(key);
        if (index && *index < static_cast<size_t>(std::max(count, 0)))
            values.emplace(*index, ini.ReadString(section, key, "0,"));
    }
    std::vector<TCheckedItem> items;
    for (const auto& [index, value] : values) items.push_back(ParseItem(value));
    return items;
}

std::vector<std::string> LoadItemList(const std::string& fileName, const std::string& section, bool checkedOnly) {
    std::vector<std::string> names;
    for (TCheckedItem& item : LoadCheckList(ui::TIniFile(fileName), section))
        if (item.Checked || !checkedOnly) names.push_back(std::move(item.Name));
    return names;
}

void SaveCheckList(ui::TIniFile& ini, const std::string& section, const std::vector<TCheckedItem>& items) {
    ini.EraseSection(section);
    ini.WriteInteger(section, "Count", static_cast<int>(items.size()));
    for (size_t i = 0; i < items.size(); ++i)
        ini.WriteString(section, ItemKey(i), (items[i].Checked ? "1," : "0,") + items[i].Name);
}

}  // namespace orrisel::app
