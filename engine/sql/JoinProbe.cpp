#include "engine/sql/JoinProbe.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "engine/index/IndexExprAccess.h"
#include "engine/index/IndexFile.h"
#include "engine/sql/SourceReads.h"
#include "engine/table/DataFile.h"

namespace orrisel::engine {

std::optional<std::uint8_t> TJoinProbe::IndexFor(TDataFile& inner, std::uint16_t field) {
    TIndexExprAccess access(inner.IndexFile());
    const auto slot = SelectIndexForField(access, field, false, false);
    if (!slot) return std::nullopt;
    return static_cast<std::uint8_t>(*slot);
}

bool TJoinProbe::Collect(TDataFile& inner, const ExpressionNode& value, std::vector<std::uint32_t>& records) const {
    TIndexFile& file = inner.IndexFile();
    TIndexCursor& cursor = file.Cursor();
    bool exact = false;
    cursor.WithIndex(slot_, [&] {
        const TKeyLayout& layout = file.CurrentLayout();
        TStoredValue stored;
        if (!ExactKeyConstant(layout, value, TCaseFold::None, stored)) return;
        exact = true;
        std::array<std::uint8_t, idx::MaxKeySize> low{}, high{};
        int op = keyop::Equal;
        BuildComparisonRangeKeys(layout, op, stored.data(), 0, low.data(), high.data());
        TIndexTree& tree = file.Tree();
        tree.Restartable([&] {
            records.clear();
            tree.VisitBetween(low.data(), high.data(), file.CurrentKeySize(),
                              [&](std::uint32_t n) { records.push_back(n); });
        });
    });
    if (cursor.Filtering() || cursor.RangeActive())
        std::erase_if(records, [&](std::uint32_t n) { return !cursor.IsVisible(n); });
    std::sort(records.begin(), records.end());
    return exact;
}

bool TJoinProbe::Fetch(TDataFile& inner, const ExpressionNode& value, std::vector<std::uint8_t>& rows) const {
    rows.clear();
    // Equal to nothing, as the evaluator answers.
    if (value.isNull) return true;
    const std::size_t size = inner.GetRecordSize();
    std::vector<std::uint32_t> records;
    bool exact = true;
    ReadFramed(inner, [&] {
        rows.clear();
        exact = Collect(inner, value, records);
        if (!exact) return true;
        for (std::uint32_t n : records) {
            if (!inner.MakeCurrent(n, false, TDataFile::Forward)) return false;
            const std::uint8_t* record = inner.CurrentRecordBuffer();
            if (inner.CurrentRecordDeleted() || record == nullptr) continue;
            rows.insert(rows.end(), record, record + size);
        }
        return true;
    });
    return exact;
}

}  // namespace orrisel::engine
