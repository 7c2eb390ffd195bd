#include "engine/sql/JoinReduction.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <iterator>

#include "engine/base/BaseRoutines.h"
#include "engine/base/ValueConvert.h"
#include "engine/format/SlotField.h"
#include "engine/format/StoredBytes.h"
#include "engine/index/IndexExprAccess.h"
#include "engine/index/IndexFile.h"
#include "engine/sql/SourceReads.h"
#include "engine/table/DataFileCursor.h"
#include "engine/table/DataFile.h"

namespace orrisel::engine {
namespace {

// `source.column = target.column` in a link's condition, with the source's
// index that leads with the column.
struct TLinkKey {
    const ExpressionNode* targetColumn;
    std::uint8_t slot;
};

bool PlainColumn(const ExpressionNode& node) {
    return node.kind == NodeKind::Column && !node.left && !node.right;
}

std::optional<TLinkKey> KeyOf(TDataFile& source, const TReducingLink& link, const ExpressionNode& condition,
                              const TJoinReduction::TTableOf& tableOf) {
    if (condition.kind == NodeKind::Binary && condition.code == ExprCode::And) {
        std::optional<TLinkKey> key;
        if (condition.left) key = KeyOf(source, link, *condition.left, tableOf);
        if (!key && condition.right) key = KeyOf(source, link, *condition.right, tableOf);
        return key;
    }
    if (condition.kind != NodeKind::Binary || condition.code != ExprCode::Equal) return std::nullopt;
    if (!condition.left || !condition.right || !PlainColumn(*condition.left) || !PlainColumn(*condition.right))
        return std::nullopt;
    if (tableOf(*condition.left) != &source || tableOf(*condition.right) != link.target) return std::nullopt;
    TIndexExprAccess access(source.IndexFile());
    const auto slot = SelectIndexForField(access, condition.left->fieldNumber, false, false);
    if (!slot) return std::nullopt;
    return TLinkKey{condition.right.get(), static_cast<std::uint8_t>(*slot)};
}

// Makes record `n` current; with `ahead` (the next record wanted follows
// closely) the records after it come in the same read, into the record
// cache: a target's records stay there for its link's probes. False when
// another process's change was met.
bool MakeCurrentAhead(TDataFile& table, std::uint32_t n, bool ahead) {
    // A record an earlier run brought needs no run of its own.
    if (ahead && table.RecordCache().Find(n) == nullptr) {
        TRecord* record = nullptr;
        if (!table.FetchRecord(n, true, false, TDataFile::Forward, record)) return false;
        table.ReleaseRecord(record);
    }
    return table.MakeCurrent(n, false, TDataFile::Forward);
}

// Records this close after the last one read come with it.
constexpr std::uint32_t kAheadDistance = 8;

// A candidate this few bytes past the last one a run takes joins the run:
// a run of its own would cost a read frame (a lock, two change counters, an
// unlock), more than copying the slots in between.
constexpr std::uint32_t kRunGapBytes = kRecordRunBytes / 2;

// The last of the ascending `records` from `from` on within reach of one
// read past the cache starting at record `n` (`n` when none is): those
// within a record run's reach of `n`, then those each within kRunGapBytes
// of the one before, as far as the cursor's longest run. Calls of a pass
// come with `n` ascending; `mark` keeps where the previous one stopped, so
// the pass looks at every record once.
std::uint32_t LastWithinReach(TDataFile& table, std::uint32_t n, const std::vector<std::uint32_t>& records,
                              std::size_t from, std::size_t& mark) {
    mark = std::max(mark, from);
    // A run an earlier call planned reaches past `n`: its end is this one's.
    if (mark > from) return records[mark - 1];
    const std::uint32_t size = table.GetRecordSize();
    const std::uint32_t reach = std::max<std::uint32_t>(1, kRecordRunBytes / size);
    const std::uint32_t gap = std::max<std::uint32_t>(1, kRunGapBytes / size);
    const std::uint32_t most = std::max<std::uint32_t>(1, kCursorRunBytes / size);
    const std::uint64_t bound = std::uint64_t{n} + (reach - 1);
    const std::uint64_t end = std::uint64_t{n} + (most - 1);
    const auto taken = [&](std::size_t i) {
        if (records[i] <= bound) return true;
        return i > 0 && records[i] <= end && records[i] - records[i - 1] <= gap;
    };
    while (mark < records.size() && taken(mark)) ++mark;
    return mark > from ? records[mark - 1] : n;
}

// The target's filters leave fewer rows than the source has: reading them
// once costs less than the source's rows it saves.
bool Narrows(TDataFile& source, TDataFile& target) {
    if (!target.IndexFile().Cursor().Filtering()) return false;
    return TDataFileCursor(target).GetRecordCount() < TDataFileCursor(source).GetRecordCount();
}

TKeyLayout LayoutOf(TIndexFile& file, std::uint8_t slot) {
    TKeyLayout layout;
    file.Cursor().WithIndex(slot, [&] { layout = file.CurrentLayout(); });
    return layout;
}

// The target's visible records, ascending.
void VisibleRecords(TDataFile& target, std::vector<std::uint32_t>& records) {
    const std::vector<std::uint8_t>& visible = target.IndexFile().Cursor().VisibleBitmap();
    const std::uint32_t highest = target.GetPhysicalRecordCount();
    records.clear();
    BitmapSetNumbers(visible.data(), visible.size(), highest, records);
}

// What the table's filters show, taken once for many records: the same
// answers as its cursor's IsVisible, without asking the table its size for
// each. Valid until the table next reads under a read frame, where another
// process's change may have the bitmap built again or the table grown.
class TShownRecords {
public:
    explicit TShownRecords(TDataFile& table)
        : visible_(table.IndexFile().Cursor().VisibleBitmap()), highest_(table.GetPhysicalRecordCount()) {}
    // Asked of every candidate: the bit read in line, not through a call.
    bool Shows(std::uint32_t n) const {
        const std::uint32_t bit = n - 1;
        return n >= 1 && n <= highest_ && bit / 8 < visible_.size() && ((visible_[bit / 8] >> (bit % 8)) & 1u) != 0;
    }

private:
    const std::vector<std::uint8_t>& visible_;
    std::uint32_t highest_;
};

// Makes the i-th of the ascending `records` current: past the record cache
// (the run reaching as far as the next ones within reach) or through it.
bool MakeCurrentOf(TDataFile& table, const std::vector<std::uint32_t>& records, std::size_t i, bool past,
                   std::size_t& mark) {
    const std::uint32_t n = records[i];
    // A live record the last run brought is made current in place: no run to
    // plan, nothing to read. A deleted slot there goes the general way.
    if (past && table.MakeCurrentHeld(n)) return true;
    if (past && table.RunHolds(n)) return table.MakeCurrentThrough(n, n);
    if (past) return table.MakeCurrentThrough(n, LastWithinReach(table, n, records, i + 1, mark));
    return MakeCurrentAhead(table, n, i + 1 < records.size() && records[i + 1] - n <= kAheadDistance);
}

// Appends a row while the kept rows stay within their budget; false (and
// nothing kept) once they would not.
bool Keep(TKeptRows& kept, const std::uint8_t* record, std::size_t size) {
    if (kept.bytes.size() + size > TKeptRows::kKeptRowBytes) {
        kept.bytes = {};
        return false;
    }
    kept.bytes.insert(kept.bytes.end(), record, record + size);
    return true;
}

// Whether the column's values are whole numbers of the type of the index's
// first key field, which is ascending: ExactKeyConstant stores each as it
// stands (it always fits), which are the bytes the field's slot holds.
bool WholeKeysAsTheyStand(const TKeyLayout& layout, const ExpressionNode& column) {
    if (layout.system || layout.descending || layout.segments.empty()) return false;
    const TKeySegment& segment = layout.segments.front();
    const std::uint16_t type = segment.field.type;
    const bool whole = type == fieldtype::Int16 || type == fieldtype::Int32 || type == fieldtype::UInt16;
    return whole && !segment.descending && column.dataType == type;
}

// Where such a value is a key as it stands, the slot holds the key's bytes:
// the column's place in the target's records when it holds `width` bytes
// of a stored (not computed) field; none otherwise.
std::optional<TSlotField> WholeKeySlot(TDataFile& target, const ExpressionNode& column, std::size_t width) {
    const TDataFileFields& fields = target.Fields();
    if (column.fieldNumber == 0 || column.fieldNumber > fields.GetPhysicalFieldCount()) return std::nullopt;
    EngineFieldDescriptor field;
    fields.GetFieldDescriptor(TFieldList::Stored, column.fieldNumber, field);
    if (field.computed != 0 || field.IsBlob() || field.fieldType != column.dataType) return std::nullopt;
    const TSlotField slot = TSlotField::Of(field);
    if (slot.size != width) return std::nullopt;
    return slot;
}

// The column's values in the target's visible rows that pass its own checks,
// as stored keys of the source's index (`width` bytes each, one after
// another), in the order the rows were read; the rows themselves go to the
// link's kept rows. False when a value cannot be such a key exactly (the
// index could not tell its equals apart).
bool TargetKeys(const TReducingLink& link, const ExpressionNode& column, const TKeyLayout& layout,
                std::vector<std::uint8_t>& keys) {
    TDataFile& target = *link.target;
    if (layout.segments.empty()) return false;
    const std::size_t width = layout.segments.front().field.width;
    const std::size_t size = target.GetRecordSize();
    TKeptRows* kept = link.kept;
    const bool past = kept != nullptr && target.ReadsPastCache();
    ExpressionNode value;
    value.dataType = column.dataType;
    value.subType = column.subType;
    value.size = column.size;
    value.decimals = column.decimals;
    bool exact = true;
    // Whole-number keys as they stand are copied from the slot, without the field layer.
    const std::optional<TSlotField> slot =
        WholeKeysAsTheyStand(layout, column) ? WholeKeySlot(target, column, width) : std::nullopt;
    std::vector<std::uint32_t> records;
    ReadFramed(target, [&] {
        keys.clear();
        exact = true;
        bool keeping = kept != nullptr;
        if (kept != nullptr) kept->bytes.clear();
        VisibleRecords(target, records);
        TStoredValue stored{};
        std::size_t mark = 0;
        for (std::size_t i = 0; exact && i < records.size(); ++i) {
            if (!MakeCurrentOf(target, records, i, past, mark)) return false;
            const std::uint8_t* record = target.CurrentRecordBuffer();
            if (record == nullptr || target.CurrentRecordDeleted()) continue;
            if (link.targetPasses && !link.targetPasses(record)) continue;
            if (keeping) keeping = Keep(*kept, record, size);
            if (slot) {
                // A null equals nothing.
                if (!slot->IsNull(record)) keys.insert(keys.end(), slot->Value(record), slot->Value(record) + width);
                continue;
            }
            bool isNull = true;
            target.Fields().GetField(TFieldList::Stored, column.fieldNumber, record, value.value.data(), isNull);
            if (isNull) continue;
            value.isNull = false;
            exact = ExactKeyConstant(layout, value, TCaseFold::None, stored);
            keys.insert(keys.end(), stored.begin(), stored.begin() + static_cast<std::ptrdiff_t>(width));
        }
        if (kept != nullptr) kept->complete = keeping && exact;
        return true;
    });
    return exact;
}

// The index keys equal to each of a set of values: range i runs from
// `Low(i)` to `High(i)` (whole keys of `length` bytes).
class TKeyRanges {
public:
    TKeyRanges(std::size_t length, std::size_t count) : length_(length) { bounds_.reserve(2 * length * count); }
    std::size_t Size() const { return bounds_.size() / (2 * length_); }
    const std::uint8_t* Low(std::size_t i) const { return bounds_.data() + 2 * i * length_; }
    const std::uint8_t* High(std::size_t i) const { return Low(i) + length_; }
    void Add(const std::uint8_t* low, const std::uint8_t* high) {
        bounds_.insert(bounds_.end(), low, low + length_);
        bounds_.insert(bounds_.end(), high, high + length_);
    }
    // In the index's order of their low keys, each once.
    template <typename Compare>
    void Order(Compare compare) {
        // Values read in physical order mostly come in key order already, each once.
        bool ascending = true;
        for (std::size_t i = 1; ascending && i < Size(); ++i) ascending = compare(Low(i - 1), Low(i)) < 0;
        if (ascending) return;
        std::vector<std::size_t> order(Size());
        for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
        const auto before = [&](std::size_t a, std::size_t b) { return compare(Low(a), Low(b)) < 0; };
        std::sort(order.begin(), order.end(), before);
        std::vector<std::uint8_t> ordered;
        ordered.reserve(bounds_.size());
        for (std::size_t k = 0; k < order.size(); ++k) {
            if (k > 0 && compare(Low(order[k]), Low(order[k - 1])) == 0) continue;
            ordered.insert(ordered.end(), Low(order[k]), Low(order[k]) + 2 * length_);
        }
        bounds_ = std::move(ordered);
    }

private:
    std::size_t length_;
    std::vector<std::uint8_t> bounds_;
};

// Entries below the next range that are stepped over before the walk
// seeks the range instead.
constexpr int kGapSteps = 8;

// The ranges of a walk as whole keys, placed by the index's comparison.
// With `alike` the comparison sees no difference between a range's low and
// high keys: a key not above the range lies inside it when it compares equal.
template <typename Compare>
class TKeyTargets {
public:
    TKeyTargets(const TKeyRanges& ranges, Compare compare, bool alike)
        : ranges_(ranges), compare_(compare), alike_(alike) {}
    std::size_t Size() const { return ranges_.Size(); }
    // What Place compares of a key.
    const std::uint8_t* Probe(const std::uint8_t* key) const { return key; }
    // Above range i (> 0), inside it (0) or below it (< 0).
    int Place(const std::uint8_t* key, std::size_t i) const {
        const int above = compare_(key, ranges_.High(i));
        if (above != 0) return above > 0 || alike_ ? above : (compare_(key, ranges_.Low(i)) >= 0 ? 0 : -1);
        return 0;
    }
    bool Below(const std::uint8_t* key, std::size_t i) const { return compare_(key, ranges_.Low(i)) < 0; }
    // Range i's low key, for a descent.
    const std::uint8_t* Low(std::size_t i) { return ranges_.Low(i); }

private:
    const TKeyRanges& ranges_;
    Compare compare_;
    bool alike_;
};

// The ranges of a walk where a key's first `prefix` bytes (at most eight:
// the first field's flag and value) decide alone, compared as plain bytes:
// those bytes read as one number, in the index's order (complemented when
// it descends), compared as numbers. A key lies in a range exactly when its
// number is the range's.
class TNumberTargets {
public:
    // `low`: the full low key of any of the ranges, whose bytes past the
    // prefix every range's low key shares. `prefix` is 1 to 8.
    TNumberTargets(std::size_t prefix, bool descending, const std::uint8_t* low, std::size_t length)
        : prefix_(prefix), flip_(descending ? ~std::uint64_t{0} : 0),
          read_(kLeadingBytes.at(prefix)), low_(low, low + length) {}
    // Asked at every step of the walk: the prefix's bytes read by a routine
    // made for their count, not by a loop that counts them.
    std::uint64_t Of(const std::uint8_t* key) const { return read_(key) ^ flip_; }
    void Add(const std::uint8_t* key) { numbers_.push_back(Of(key)); }
    // In the index's order, each once.
    void Order() {
        if (!std::is_sorted(numbers_.begin(), numbers_.end())) std::sort(numbers_.begin(), numbers_.end());
        numbers_.erase(std::unique(numbers_.begin(), numbers_.end()), numbers_.end());
    }
    std::size_t Size() const { return numbers_.size(); }
    std::uint64_t Probe(const std::uint8_t* key) const { return Of(key); }
    int Place(std::uint64_t n, std::size_t i) const { return n > numbers_[i] ? 1 : n == numbers_[i] ? 0 : -1; }
    bool Below(const std::uint8_t* key, std::size_t i) const { return Of(key) < numbers_[i]; }
    const std::uint8_t* Low(std::size_t i) {
        std::uint64_t n = numbers_[i] ^ flip_;
        for (std::size_t k = prefix_; k-- > 0; n >>= 8) low_[k] = static_cast<std::uint8_t>(n);
        return low_.data();
    }

private:
    // The first `Bytes` bytes of a key as one number, the first the highest:
    // four at a time in one load where there are as many.
    template <std::size_t Bytes>
    static std::uint64_t Leading(const std::uint8_t* key) {
        if constexpr (Bytes >= 4) {
            std::uint32_t last = 0;
            std::memcpy(&last, key + Bytes - 4, 4);
            if constexpr (std::endian::native == std::endian::little) last = __builtin_bswap32(last);
            return Leading<Bytes - 4>(key) << 32 | last;
        } else {
            std::uint64_t n = 0;
            for (std::size_t k = 0; k < Bytes; ++k) n = n << 8 | key[k];
            return n;
        }
    }
    using TRead = std::uint64_t (*)(const std::uint8_t*);
    static constexpr std::array<TRead, 9> kLeadingBytes{nullptr,    &Leading<1>, &Leading<2>, &Leading<3>, &Leading<4>,
                                                        &Leading<5>, &Leading<6>, &Leading<7>, &Leading<8>};

