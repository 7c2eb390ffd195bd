#pragma once
// A table for index files under test, and a walker that checks a whole tree
// against the rules every index page must keep.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "BaseScratchDir.h"
#include "engine/base/DbEngineError.h"
#include "engine/index/IndexFile.h"
#include "engine/base/ValueConvert.h"

namespace orrisel::engine {

inline TStatus StatusOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const EDbEngineError& e) {
        return e.ErrorCode();
    }
    return 0;
}

// The table side of an index file: fields by number, a record count, a
// locale and a begin-read step that can be told to report a change.
class TTestIndexTable : public TIndexTable {
public:
    std::map<std::uint16_t, TKeyFieldInfo> fields;
    std::uint32_t physicalCount = 0;
    std::uint16_t localeId = 0;
    bool encrypted = false;
    bool strict = false;
    int changesToReport = 0;
    std::function<void()> onChange;
    int beginReads = 0;

    bool BeginRead() override {
        ++beginReads;
        if (changesToReport == 0) return false;
        --changesToReport;
        if (onChange) onChange();
        return true;
    }
    bool StrictChangeDetection() const override { return strict; }
    std::uint32_t PhysicalRecordCount() const override { return physicalCount; }
    std::uint16_t LocaleId() const override { return localeId; }
    std::uint16_t SortId() const override { return 0; }
    bool IsEncrypted() const override { return encrypted; }
    bool KeyField(std::uint16_t number, TKeyFieldInfo& info) const override {
        auto it = fields.find(number);
        if (it == fields.end()) return false;
        info = it->second;
        return true;
    }
    // Fields laid out one after another from record byte 9.
    void AddField(std::uint16_t number, std::uint16_t type, std::uint16_t width) {
        std::uint32_t offset = 9;
        for (auto& [n, f] : fields) offset = std::max(offset, f.offset + f.width + 1u);
        fields[number] = TKeyFieldInfo{type, width, offset, false};
    }
};

// A descriptor over the given fields (all ascending), key size from their widths.
inline TIndexDescriptor MakeDescriptor(const TTestIndexTable& table, std::vector<std::uint16_t> fieldNumbers,
                                       std::string name = {}, bool unique = true, std::uint8_t compression = 0) {
    TIndexDescriptor d;
    d.name = std::move(name);
    d.unique = unique ? 1 : 0;
    d.compression = compression;
    d.fieldCount = static_cast<std::uint8_t>(fieldNumbers.size());
    std::size_t size = 0;
    for (std::size_t i = 0; i < fieldNumbers.size(); ++i) {
        d.fieldNumbers[i] = fieldNumbers[i];
        size += table.fields.at(fieldNumbers[i]).width + 1u;
    }
    d.keySize = static_cast<std::uint16_t>(size + (!unique && !d.name.empty() ? 4 : 0));
    return d;
}

struct TTreeShape {
    std::vector<std::pair<std::string, std::uint32_t>> entries;  // keys and record numbers in order
    int depth = 0;
    std::vector<int> leafSizes;
    std::set<std::uint32_t> pages;
};

// Walks the current index from its root and checks: page kinds per level,
// keys ascending within and across pages, each parent entry's key equal to
// its child's first key and its count equal to the keys below it, leaf links
// in both directions, and page occupancy within the stored limits.
inline TTreeShape CheckTree(TIndexFile& file) {
    TTreeShape shape;
    const std::uint32_t root = file.RootPosition();
    if (root == 0) return shape;
    const std::size_t k = file.CurrentKeySize();
    std::vector<std::uint32_t> level{root};
    bool first = true;
    while (!level.empty()) {
        ++shape.depth;
        std::vector<std::uint32_t> below;
        std::uint32_t previous = 0;
        for (std::size_t i = 0; i < level.size(); ++i) {
            const std::uint32_t position = level[i];
            TPage* page = nullptr;
            EXPECT_TRUE(file.GetPage(position, false, page));
            TPageRef ref(file, page);
            EXPECT_TRUE(shape.pages.insert(position).second) << "page reached twice";
            EXPECT_EQ(page->IsRoot(), first);
            EXPECT_EQ(page->Previous(), first ? 0u : previous);
            EXPECT_GT(page->EntryCount(), 0);
            if (page->FixedSize()) EXPECT_LE(page->EntryCount(), page->Capacity());
            else EXPECT_LE(page->UsedBytes(), 4083u);
            for (int n = 1; n <= page->EntryCount(); ++n) {
                if (page->HasChildren()) {
                    TPage* child = nullptr;
                    EXPECT_TRUE(file.GetPage(page->Value(n), false, child));
                    TPageRef childRef(file, child);
                    EXPECT_EQ(child->TotalKeyCount(), page->SubtreeCount(n));
                    EXPECT_EQ(0, std::memcmp(child->Key(1), page->Key(n), k)) << "parent key is the child's first";
                    below.push_back(page->Value(n));
                } else {
                    shape.entries.emplace_back(std::string(reinterpret_cast<const char*>(page->Key(n)), k), page->Value(n));
                }
            }
            if (!page->HasChildren()) shape.leafSizes.push_back(page->EntryCount());
            EXPECT_EQ(page->Next(), i + 1 == level.size() ? 0u : level[i + 1]);
            previous = position;
        }
        first = false;
        level = below;
    }
    for (std::size_t i = 1; i < shape.entries.size(); ++i)
        EXPECT_LT(file.CompareKeys(reinterpret_cast<const std::uint8_t*>(shape.entries[i - 1].first.data()),
                                   reinterpret_cast<const std::uint8_t*>(shape.entries[i].first.data()), k,
                                   file.CurrentLayout().descending),
                  0);
    return shape;
}

}  // namespace orrisel::engine
