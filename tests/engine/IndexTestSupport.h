#pragma once
// A table for index files under test, and the integrity check of a whole
// tree as a test expectation.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "BaseScratchDir.h"
#include "engine/base/DbEngineError.h"
#include "engine/index/IndexFile.h"
#include "engine/index/IndexIntegrity.h"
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

using TTreeShape = TIndexIntegrity;

// The engine's integrity check of the current index, every fault reported.
inline TTreeShape CheckTree(TIndexFile& file) {
    TTreeShape shape = CheckIndexIntegrity(file);
    for (const std::string& fault : shape.faults) ADD_FAILURE() << fault;
    return shape;
}

}  // namespace orrisel::engine