    std::size_t prefix_;
    std::uint64_t flip_;  // every bit where the index descends
    TRead read_;
    std::vector<std::uint8_t> low_;
    std::vector<std::uint64_t> numbers_;
};

// Moves `at` forward to the first key not below range i when that key lies
// in the leaf `at` is on or in the one after it, by a search of that leaf;
// false when it lies further on (`at` may then have moved).
template <typename Targets>
bool SeekNear(TIndexTree& tree, TLeafPosition& at, const Targets& targets, std::size_t i) {
    for (int hop = 0;; ++hop) {
        const TPage& page = *at.page;
        const int count = page.EntryCount();
        if (!targets.Below(page.Key(count), i)) {
            int first = at.entry, last = count;  // the key sought lies in [first, last]
            while (first < last) {
                const int mid = first + (last - first) / 2;
                if (targets.Below(page.Key(mid), i)) first = mid + 1;
                else last = mid;
            }
            at.keyPosition += static_cast<std::uint32_t>(first - at.entry);
            at.entry = first;
            return true;
        }
        if (hop == 1) return false;
        at.keyPosition += static_cast<std::uint32_t>(count - at.entry);
        at.entry = count;
        if (!tree.Next(at)) return false;
    }
}

// A walk's step from entry to entry: along the leaf it stands on by the
// entries' stride, without a call into the tree; to the next leaf through
// the tree (which checks the link between the two).
class TLeafSteps {
public:
    TLeafSteps(TIndexTree& tree, TLeafPosition& at) : tree_(tree), at_(at) { Enter(); }
    const std::uint8_t* Key() const { return key_; }
    // False past the last entry.
    bool Next() {
        if (at_.entry < count_) {
            ++at_.entry;
            ++at_.keyPosition;
            key_ += stride_;
            return true;
        }
        if (!tree_.Next(at_)) return false;
        Enter();
        return true;
    }

private:
    void Enter() {
        const TPage& page = *at_.page;
        count_ = page.EntryCount();
        key_ = page.Key(at_.entry);
        // The entries lie one after another at a fixed stride.
        stride_ = count_ > 1 ? page.Key(2) - page.Key(1) : 0;
    }

