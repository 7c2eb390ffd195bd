#include "engine/index/IndexBuild.h"

#include <algorithm>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "engine/index/IndexAccess.h"
#include "engine/index/IndexKey.h"
#include "engine/index/IndexTree.h"

namespace orrisel::engine {

namespace {

// An entry of a level: a key, its value (record number or child position)
// and the keys below it (1 for a leaf entry).
struct TLevelEntry {
    const std::uint8_t* key;
    std::uint32_t value;
    std::uint32_t count;
};

// The pages of one level, filled left to right and linked both ways; each
// page's first key, position and key count make the level above. Only the
// page being filled is pinned.
class TLevelBuild {
public:
    TLevelBuild(TIndexAccess& file, bool leaves, std::size_t count) : file_(file), leaves_(leaves), count_(count) {}

    void Add(const TLevelEntry& entry) {
        if (!page_ || (page_->FixedSize() && added_ == pageEnd_)) NewPage();
        Put(entry);
        if (!page_->FixedSize() && page_->Overfull()) {
            // A key that fits no page alone is no key of this index.
            if (page_->EntryCount() == 1) file_.PageCorrupt();
            page_->SetCurrentPosition(page_->EntryCount());
            page_->DeleteEntry();
            parents_.back().count -= entry.count;
            NewPage();
            Put(entry);
        }
        ++added_;
    }

    // The level above; a level of one page is the root.
    std::vector<TLevelEntry> Finish() {
        if (parents_.size() == 1) page_->SetKind(leaves_ ? idx::KindRootLeaf : idx::KindRoot);
        page_.reset();
        return std::move(parents_);
    }

private:
    void NewPage() {
        TPageRef next(file_, file_.AllocatePage());
        next->SetKind(leaves_ ? idx::KindLeaf : idx::KindInner);
        if (page_) {
            page_->SetNext(next->Position());
            next->SetPrevious(page_->Position());
        }
        page_ = std::move(next);
        parents_.push_back({nullptr, page_->Position(), 0});
        if (!page_->FixedSize()) return;
        // The entries left shared evenly over the fewest pages that hold
        // them: none falls below half its capacity.
        const std::size_t capacity = static_cast<std::size_t>(page_->Capacity());
        const std::size_t left = count_ - added_;
        const std::size_t pages = (left + capacity - 1) / capacity;
        pageEnd_ = added_ + (left + pages - 1) / pages;
    }

    void Put(const TLevelEntry& entry) {
        page_->AppendEntry(entry.key, entry.value, entry.count);
        TLevelEntry& parent = parents_.back();
        if (parent.key == nullptr) parent.key = entry.key;
        parent.count += entry.count;
    }

    TIndexAccess& file_;
    const bool leaves_;
    const std::size_t count_;
    std::size_t added_ = 0;
    std::size_t pageEnd_ = 0;  // of a fixed-size page: the entry that starts the next
    TPageRef page_;
    std::vector<TLevelEntry> parents_;
};

}  // namespace

void BuildIndexFromSortedKeys(TIndexAccess& file, std::span<const TSortedKey> keys) {
    if (keys.empty()) return;
    if (file.RootPosition() != 0) file.PageCorrupt();
    std::vector<TLevelEntry> level;
    level.reserve(keys.size());
    for (const TSortedKey& k : keys) level.push_back({k.key, k.recordNumber, 1});
    for (bool leaves = true;; leaves = false) {
        TLevelBuild build(file, leaves, level.size());
        for (const TLevelEntry& entry : level) build.Add(entry);
        std::vector<TLevelEntry> above = build.Finish();
        if (above.size() == 1) {
            file.SetRootPosition(above.front().value);
            break;
        }
        level = std::move(above);
    }
    // No insert's remembered leaf or path is of this tree.
    file.Tree().ForgetLastLeaves();
}

TKeyOrder KeysAsTheyCame(const TKeyLayout& layout, std::span<const std::uint8_t> bytes,
                         std::span<const std::uint32_t> records) {
    const std::size_t size = layout.keySize;
    const std::size_t count = records.size();
    if (bytes.size() != count * size) throw std::invalid_argument("held keys and records differ");
    TKeyOrder order;
    order.keys.reserve(count);
    for (std::size_t i = 0; i < count; ++i) order.keys.push_back({bytes.data() + i * size, records[i]});
    return order;
}

TKeyOrder SortKeysInIndexOrder(const TKeyLayout& layout, std::span<const std::uint8_t> bytes,
                               std::span<const std::uint32_t> records) {
    const std::size_t size = layout.keySize;
    const std::size_t count = records.size();
    // Most indexes of a result take their keys in order already: one pass of
    // comparisons finds them strictly ascending, sorted and distinct at once.
    // Neighbours mostly share their leading texts, which compare as bytes.
    TKeyOrder order = KeysAsTheyCame(layout, bytes, records);
    const auto key = [&](std::size_t n) { return bytes.data() + n * size; };
    std::size_t n = 1;
    while (n < count && CompareKeys(layout, key(n - 1), key(n), size, layout.descending) < 0) ++n;
    if (n >= count) return order;
    order.keys.clear();
    // All keys' order bytes in one buffer; views are taken once it stops growing.
    std::string places;
    std::vector<std::size_t> ends(count);
    for (std::size_t i = 0; i < count; ++i) {
        AppendKeyOrderBytes(layout, key(i), size, places);
        ends[i] = places.size();
    }
    struct TPlaced {
        std::string_view place;
        std::uint32_t n;
    };
    std::vector<TPlaced> placed(count);
    for (std::size_t i = 0, start = 0; i < count; start = ends[i++])
        placed[i] = {std::string_view(places).substr(start, ends[i] - start), static_cast<std::uint32_t>(i)};
    std::stable_sort(placed.begin(), placed.end(), [](const TPlaced& a, const TPlaced& b) { return a.place < b.place; });
    order.distinct = std::adjacent_find(placed.begin(), placed.end(), [](const TPlaced& a, const TPlaced& b) {
                         return a.place == b.place;
                     }) == placed.end();
    for (const TPlaced& p : placed) order.keys.push_back({key(p.n), records[p.n]});
    return order;
}

}  // namespace orrisel::engine