    TIndexTree& tree_;
    TLeafPosition& at_;
    int count_ = 0;
    const std::uint8_t* key_ = nullptr;
    std::ptrdiff_t stride_ = 0;
};

// The record numbers of the entries inside the targets' ranges (sorted,
// apart), in one walk along the leaves: a range that starts further on
// than a few steps is sought in the walk's leaf or the next one, and by a
// descent only beyond them.
template <typename Targets>
void VisitRanges(TIndexFile& file, Targets& targets, std::vector<std::uint32_t>& records) {
    TIndexTree& tree = file.Tree();
    const std::size_t length = file.CurrentKeySize();
    const std::uint32_t limit = tree.WalkLimit();
    std::uint32_t steps = 0;
    TLeafPosition at;
    for (std::size_t i = 0; i < targets.Size();) {
        if (!at.page || !SeekNear(tree, at, targets, i)) {
            at = tree.Descend(TPageSearch::LowerBound, targets.Low(i), length);
            if (!at.page) return;
            if (targets.Below(at.page->Key(at.entry), i) && !tree.Next(at)) return;
        }
        TLeafSteps walk(tree, at);
        for (int gap = 0; gap <= kGapSteps; ++steps) {
            if (steps >= limit) file.PageCorrupt();
            const auto probe = targets.Probe(walk.Key());
            int place = 0;
            while (i < targets.Size() && (place = targets.Place(probe, i)) > 0) ++i;
            if (i == targets.Size()) return;
            if (place == 0) {
                records.push_back(at.page->Value(at.entry));
                gap = 0;
            } else {
                ++gap;
            }
            if (!walk.Next()) return;
        }
    }
}

// The low key of an equality on the first of the stored values (`width`
// bytes each) into `low`, and each value's key bytes after the flag in turn
// to `take(low)`: an equality's range differs between values only in the
// value's bytes.
template <typename Take>
void ValueKeys(TIndexFile& file, const std::vector<std::uint8_t>& keys, std::size_t width, std::uint8_t* low,
               std::uint8_t* high, Take take) {
    if (keys.empty() || width == 0) return;
    const TKeyLayout& layout = file.CurrentLayout();
    const TKeySegment& segment = layout.segments.front();
    TStoredValue stored{};
    std::memcpy(stored.data(), keys.data(), width);
    int op = keyop::Equal;
    BuildComparisonRangeKeys(layout, op, stored.data(), 0, low, high);
    for (std::size_t at = 0; at < keys.size(); at += width) {
        std::memcpy(stored.data(), keys.data() + at, width);
        EncodeKeyValue(layout, segment, stored.data(), low + 1);
        take(low);
    }
}

// The key range of each stored value (`width` bytes each).
TKeyRanges RangesOf(TIndexFile& file, const std::vector<std::uint8_t>& keys, std::size_t width) {
    const std::size_t length = file.CurrentKeySize();
    const std::size_t valueBytes = file.CurrentLayout().segments.front().field.width;
    TKeyRanges ranges(length, width == 0 ? 0 : keys.size() / width);
    std::array<std::uint8_t, idx::MaxKeySize> low{}, high{};
    ValueKeys(file, keys, width, low.data(), high.data(), [&](const std::uint8_t* key) {
        std::memcpy(high.data() + 1, key + 1, valueBytes);
        ranges.Add(key, high.data());
    });
    return ranges;
}

// Where the first key field compares as plain bytes (no text, no reversed
// field under a locale), the length of its flag and value: a key lies in an
// equality's range exactly when those bytes are the range's, and above it
// when they compare above, so the rest of the key need not be compared.
// 0 elsewhere.
std::size_t BytewisePrefix(const TKeyLayout& layout) {
    if (layout.system || layout.segments.empty()) return 0;
    const TKeySegment& first = layout.segments.front();
    if (first.position != 0 || first.field.type == fieldtype::String) return 0;
    if (first.descending && !layout.descending && layout.localeId != 0) return 0;
    return std::min<std::size_t>(1 + first.field.width, layout.keySize);
}

// The entries under the stored values (`width` bytes each) in one walk.
void VisitValues(TIndexFile& file, const std::vector<std::uint8_t>& keys, std::size_t width,
                 std::vector<std::uint32_t>& records) {
    const std::size_t length = file.CurrentKeySize();
    const TKeyLayout& layout = file.CurrentLayout();
    const bool descending = layout.descending;
    const std::size_t prefix = BytewisePrefix(layout);
    std::array<std::uint8_t, idx::MaxKeySize> low{}, high{};
    // A number key: each value a number, compared without a call.
    if (prefix != 0 && prefix <= sizeof(std::uint64_t)) {
        std::optional<TNumberTargets> targets;
        ValueKeys(file, keys, width, low.data(), high.data(), [&](const std::uint8_t* key) {
            if (!targets) targets.emplace(prefix, descending, key, length);
            targets->Add(key);
        });
        if (!targets) return;
        targets->Order();
        file.Tree().Restartable([&] {
            records.clear();
            VisitRanges(file, *targets, records);
        });
        return;
    }
    const auto compare = [&](const std::uint8_t* a, const std::uint8_t* b) {
        if (prefix == 0) return file.CompareKeys(a, b, length, descending);
        const int r = std::memcmp(a, b, prefix);
        return descending ? (r < 0) - (r > 0) : (r > 0) - (r < 0);
    };
    TKeyRanges ranges = RangesOf(file, keys, width);
    ranges.Order(compare);
    TKeyTargets targets(ranges, compare, prefix != 0);
    file.Tree().Restartable([&] {
        records.clear();
        VisitRanges(file, targets, records);
    });
}

// The source's records under those keys that its filters show, ascending.
std::vector<std::uint32_t> RecordsUnder(TDataFile& source, std::uint8_t slot, const std::vector<std::uint8_t>& keys,
                                        std::size_t width) {
    TIndexFile& file = source.IndexFile();
    TIndexCursor& cursor = file.Cursor();
    std::vector<std::uint32_t> records;
    ReadFramed(source, [&] {
        cursor.WithIndex(slot, [&] { VisitValues(file, keys, width, records); });
        return true;
    });
    if (cursor.Filtering() || cursor.RangeActive()) {
        const TShownRecords shown(source);
        std::erase_if(records, [&](std::uint32_t n) { return !shown.Shows(n); });
    }
    if (!std::is_sorted(records.begin(), records.end())) std::sort(records.begin(), records.end());
    records.erase(std::unique(records.begin(), records.end()), records.end());
    return records;
}

}  // namespace

std::optional<TJoinReduction> TJoinReduction::Build(TDataFile& source, const std::vector<TReducingLink>& links,
                                                    const TTableOf& tableOf) {
    if (!source.IndexFile().BitmapMode()) return std::nullopt;
    std::optional<std::vector<std::uint32_t>> kept;
    for (const TReducingLink& link : links) {
        if (link.target == nullptr || link.condition == nullptr) continue;
        const auto key = KeyOf(source, link, *link.condition, tableOf);
        if (!key || !Narrows(source, *link.target)) continue;
        const TKeyLayout layout = LayoutOf(source.IndexFile(), key->slot);
        std::vector<std::uint8_t> keys;
        if (!TargetKeys(link, *key->targetColumn, layout, keys)) continue;
        std::vector<std::uint32_t> records = RecordsUnder(source, key->slot, keys, layout.segments.front().field.width);
        if (kept) {
            std::vector<std::uint32_t> common;
            std::set_intersection(kept->begin(), kept->end(), records.begin(), records.end(),
                                  std::back_inserter(common));
            records = std::move(common);
        }
        kept = std::move(records);
    }
    if (!kept) return std::nullopt;
    return TJoinReduction(std::move(*kept));
}

namespace {

// The current record copied into `buffer` when it is live and `passes`
// (when given) accepts it.
bool TakeCurrent(TDataFile& table, std::uint8_t* buffer, const TJoinReduction::TRecordTest& passes) {
    const std::uint8_t* record = table.CurrentRecordBuffer();
    if (record == nullptr || table.CurrentRecordDeleted()) return false;
    if (passes && !passes(record)) return false;
    std::copy_n(record, table.GetRecordSize(), buffer);
    return true;
}

}  // namespace

bool TJoinReduction::ReadNext(TDataFile& table, std::uint8_t* buffer, bool once, const TRecordTest& passes) {
    const TIndexCursor& cursor = table.IndexFile().Cursor();
    const bool hides = cursor.Filtering() || cursor.RangeActive();
    // The slots through the last candidate within reach, and no others.
    const bool past = once && table.ReadsPastCache();
    // Strict change detection looks for other processes' changes at every read.
    const bool strict = table.StrictChangeDetection();
    // Taken again after every frame: one may have met another process's change.
    std::optional<TShownRecords> shown;
    if (hides) shown.emplace(table);
    while (next_ < records_.size()) {
        const std::uint32_t n = records_[next_++];
        // Most candidates lie in the run an earlier one read: taken from it, they
        // read nothing, so they need no frame, and the filters they are checked
        // against are those the run was read under.
        if (past && !strict && table.RunHolds(n)) {
            if (shown && !shown->Shows(n)) continue;
            (void)table.MakeCurrentThrough(n, n);
            if (TakeCurrent(table, buffer, passes)) return true;
            continue;
        }
        const bool close = next_ < records_.size() && records_[next_] - n <= kAheadDistance;
        const std::uint32_t last = past ? LastWithinReach(table, n, records_, next_, reach_) : n;
        bool taken = false;
        ReadFramed(table, [&] {
            taken = false;
            if (hides && !cursor.IsVisible(n)) return true;
            if (past ? !table.MakeCurrentThrough(n, last) : !MakeCurrentAhead(table, n, close)) return false;
            taken = TakeCurrent(table, buffer, passes);
            return true;
        });
        if (taken) return true;
        if (hides) shown.emplace(table);
    }
    return false;
}

bool TJoinReduction::ReadGathered(TDataFile& table, std::uint8_t* buffer, const TRecordTest& passes) {
    if (!table.ReadsPastCache() || table.StrictChangeDetection()) return ReadNext(table, buffer, true, passes);
    if (handedOut_ >= gathered_.size() && !Gather(table, passes)) return false;
    const std::size_t size = table.GetRecordSize();
    std::copy_n(gathered_.data() + handedOut_, size, buffer);
    handedOut_ += size;
    return true;
}

bool TJoinReduction::Gather(TDataFile& table, const TRecordTest& passes) {
    const TIndexCursor& cursor = table.IndexFile().Cursor();
    const bool hides = cursor.Filtering() || cursor.RangeActive();
    const std::size_t size = table.GetRecordSize();
    // An attempt that met another process's change starts again from here.
    const std::size_t from = next_, reachFrom = reach_;
    // Room for every candidate left, within the bound: no copy as it grows.
    gathered_.clear();
    gathered_.reserve(std::min(kGatheredBytes, (records_.size() - from) * size));
    ReadFramed(table, [&] {
        gathered_.clear();
        next_ = from;
        reach_ = reachFrom;
        // The filters as they stand at the attempt's start: a change the
        // frame's first read meets ends the attempt, and the next one takes
        // them as rebuilt.
        std::optional<TShownRecords> shown;
        if (hides) shown.emplace(table);
        while (next_ < records_.size() && gathered_.size() + size <= kGatheredBytes) {
            const std::uint32_t n = records_[next_++];
            if (shown && !shown->Shows(n)) continue;
            if (!table.MakeCurrentHeld(n)) {
                const std::uint32_t last = table.RunHolds(n) ? n : LastWithinReach(table, n, records_, next_, reach_);
                if (!table.MakeCurrentThrough(n, last)) return false;
            }
            const std::uint8_t* record = table.CurrentRecordBuffer();
            if (record == nullptr || table.CurrentRecordDeleted()) continue;
            if (passes && !passes(record)) continue;
            gathered_.insert(gathered_.end(), record, record + size);
        }
        return true;
    });
    handedOut_ = 0;
    return !gathered_.empty();
}

}  // namespace orrisel::engine
