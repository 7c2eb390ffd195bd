#include "engine/index/IndexTree.h"

#include <cstring>
#include <utility>

#include "engine/index/IndexAccess.h"

namespace orrisel::engine {

namespace {

constexpr int MaxDepth = static_cast<int>(TInsertPlan::TPath::MaxDepth);

// Where a descent that met the key at `entry` of the leaf leaves the walk.
void StandOnFound(TLeafPosition& at, TPageRef leaf, int entry) {
    leaf->SetCurrentPosition(entry);
    leaf->SetScanPosition(entry);
    at.found = true;
    at.entry = entry;
    at.page = std::move(leaf);
}

}  // namespace

TPageRef::TPageRef(TPageRef&& other) noexcept : file_(other.file_), page_(std::exchange(other.page_, nullptr)) {}

TPageRef& TPageRef::operator=(TPageRef&& other) noexcept {
    if (this != &other) {
        reset();
        file_ = other.file_;
        page_ = std::exchange(other.page_, nullptr);
    }
    return *this;
}

TPageRef::~TPageRef() {
    reset();
}

void TPageRef::reset() {
    if (page_ != nullptr) file_->ReleasePage(std::exchange(page_, nullptr));
}

TPage* TPageRef::release() {
    return std::exchange(page_, nullptr);
}

void TIndexTree::TooManyRestarts() const {
    file_.PageCorrupt();
}

TPageRef TIndexTree::Fetch(std::uint32_t position) {
    if (position == 0) file_.PageCorrupt();
    TPage* page = nullptr;
    if (!file_.GetPage(position, false, page)) throw TIndexRestart{};
    return TPageRef(file_, page);
}

bool TIndexTree::LinkedChild(const TPage& parent, int entry, const TPage& child) {
    // Siblings under one parent link to each other.
    return (child.Kind() == idx::KindInner || child.Kind() == idx::KindLeaf) && child.EntryCount() > 0 &&
           !child.Free() && child.TotalKeyCount() == parent.SubtreeCount(entry) &&
           (entry == 1 || child.Previous() == parent.Value(entry - 1)) &&
           (entry == parent.EntryCount() || child.Next() == parent.Value(entry + 1));
}

TPageRef TIndexTree::Child(TPage& parent, int entry, std::uint32_t parentPosition) {
    TPageRef child = Fetch(parent.Value(entry));
    // Keys below an entry are not below its key.
    const bool sound = LinkedChild(parent, entry, *child) &&
                       file_.CompareKeys(child->Key(1), parent.Key(entry), file_.CurrentKeySize(),
                                         file_.CurrentLayout().descending) >= 0;
    if (!sound) file_.PageCorrupt();
    child->SetParentPosition(parentPosition);
    return child;
}

template <typename Choose>
TLeafPosition TIndexTree::Walk(Choose&& choose, int countDelta, TPath* path, bool positions, TPathPages* held) {
    TLeafPosition at;
    const std::uint32_t root = file_.RootPosition();
    if (root == 0) return at;
    TPageRef page = Fetch(root);
    if (!page->IsRoot() || page->EntryCount() == 0 || page->Free()) file_.PageCorrupt();
    page->SetParentPosition(0);
    at.keyPosition = positions ? 1 : 0;
    for (int depth = 0; page->HasChildren(); ++depth) {
        if (depth >= MaxDepth) file_.PageCorrupt();
        bool found = false;
        const int entry = std::max(choose(*page, found), 1);
        if (positions) at.keyPosition += page->KeysBefore(entry);
        if (path) path->push_back({page->Position(), entry});
        TPageRef child = Child(*page, entry, page->Position());
        if (countDelta != 0) page->SetSubtreeCount(entry, page->SubtreeCount(entry) + countDelta);
        if (held) (*held)[static_cast<std::size_t>(depth)] = std::move(page);
        page = std::move(child);
    }
    at.entry = choose(*page, at.found);
    if (positions && at.entry > 1) at.keyPosition += static_cast<std::uint32_t>(at.entry - 1);
    at.page = std::move(page);
    return at;
}

TLeafPosition TIndexTree::DescendPath(TPageSearch mode, const std::uint8_t* key, std::size_t length, bool nearest,
                                      int countDelta, TPath* path, bool positions, TPathPages* held) {
    const TKeyLayout& layout = file_.CurrentLayout();
    const bool tracksCurrent = mode == TPageSearch::Insert || mode == TPageSearch::Locate;
    return Walk(
        [&](TPage& page, bool& found) {
            found = page.Search(mode, key, length, layout, nearest);
            return tracksCurrent ? page.CurrentPosition() : page.ScanPosition();
        },
        countDelta, path, positions, held);
}

TLeafPosition TIndexTree::Descend(TPageSearch mode, const std::uint8_t* key, std::size_t length, bool nearest) {
    return DescendPath(mode, key, length, nearest, 0, nullptr);
}

TLeafPosition TIndexTree::DescendFirst() {
    return Walk([](TPage&, bool&) { return 1; }, 0, nullptr);
}

TLeafPosition TIndexTree::DescendLast() {
    return Walk([](TPage& page, bool&) { return page.EntryCount(); }, 0, nullptr);
}

TLeafPosition TIndexTree::DescendToKeyPosition(std::uint32_t keyPosition) {
    std::uint32_t remaining = keyPosition;  // 1-based within the page at hand
    return Walk(
        [&](TPage& page, bool&) {
            if (!page.HasChildren()) return static_cast<int>(std::clamp<std::uint32_t>(remaining, 1, page.EntryCount()));
            for (int n = 1; n < page.EntryCount(); ++n) {
                if (remaining <= page.SubtreeCount(n)) return n;
                remaining -= page.SubtreeCount(n);
            }
            return page.EntryCount();
        },
        0, nullptr);
}

bool TIndexTree::Next(TLeafPosition& at) {
    return Step(at, true);
}

bool TIndexTree::Prior(TLeafPosition& at) {
    return Step(at, false);
}

bool TIndexTree::Step(TLeafPosition& at, bool forward) {
    const int delta = forward ? 1 : -1;
    if (forward ? at.entry < at.page->EntryCount() : at.entry > 1) {
        at.entry += delta;
        at.keyPosition += static_cast<std::uint32_t>(delta);
        return true;
    }
    const std::uint32_t target = forward ? at.page->Next() : at.page->Previous();
    if (target == 0) return false;
    TPageRef page = Fetch(target);
    const std::uint32_t back = forward ? page->Previous() : page->Next();
    if (page->Kind() != idx::KindLeaf || page->EntryCount() == 0 || page->Free() || back != at.page->Position())
        file_.PageCorrupt();
    at.page = std::move(page);
    at.entry = forward ? 1 : at.page->EntryCount();
    at.keyPosition += static_cast<std::uint32_t>(delta);
    return true;
}

std::uint32_t TIndexTree::KeyCount() {
    const std::uint32_t root = file_.RootPosition();
    if (root == 0) return 0;
    return Fetch(root)->TotalKeyCount();
}

int TIndexTree::Depth() {
    std::uint32_t position = file_.RootPosition();
    if (position == 0) return 0;
    for (int levels = 1;; ++levels) {
        if (levels > MaxDepth) file_.PageCorrupt();
        const TPageRef page = Fetch(position);
        if (!page->HasChildren()) return levels;
        if (page->EntryCount() == 0) file_.PageCorrupt();
        position = page->Value(1);
    }
}

std::uint32_t TIndexTree::WalkLimit() {
    // No walk meets more entries than the file's pages can hold, whatever the counts claim.
    constexpr std::uint32_t MostEntriesPerPage = idx::EntryAreaSize / 6 + 1;
    const std::uint32_t pages = file_.AppendPosition() / idx::PageSize;
    return std::min(KeyCount() + 1, pages * MostEntriesPerPage);
}

bool TIndexTree::FindExact(const std::uint8_t* key, std::size_t length) {
    return Descend(TPageSearch::Locate, key, length).found;
}

TLeafPosition TIndexTree::LowerBound(const std::uint8_t* key, std::size_t length) {
    TLeafPosition at = Descend(TPageSearch::LowerBound, key, length);
    if (!at.page) return at;
    const bool descending = file_.CurrentLayout().descending;
    if (file_.CompareKeys(at.page->Key(at.entry), key, length, descending) < 0 && !Next(at)) return {};
    return at;
}

std::uint32_t TIndexTree::LowerBoundPosition(const std::uint8_t* key, std::size_t length) {
    const TLeafPosition at = LowerBound(key, length);
    return at.page ? at.keyPosition : 0;
}

std::uint32_t TIndexTree::UpperBoundPosition(const std::uint8_t* key, std::size_t length) {
    TLeafPosition at = Descend(TPageSearch::UpperBound, key, length);
    if (!at.page) return 0;
    const bool descending = file_.CurrentLayout().descending;
    if (file_.CompareKeys(at.page->Key(at.entry), key, length, descending) > 0 && !Prior(at)) return 0;
    return at.keyPosition;
}

std::uint32_t TIndexTree::CountBetween(const std::uint8_t* low, const std::uint8_t* high, std::size_t length) {
    std::uint32_t count = 0;
    FirstBetween(low, high, length, count);
    return count;
}

TLeafPosition TIndexTree::FirstBetween(const std::uint8_t* low, const std::uint8_t* high, std::size_t length,
                                       std::uint32_t& count) {
    count = 0;
    if (file_.CompareKeys(low, high, length, file_.CurrentLayout().descending) > 0) return {};
    TLeafPosition at = LowerBound(low, length);
    const std::uint32_t first = at.page ? at.keyPosition : 0;
    const std::uint32_t last = UpperBoundPosition(high, length);
    count = (first >= 1 && last >= first) ? last - first + 1 : 0;
    if (count == 0) return {};
    return at;
}

void TIndexTree::VisitBetween(const std::uint8_t* low, const std::uint8_t* high, std::size_t length,
                              const std::function<void(std::uint32_t)>& visit) {
    VisitRunsBetween(low, high, length, [&](const TPage& leaf, int first, int last) { VisitRun(leaf, first, last, visit); });
}

void TIndexTree::VisitWhile(TLeafPosition& at, bool forward, const std::function<bool(const std::uint8_t*)>& inside,
                            const std::function<void(std::uint32_t)>& visit) {
    VisitRunsWhile(at, forward, inside, [&](const TPage& leaf, int first, int last) { VisitRun(leaf, first, last, visit); });
}

void TIndexTree::VisitRun(const TPage& leaf, int first, int last, const std::function<void(std::uint32_t)>& visit) {
    const int delta = first <= last ? 1 : -1;
    for (int entry = first;; entry += delta) {
        visit(leaf.Value(entry));
        if (entry == last) break;
    }
}

void TIndexTree::VisitRunsBetween(const std::uint8_t* low, const std::uint8_t* high, std::size_t length,
                                  const TRunVisit& visit) {
    if (file_.CompareKeys(low, high, length, file_.CurrentLayout().descending) > 0) return;
    TLeafPosition at = LowerBound(low, length);
    if (at.page) VisitRunsThrough(at, high, length, visit);
}

void TIndexTree::VisitRunsThrough(TLeafPosition& at, const std::uint8_t* high, std::size_t length,
                                  const TRunVisit& visit) {
    const bool descending = file_.CurrentLayout().descending;
    VisitRunsWhile(
        at, true, [&](const std::uint8_t* key) { return file_.CompareKeys(key, high, length, descending) <= 0; }, visit);
}

void TIndexTree::VisitRunsWhile(TLeafPosition& at, bool forward, const std::function<bool(const std::uint8_t*)>& inside,
                                const TRunVisit& visit) {
    const std::uint32_t limit = WalkLimit();
    const int delta = forward ? 1 : -1;
    std::uint32_t steps = 0;
    do {
        const TPage& page = *at.page;
        const int far = forward ? page.EntryCount() : 1;
        // A leaf whose far end is inside is taken whole; else the run ends
        // before its first key outside, and so does the walk.
        const bool whole = inside(page.Key(far));
        const int last = whole ? far : LastInside(page, at.entry, far, delta, inside);
        const std::uint32_t run = static_cast<std::uint32_t>((last - at.entry) * delta + 1);
        if (run > 0) {
            // More entries than the pages can hold: the links run in a circle.
            if (steps + run > limit) file_.PageCorrupt();
            steps += run;
            visit(page, at.entry, last);
        }
        if (!whole) return;
        at.keyPosition += static_cast<std::uint32_t>((far - at.entry) * delta);
        at.entry = far;
    } while (Step(at, forward));
}

// The keys `inside` holds of come first along the walk, so the last of them
// in a leaf whose far end is outside is found by halving: a run of many equal
// keys ending in a leaf costs a few tests, not one a key. `from` - delta when
// `inside` holds of no entry from `from` on.
int TIndexTree::LastInside(const TPage& page, int from, int far, int delta,
                           const std::function<bool(const std::uint8_t*)>& inside) {
    // Entries strictly between `in` and `out` are yet to be told; `in` is
    // inside (or before `from`), `out` is outside.
    int in = from - delta, out = far;
    while ((out - in) * delta > 1) {
        const int mid = in + (out - in) / 2;
        if (inside(page.Key(mid))) in = mid;
        else out = mid;
    }
    return in;
}

TKeyLanding TIndexTree::Insert(const std::uint8_t* key, std::uint32_t recordNumber, bool positions) {
    if (file_.RootPosition() == 0) return InsertPlanned(TInsertPlan{}, key, recordNumber);
    if (TKeyLanding landing; InsertOnKeptPages(key, recordNumber, positions, landing) ||
                             AppendAfterLastLeaf(key, recordNumber, positions, landing))
        return landing;
    // One descent that holds its pages for the key to be counted in.
    TPath path;
    TPathPages held;
    TLeafPosition at =
        DescendPath(TPageSearch::Insert, key, file_.CurrentKeySize(), false, 0, &path, positions, &held);
    at.page->SetCurrentPosition(at.entry);
    return InsertIntoLeaf(std::move(at.page), path, held, key, recordNumber, positions ? KeyPositionAfter(at) : 0);
}

TInsertPlan TIndexTree::PlanInsert(const std::uint8_t* key) {
    TInsertPlan plan;
    if (file_.RootPosition() == 0 || PlanAfterLastLeaf(key, true, plan)) return plan;
    TLeafPosition at = DescendPath(TPageSearch::Insert, key, file_.CurrentKeySize(), false, 0, &plan.path);
    plan.leaf = at.page->Position();
    plan.after = at.entry;
    plan.keyPosition = KeyPositionAfter(at);
    plan.found = at.found;
    return plan;
}

bool TIndexTree::PlanAfterLastLeaf(const std::uint8_t* key, bool positions, TInsertPlan& plan) {
    TPathPages held;
    return static_cast<bool>(FollowToLastLeaf(key, positions, plan, held));
}

bool TIndexTree::AppendAfterLastLeaf(const std::uint8_t* key, std::uint32_t recordNumber, bool positions,
                                     TKeyLanding& landing) {
    TInsertPlan plan;
    TPathPages held;
    TPageRef leaf = FollowToLastLeaf(key, positions, plan, held);
    if (!leaf) return false;
    // The pages the check holds are counted in.
    leaf->SetCurrentPosition(plan.after);
    landing = InsertIntoLeaf(std::move(leaf), plan.path, held, key, recordNumber, plan.keyPosition);
    return true;
}

TPageRef TIndexTree::FollowToLastLeaf(const std::uint8_t* key, bool positions, TInsertPlan& plan, TPathPages& held) {
    TLastLeaf& last = lastLeaves_.at(file_.CurrentIndexSlot());
    if (last.leaf == 0 || !IsValidPagePosition(last.leaf, file_.AppendPosition())) return {};
    // The key is past the leaf's first key (compared as the page search
    // compares) and below the first key of the leaf after it; keys that fall
    // elsewhere are turned away before the path is checked.
    TPageRef leaf = last.pagesAt == file_.PageChanges() ? KeptPage(last, last.path.size(), last.leaf) : TPageRef();
    if (!leaf) leaf = Fetch(last.leaf);
    if (leaf->HasChildren() || leaf->EntryCount() == 0 || leaf->Free()) return {};
    const int count = leaf->EntryCount();
    const std::size_t length = file_.CurrentKeySize();
    const bool descending = leaf->Format().descending;
    // A key right after the last landing lies between the leaf's first and
    // last keys: comparing it with those would say nothing more.
    int after = AfterLastLanding(*leaf, last.entry, key);
    bool found = false;
    if (after == 0) {
        const int order = file_.CompareKeys(leaf->Key(count), key, length, descending);
        after = count;
        found = order == 0;
        if (order > 0) {
            // A key past the leaf's first key and below its last goes into it as
            // well (a DELETE's system keys, which land amid earlier deletes').
            if (file_.CompareKeys(leaf->Key(1), key, length, descending) >= 0) return {};
            found = leaf->Search(TPageSearch::Insert, key, length, file_.CurrentLayout());
            after = leaf->CurrentPosition();
        } else if (leaf->Next() != 0) {
            TPageRef right = Fetch(leaf->Next());
            if (right->HasChildren() || right->EntryCount() == 0 || right->Free() ||
                right->Previous() != leaf->Position())
                return {};
            if (file_.CompareKeys(right->Key(1), key, length, descending) <= 0) return {};
        }
    }
    std::uint32_t keysBefore = 0;
    TPageRef kept = FollowKeptPath(last, held, positions ? &keysBefore : nullptr, std::move(leaf));
    if (!kept) return {};
    plan.path = last.path;
    plan.leaf = last.leaf;
    plan.after = after;
    plan.keyPosition = positions ? keysBefore + static_cast<std::uint32_t>(after) + 1 : 0;
    plan.found = found;
    return kept;
}

int TIndexTree::AfterLastLanding(const TPage& leaf, int landed, const std::uint8_t* key) const {
    // Keys ascend strictly, so a key above the landed entry's and below the
    // next one's goes right after it: where the leaf's search would put it.
    if (landed < 1 || landed >= leaf.EntryCount()) return 0;
    const std::size_t length = file_.CurrentKeySize();
    const bool descending = leaf.Format().descending;
    if (file_.CompareKeys(leaf.Key(landed), key, length, descending) >= 0 ||
        file_.CompareKeys(key, leaf.Key(landed + 1), length, descending) >= 0)
        return 0;
    return landed;
}

TPageRef TIndexTree::FollowKeptPath(TLastLeaf& last, TPathPages& held, std::uint32_t* keysBefore, TPageRef leaf,
                                    bool keepParent) {
    const std::size_t depth = last.path.size();
    // Missed at `level`: the pages above the leaf stay held when asked for
    // and the leaf's parent, checked, is the last page held.
    const auto missedAt = [&](std::size_t level) {
        const std::size_t kept = keepParent && depth > 0 && level == depth ? depth : 0;
        for (std::size_t n = kept; n < depth; ++n) held[n].reset();
        last.pagesAt = 0;
        return TPageRef();
    };
    const auto missed = [&] { return missedAt(0); };
    const bool kept = last.pagesAt != 0 && last.pagesAt == file_.PageChanges();
    std::uint32_t expected = file_.RootPosition();
    std::uint32_t parent = 0;
    for (std::size_t level = 0; level <= last.path.size(); ++level) {
        const bool atLeaf = level == last.path.size();
        const std::uint32_t position = atLeaf ? last.leaf : last.path[level].position;
        if (position != expected) return missedAt(level);
        TPageRef page = atLeaf && leaf ? std::move(leaf) : TPageRef();
        bool reused = page && kept && level < last.pages.size() && page.get() == last.pages[level];
        if (!page && kept) reused = static_cast<bool>(page = KeptPage(last, level, position));
        if (!page) page = Fetch(position);
        const bool sound = page->EntryCount() > 0 && !page->Free();
        const bool linked = level == 0 ? page->IsRoot() && sound
                            : reused ? sound && !page->IsRoot()
                                     : LinkedChild(*held[level - 1], last.path[level - 1].entry, *page);
        if (!linked || page->HasChildren() == atLeaf) return missedAt(level);
        page->SetParentPosition(parent);
        if (level < last.pages.size()) last.pages[level] = page.get();
        if (atLeaf) {
            // Fetches above may have read pages: the walk is as of now.
            last.pagesAt = file_.PageChanges();
            return page;
        }
        const int entry = last.path[level].entry;
        if (entry < 1 || entry > page->EntryCount()) {
            // A merge below took the parent's entry: the parent is sound still.
            held[level] = std::move(page);
            return missedAt(level + 1);
        }
        if (keysBefore != nullptr) *keysBefore += page->KeysBefore(entry);
        expected = page->Value(entry);
        parent = position;
        held[level] = std::move(page);
    }
    return missed();  // not reached: the loop ends at the leaf
}

void TIndexTree::KeepWalkedPages(TLastLeaf& last, TPathPages& held, TPage& leaf) {
    const std::size_t depth = last.path.size();
    if (depth >= last.pages.size()) {
        last.pagesAt = 0;
        return;
    }
    for (std::size_t level = 0; level < depth; ++level) last.pages[level] = held[level].get();
    last.pages[depth] = &leaf;
    last.pagesAt = file_.PageChanges();
}

TPageRef TIndexTree::KeptPage(const TLastLeaf& last, std::size_t level, std::uint32_t position) {
    TPage* page = level < last.pages.size() ? last.pages[level] : nullptr;
    if (page == nullptr || page->Position() != position || page->Format().slot != file_.CurrentIndexSlot() ||
        !page->PinAsUsed())
        return {};
    return TPageRef(file_, page);
}

void TIndexTree::TSlotLeaves::Forget() {
    // A slot never handed out holds no leaf since the last time.
    ForEachUsed([this](std::size_t slot, const TLastLeaf&) { leaves_[slot].leaf = 0, leaves_[slot].pagesAt = 0; });
    used_ = 0;
}

void TIndexTree::ForgetLastLeaves() {
    lastLeaves_.Forget();
    lastDelete_.Forget();
}

std::vector<TInsertLeaf> TIndexTree::LastInsertLeaves() const {
    std::vector<TInsertLeaf> leaves;
    lastLeaves_.ForEachUsed([&](std::size_t slot, const TLastLeaf& last) {
        if (last.leaf != 0 && last.atLeafEnd) leaves.push_back({static_cast<std::uint8_t>(slot), last.path, last.leaf, last.entry});
    });
    return leaves;
}

void TIndexTree::AdoptInsertLeaves(const std::vector<TInsertLeaf>& leaves) {
    for (const TInsertLeaf& kept : leaves) {
        if (kept.slot >= lastLeaves_.size()) continue;
        TLastLeaf& last = lastLeaves_[kept.slot];
        last.path = kept.path;
        last.leaf = kept.leaf;
        last.entry = kept.entry;
        last.atLeafEnd = true;
        // The pages the last walk met belong to another open's cache.
        last.pages = {};
        last.pagesAt = 0;
    }
}

std::uint32_t TIndexTree::KeyPositionAfter(const TLeafPosition& at) {
    // The walk gives the position of the entry the key goes after (of the
    // first entry when it goes first).
    return at.keyPosition + (at.entry >= 1 ? 1 : 0);
}

TKeyLanding TIndexTree::InsertPlanned(TInsertPlan plan, const std::uint8_t* key, std::uint32_t recordNumber) {
    const std::uint32_t planRoot = plan.path.empty() ? plan.leaf : plan.path.front().position;
    // A plan made before the root changed is of no use.
    if (planRoot != file_.RootPosition()) return Insert(key, recordNumber);
    if (plan.leaf == 0) {
        TPageRef page(file_, file_.AllocatePage());
        page->SetKind(idx::KindRootLeaf);
        page->SetCurrentPosition(0);
        page->InsertEntry(key, recordNumber, 0);
        file_.SetRootPosition(page->Position());
        lastLeaves_.at(file_.CurrentIndexSlot()) = {{}, page->Position(), 0, true};
        return {page->Position(), 1, 1};
    }
    // Every page is had before the key is counted into any.
    TPathPages held;
    std::uint32_t parent = 0;
    for (std::size_t level = 0; level < plan.path.size(); ++level) {
        held[level] = Fetch(plan.path[level].position);
        held[level]->SetParentPosition(parent);
        parent = plan.path[level].position;
    }
    TPageRef leaf = Fetch(plan.leaf);
    leaf->SetParentPosition(parent);
    leaf->SetCurrentPosition(plan.after);
    return InsertIntoLeaf(std::move(leaf), plan.path, held, key, recordNumber, plan.keyPosition);
}

TKeyLanding TIndexTree::InsertIntoLeaf(TPageRef leaf, TPath& path, TPathPages& held, const std::uint8_t* key,
                                       std::uint32_t recordNumber, std::uint32_t keyPosition) {
    leaf->InsertEntry(key, recordNumber, 0);
    // Pinned until the splits are made.
    std::vector<TPageRef> reserved;
    if (leaf->Overfull()) {
        try {
            ReserveSplits(*leaf, path, held, reserved);
        } catch (...) {
            // The leaf's new entry is the one change so far.
            leaf->DeleteEntry();
            throw;
        }
    }
    for (std::size_t level = 0; level < path.size(); ++level) {
        const int step = path[level].entry;
        held[level]->SetSubtreeCount(step, held[level]->SubtreeCount(step) + 1);
    }
    const int entry = leaf->CurrentPosition();
    if (entry == 1) PropagateFirstKey(path, path.size(), key);
    const std::uint32_t position = leaf->Position();
    TLastLeaf& last = lastLeaves_.at(file_.CurrentIndexSlot());
    if (!leaf->Overfull()) {
        last.path = path;
        last.leaf = position;
        last.entry = entry;
        last.atLeafEnd = entry == leaf->EntryCount();
        KeepWalkedPages(last, held, *leaf);
        return {position, entry, keyPosition};
    }
    const TPath before = path;
    Split(std::move(leaf), path);
    // The split left the first entries where they were and moved the rest
    // to the page after.
    TPageRef left = Fetch(position);
    const int kept = left->EntryCount();
    const bool moved = entry > kept;
    const TKeyLanding landing{moved ? left->Next() : position, moved ? entry - kept : entry, keyPosition};
    KeepLandingAfterSplit(last, before, moved, landing);
    return landing;
}

void TIndexTree::KeepLandingAfterSplit(TLastLeaf& last, const TPath& before, bool moved, const TKeyLanding& landing) {
    // Where the parent took the new page beside the split one, the landing's
    // path is the one before with the parent's entry moved on for the page
    // after; a parent that split too or a new root leads elsewhere, which
    // the check of the path before its next use finds (FollowKeptPath), as
    // it finds any page the split changed: nothing is kept as unchanged.
    last.path = before;
    if (moved && !before.empty()) {
        last.path.pop_back();
        last.path.push_back({before.back().position, before.back().entry + 1});
    }
    last.leaf = before.empty() ? 0 : landing.leaf;
    last.entry = landing.entry;
    last.pagesAt = 0;
}

TLeafPosition TIndexTree::AtLanding(const TKeyLanding& landing, const std::uint8_t* key) {
    TLeafPosition at;
    if (landing.leaf == 0 || !IsValidPagePosition(landing.leaf, file_.AppendPosition())) return at;
    TPageRef page = Fetch(landing.leaf);
    const bool holds = !page->HasChildren() && !page->Free() && landing.entry >= 1 &&
                       landing.entry <= page->EntryCount() &&
                       std::memcmp(page->Key(landing.entry), key, file_.CurrentKeySize()) == 0;
    if (!holds) return at;
    at.page = std::move(page);
    at.entry = landing.entry;
    at.keyPosition = landing.keyPosition;
    at.found = true;
    return at;
}

void TIndexTree::ReserveSplits(const TPage& leaf, const TPath& path, TPathPages& held, std::vector<TPageRef>& pins) {
    int pages = 0;
    const TPage* page = &leaf;
    for (std::size_t level = path.size();; --level) {
        ++pages;  // the page its second half moves to
        if (page->Next() != 0) pins.push_back(Fetch(page->Next()));
        if (page->IsRoot()) {
            ++pages;  // a new root above the two
            break;
        }
        if (level == 0) file_.PageCorrupt();
        // The parent gains an entry; it splits in turn when it has no room for it.
        const TPage& parent = *held[level - 1];
        if (parent.EntryCount() < parent.Capacity()) break;
        page = &parent;
    }
    file_.ReservePages(pages, pins);
}

void TIndexTree::PropagateFirstKey(const TPath& path, std::size_t level, const std::uint8_t* key) {
    while (level > 0) {
        const TStep& step = path[--level];
        Fetch(step.position)->SetKey(step.entry, key);
        if (step.entry != 1) break;
    }
}

void TIndexTree::MoveEntries(TPage& from, int first, int count, TPage& to, bool toFront) {
    if (count <= 0) return;
    if (toFront) to.PrependEntries(from, first, count);
    else to.AppendEntries(from, first, count);
    from.RemoveEntries(first, count);
}

void TIndexTree::BalanceCompressed(TPage& left, TPage& right) {
    const std::size_t limit = idx::EntryAreaSize;
    while (left.UsedBytes() > limit && left.EntryCount() > 1) MoveEntries(left, left.EntryCount(), 1, right, true);
    while (right.UsedBytes() > limit && right.EntryCount() > 1) MoveEntries(right, 1, 1, left, false);
    if (left.UsedBytes() > limit || right.UsedBytes() > limit) file_.PageCorrupt();
}

void TIndexTree::Split(TPageRef left, TPath& path) {
    const bool children = left->HasChildren();
    const bool wasRoot = left->IsRoot();
    const std::uint8_t kind = children ? idx::KindInner : idx::KindLeaf;
    TPageRef right(file_, file_.AllocatePage());
    right->SetKind(kind);
    const int n = left->EntryCount();
    const int keep = (n + 1) / 2;
    MoveEntries(*left, keep + 1, n - keep, *right, false);
    left->SetKind(kind);
    right->SetPrevious(left->Position());
    right->SetNext(left->Next());
    if (left->Next() != 0) Fetch(left->Next())->SetPrevious(right->Position());
    left->SetNext(right->Position());
    right->SetParentPosition(left->ParentPosition());
    if (!children && !left->FixedSize()) BalanceCompressed(*left, *right);
    if (wasRoot) {
        TPageRef root(file_, file_.AllocatePage());
        root->SetKind(idx::KindRoot);
        root->SetCurrentPosition(0);
        root->InsertEntry(left->Key(1), left->Position(), left->TotalKeyCount());
        root->InsertEntry(right->Key(1), right->Position(), right->TotalKeyCount());
        left->SetParentPosition(root->Position());
        right->SetParentPosition(root->Position());
        file_.SetRootPosition(root->Position());
        return;
    }
    if (path.empty()) file_.PageCorrupt();
    const TStep step = path.back();
    path.pop_back();
    TPageRef parent = Fetch(step.position);
    parent->SetSubtreeCount(step.entry, left->TotalKeyCount());
    parent->SetCurrentPosition(step.entry);
    parent->InsertEntry(right->Key(1), right->Position(), right->TotalKeyCount());
    left.reset();
    right.reset();
    if (parent->Overfull()) Split(std::move(parent), path);
}

bool TIndexTree::Delete(const std::uint8_t* key) { return DeleteRun(key, 0, 1) == 1; }

void TIndexTree::RemoveWithRebalance(TLeafPosition at, TPath& path, TPathPages& held) {
    // Every page the rebalancing takes is had before the key leaves: a
    // read that fails then changes nothing.
    std::vector<TPageRef> reserved;
    ReserveRemoval(*at.page, path, held, reserved);
    const std::uint8_t slot = file_.CurrentIndexSlot();
    if (slot < lastDelete_.size()) {
        lastDelete_[slot].path = path;
        lastDelete_[slot].leaf = at.page->Position();
        lastDelete_[slot].entry = at.entry;
        KeepWalkedPages(lastDelete_[slot], held, *at.page);
    }
    for (std::size_t n = 0; n < path.size(); ++n) {
        held[n]->SetSubtreeCount(path[n].entry, held[n]->SubtreeCount(path[n].entry) - 1);
        held[n].reset();
    }
    at.page->SetCurrentPosition(at.entry);
    at.page->DeleteEntry();
    AfterRemoval(std::move(at.page), path, at.entry == 1);
}

void TIndexTree::ReserveRemoval(const TPage& leaf, const TPath& path, TPathPages& held, std::vector<TPageRef>& pins) {
    const TPage* page = &leaf;
    for (std::size_t level = path.size();; --level) {
        const int left = page->EntryCount() - 1;  // once its entry is removed
        if (page->IsRoot()) {
            // A root left with one child hands over to it.
            if (page->Kind() == idx::KindRoot && left == 1)
                for (int n = 1; n <= page->EntryCount(); ++n) pins.push_back(Fetch(page->Value(n)));
            return;
        }
        if (level == 0) return;  // AfterRemoval reports it
        const TPage& parent = *held[level - 1];
        const int entry = path[level - 1].entry;
        // As AfterRemoval decides: a page below half merges with the sibling
        // it shares with when both fit in one; an empty one leaves the tree.
        bool leaves = left == 0;
        if (page->FixedSize() && left < page->Capacity() / 2 && (entry > 1 || parent.EntryCount() > 1)) {
            const TPageRef& sibling = pins.emplace_back(Fetch(parent.Value(entry > 1 ? entry - 1 : 2)));
            leaves = page->Capacity() > left + sibling->EntryCount();
        }
        if (!leaves) return;
        // Its neighbours take new links, and the parent loses its entry.
        if (page->Previous() != 0) pins.push_back(Fetch(page->Previous()));
        if (page->Next() != 0) pins.push_back(Fetch(page->Next()));
        page = &parent;
    }
}

TPageRef TIndexTree::LeafOfKeptPages(const TLastLeaf& last) {
    const std::uint8_t slot = file_.CurrentIndexSlot();
    const std::size_t depth = last.path.size();
    if (last.leaf == 0 || last.pagesAt == 0 || last.pagesAt != file_.PageChanges() || depth >= last.pages.size())
        return {};
    // No page object has changed what it holds since the last walk, so the
    // pointers it met are still those pages as the tree's own changes left
    // them; each level is checked to lead to the next as a walk would.
    std::uint32_t expected = file_.RootPosition();
    for (std::size_t level = 0; level < depth; ++level) {
        const TPage* page = last.pages[level];
        const int entry = last.path[level].entry;
        if (page == nullptr || page->Position() != last.path[level].position || page->Position() != expected ||
            page->Format().slot != slot || page->Free() || !page->HasChildren() || page->IsRoot() != (level == 0) ||
            entry < 1 || entry > page->EntryCount())
            return {};
        expected = page->Value(entry);
    }
    if (last.leaf != expected) return {};
    TPageRef leaf = KeptPage(last, depth, last.leaf);
    if (!leaf || leaf->HasChildren() || leaf->Free() || leaf->EntryCount() == 0 || leaf->IsRoot() != (depth == 0))
        return {};
    return leaf;
}

TPageRef TIndexTree::LeafOfCheckedPath(TLastLeaf& last) {
    if (TPageRef leaf = LeafOfKeptPages(last); leaf || last.leaf == 0) return leaf;
    // The pages may have changed (a split or merge of this tree took or freed
    // one, or a page was read): the path is checked from the root as a walk
    // checks it, and its pages are kept again.
    TPathPages held;
    return FollowKeptPath(last, held, nullptr);
}

void TIndexTree::CountOnKeptPages(const TLastLeaf& last, TPage& leaf, int delta) {
    // Nothing is fetched between the check and the counts, so the pages
    // above the leaf need no pins: no page can leave the cache meanwhile.
    std::uint32_t parent = 0;
    for (std::size_t level = 0; level < last.path.size(); ++level) {
        TPage& page = *last.pages[level];
        const int step = last.path[level].entry;
        page.SetParentPosition(parent);
        page.SetSubtreeCount(step, page.SubtreeCount(step) + delta);
        parent = page.Position();
    }
    leaf.SetParentPosition(parent);
}

std::size_t TIndexTree::DeleteOnKeptPages(const std::uint8_t* keys, std::size_t stride, std::size_t count,
                                          TPath& path, TPathPages& held, TLeafPosition& at) {
    const std::uint8_t slot = file_.CurrentIndexSlot();
    if (slot >= lastDelete_.size()) return 0;
    TLastLeaf& last = lastDelete_[slot];
    TPageRef leaf = LeafOfKeptPages(last);
    if (!leaf) return 0;
    const int entry = KeptDeleteEntry(last, *leaf, keys);
    if (entry == 0) return 0;
    if (const int run = KeptRemovals(last, *leaf, entry, keys, stride, count)) {
        RemoveOnKeptPages(last, std::move(leaf), entry, run);
        return static_cast<std::size_t>(run);
    }
    // A removal that leaves the leaf empty or below half goes on to change
    // other pages, which are had before anything changes (ReserveRemoval):
    // the key's place is handed on with the kept pages held as a checked
    // walk of the path holds them, from the root down, the leaf last.
    leaf.reset();
    const std::size_t depth = last.path.size();
    for (std::size_t level = 0; level <= depth; ++level) {
        TPageRef page = KeptPage(last, level, level < depth ? last.path[level].position : last.leaf);
        if (!page) {
            for (std::size_t n = 0; n < std::min(level, depth); ++n) held[n].reset();
            return 0;
        }
        page->SetParentPosition(level == 0 ? 0 : last.path[level - 1].position);
        if (level < depth) held[level] = std::move(page);
        else leaf = std::move(page);
    }
    path = last.path;
    StandOnFound(at, std::move(leaf), entry);
    return 0;
}

int TIndexTree::KeptRemovals(const TLastLeaf& last, const TPage& leaf, int entry, const std::uint8_t* keys,
                             std::size_t stride, std::size_t count) const {
    // One by one, each key of a run would stand where the one before it
    // stood once that one left: on the entries after it, in order. Each of
    // those deletes stays on the kept pages while the leaf keeps what a
    // single removal there has it keep (the fewer left, the sooner it
    // refuses; the root leaf is not emptied by a run), so together they are
    // one removal.
    const int entries = leaf.EntryCount();
    const int fewest = FewestLeftOnKeptPages(last, leaf);
    const int room = std::min(entries - std::max(1, fewest), entries - entry + 1);
    if (count > 1 && room >= 2) {
        const int most = static_cast<int>(std::min(count, static_cast<std::size_t>(room)));
        const std::size_t length = file_.CurrentKeySize();
        int run = 1;
        while (run < most && SameKeyBytes(leaf.Key(entry + run), keys + run * stride, length)) ++run;
        if (run >= 2) return run;
    }
    return entries - 1 >= fewest ? 1 : 0;
}

int TIndexTree::KeptDeleteEntry(const TLastLeaf& last, TPage& leaf, const std::uint8_t* key) const {
    // A run of neighbouring deletes meets its next key where the last one
    // stood, or just before it (see NearLastDelete).
    const int count = leaf.EntryCount();
    const std::size_t length = file_.CurrentKeySize();
    for (const int candidate : {last.entry, last.entry - 1})
        if (candidate >= 1 && candidate <= count && SameKeyBytes(leaf.Key(candidate), key, length))
            return candidate;
    // Any other key within the leaf's keys can stand in no other leaf (a
    // share with a neighbour moves the run's place; rows of a group may
    // leave gaps): the leaf's search finds it, as a descent's would.
    const bool descending = file_.CurrentLayout().descending;
    if (file_.CompareKeys(key, leaf.Key(1), length, descending) < 0 ||
        file_.CompareKeys(key, leaf.Key(count), length, descending) > 0)
        return 0;
    return leaf.Search(TPageSearch::Locate, key, length, file_.CurrentLayout(), false) ? leaf.CurrentPosition() : 0;
}

int TIndexTree::FewestLeftOnKeptPages(const TLastLeaf& last, const TPage& leaf) {
    // The root leaf may empty; any other leaf keeps an entry, a fixed-size
    // one half its capacity.
    if (last.path.empty()) return 0;
    return leaf.FixedSize() ? std::max(1, leaf.Capacity() / 2) : 1;
}

void TIndexTree::RemoveOnKeptPages(TLastLeaf& last, TPageRef leaf, int entry, int count) {
    CountOnKeptPages(last, *leaf, -count);
    last.entry = entry;
    leaf->SetCurrentPosition(entry);
    leaf->SetScanPosition(entry);
    leaf->RemoveEntries(entry, count);
    TPath path = last.path;
    AfterRemoval(std::move(leaf), path, entry == 1);
}

std::size_t TIndexTree::DeleteRun(const std::uint8_t* keys, std::size_t stride, std::size_t count) {
    // The path's pages stay pinned and their counts are lowered only once
    // the key is found: a missing key changes no page.
    TPath path;
    TPathPages held;
    TLeafPosition at;
    if (const std::size_t taken = DeleteOnKeptPages(keys, stride, count, path, held, at)) return taken;
    if (!at.page) at = NearLastDelete(keys, path, held);
    if (!at.page) at = DescendPath(TPageSearch::Locate, keys, file_.CurrentKeySize(), false, 0, &path, false, &held);
    if (!at.found) return 0;
    RemoveWithRebalance(std::move(at), path, held);
    return 1;
}

std::size_t TIndexTree::SwapRun(const std::uint8_t* from, const std::uint8_t* to, std::size_t stride,
                                const std::uint32_t* records, std::size_t count) {
    const std::uint8_t slot = file_.CurrentIndexSlot();
    if (count < 2 || slot >= lastDelete_.size()) return 0;
    TLastLeaf& gone = lastDelete_[slot];
    TLastLeaf& landed = lastLeaves_[slot];
    TPageRef out = LeafOfCheckedPath(gone);
    if (!out) return 0;
    TPageRef in = LeafOfCheckedPath(landed);
    // One leaf losing and taking entries by turns may fall below half or
    // fill up where all the removals, then all the inserts, would not. A
    // page the second check read leaves the first one's pages unsure.
    if (!in || in.get() == out.get() || gone.pagesAt != file_.PageChanges()) return 0;
    const int entry = KeptDeleteEntry(gone, *out, from);
    if (entry == 0) return 0;
    // Each removal stays in its leaf, as KeptRemovals takes them.
    const int entries = out->EntryCount();
    const int room = std::min(entries - std::max(1, FewestLeftOnKeptPages(gone, *out)), entries - entry + 1);
    int run = 0;
    if (room >= 2) {
        const int most = KeysAfterLanding(landed, *in, to, stride,
                                          static_cast<int>(std::min(count, static_cast<std::size_t>(room))));
        const std::size_t length = file_.CurrentKeySize();
        while (run < most && SameKeyBytes(out->Key(entry + run), from + run * stride, length)) ++run;
    }
    if (run < 2) return 0;
    // The two leaves differ, no page splits or merges and nothing is read
    // from here on, so the inserts and the removal change what they would
    // one row at a time, whatever their order: the inserts come first, as
    // the removal's first key may be passed up through pages it reads.
    CountOnKeptPages(landed, *in, run);
    in->SetCurrentPosition(landed.entry);
    in->InsertLeafEntries(to, stride, records, run);
    landed.entry = in->CurrentPosition();
    landed.atLeafEnd = landed.entry == in->EntryCount();
    RemoveOnKeptPages(gone, std::move(out), entry, run);
    return static_cast<std::size_t>(run);
}

int TIndexTree::KeysAfterLanding(const TLastLeaf& landed, const TPage& leaf, const std::uint8_t* to,
                                 std::size_t stride, int most) const {
    const int after = landed.entry;
    if (after < 1 || after > leaf.EntryCount()) return 0;
    // A compressed leaf's new entry and the one after it grow by at most a
    // key and six bytes each (see InsertOnKeptPages).
    const std::size_t perKey = 2 * (std::size_t{leaf.Format().keySize} + 6);
    const std::size_t fits =
        leaf.FixedSize() ? static_cast<std::size_t>(std::max(0, leaf.Capacity() - leaf.EntryCount()))
                         : (idx::EntryAreaSize - std::min<std::size_t>(leaf.UsedBytes(), idx::EntryAreaSize)) / perKey;
    most = static_cast<int>(std::min(fits, static_cast<std::size_t>(most)));
    // The keys belong in this leaf while they lie below its entry after the
    // landing or, past its last entry, below the first key of the subtree
    // after it, which the kept page above holds; past the last leaf, all do.
    const std::uint8_t* below = after < leaf.EntryCount() ? leaf.Key(after + 1) : nullptr;
    for (std::size_t level = landed.path.size(); below == nullptr && level-- > 0;) {
        const TPage& page = *landed.pages[level];
        if (landed.path[level].entry < page.EntryCount()) below = page.Key(landed.path[level].entry + 1);
    }
    const std::size_t length = file_.CurrentKeySize();
    const bool descending = leaf.Format().descending;
    const auto key = [&](int n) { return to + static_cast<std::size_t>(n) * stride; };
    // The keys that ascend from the landing on; of those, the ones below
    // `below` are a first stretch, so the last one tells whether all are.
    const std::uint8_t* previous = leaf.Key(after);
    int run = 0;
    for (; run < most && file_.CompareKeys(previous, key(run), length, descending) < 0; ++run) previous = key(run);
    if (below == nullptr || run == 0 || file_.CompareKeys(key(run - 1), below, length, descending) < 0) return run;
    // Some reach it: the first that does ends the run.
    int low = 0, high = run - 1;
    while (low < high) {
        const int middle = low + (high - low) / 2;
        if (file_.CompareKeys(key(middle), below, length, descending) < 0) low = middle + 1;
        else high = middle;
    }
    return low;
}

bool TIndexTree::InsertOnKeptPages(const std::uint8_t* key, std::uint32_t recordNumber, bool positions,
                                   TKeyLanding& landing) {
    TLastLeaf& last = lastLeaves_.at(file_.CurrentIndexSlot());
    TPageRef leaf = LeafOfKeptPages(last);
    if (!leaf) return false;
    // Only a key right after the last landing, which lies within the leaf's
    // keys, is taken here; a key past its last one may belong to the next leaf.
    const int after = AfterLastLanding(*leaf, last.entry, key);
    if (after == 0) return false;
    // A leaf that may split goes on to change other pages, which the
    // insert along its checked path has in hand first (ReserveSplits). A
    // compressed leaf's new entry packs to at most a key and six bytes, and
    // so does the entry after it, which packs against the new key.
    const std::size_t most = 2 * (std::size_t{leaf->Format().keySize} + 6);
    if (leaf->FixedSize() ? leaf->EntryCount() >= leaf->Capacity() : leaf->UsedBytes() + most > idx::EntryAreaSize)
        return false;
    std::uint32_t keysBefore = 0;
    if (positions)
        for (std::size_t level = 0; level < last.path.size(); ++level)
            keysBefore += last.pages[level]->KeysBefore(last.path[level].entry);
    CountOnKeptPages(last, *leaf, 1);
    leaf->SetCurrentPosition(after);
    leaf->InsertEntry(key, recordNumber, 0);
    last.entry = leaf->CurrentPosition();
    last.atLeafEnd = last.entry == leaf->EntryCount();
    landing = {leaf->Position(), last.entry, positions ? keysBefore + static_cast<std::uint32_t>(last.entry) : 0};
    return true;
}

TLeafPosition TIndexTree::NearLastDelete(const std::uint8_t* key, TPath& path, TPathPages& held) {
    const std::uint8_t slot = file_.CurrentIndexSlot();
    if (slot >= lastDelete_.size() || lastDelete_[slot].leaf == 0) return {};
    TLastLeaf& last = lastDelete_[slot];
    // While the remembered path still leads from today's root to the leaf,
    // the leaf is the only one that can hold a key between its first and
    // last keys.
    TPageRef leaf = FollowKeptPath(last, held, nullptr, {}, true);
    if (!leaf) return UnderKeptParent(last.path, held, key, path);
    const int count = leaf->EntryCount();
    const std::size_t length = file_.CurrentKeySize();
    TLeafPosition at;
    // A run of neighbouring deletes meets its next key where the last one
    // stood (ascending) or just before (descending); keys ascend strictly,
    // so equal bytes are the one key the search would find.
    for (const int entry : {last.entry, last.entry - 1}) {
        if (entry < 1 || entry > count || std::memcmp(leaf->Key(entry), key, length) != 0) continue;
        path = last.path;
        StandOnFound(at, std::move(leaf), entry);
        return at;
    }
    if (!WithinLeafKeys(*leaf, key)) {
        leaf.reset();
        return UnderKeptParent(last.path, held, key, path);
    }
    path = last.path;
    at.found = leaf->Search(TPageSearch::Locate, key, length, file_.CurrentLayout(), false);
    at.entry = leaf->CurrentPosition();
    at.page = std::move(leaf);
    return at;
}

void TIndexTree::AfterRemoval(TPageRef page, TPath& path, bool firstChanged) {
    if (page->EntryCount() > 0 && firstChanged) PropagateFirstKey(path, path.size(), page->Key(1));
    if (page->IsRoot()) {
        if (page->Kind() == idx::KindRoot && page->EntryCount() == 1) {
            CollapseRoot(std::move(page));
        } else if (page->EntryCount() == 0) {
            file_.FreePage(*page);
            file_.SetRootPosition(0);
        }
        return;
    }
    if (path.empty()) file_.PageCorrupt();
    const bool empty = page->EntryCount() == 0;
    if (!page->FixedSize() || page->EntryCount() >= page->Capacity() / 2) {
        if (!empty) return;
    } else {
        const int entry = path.back().entry;
        if (entry > 1) return MergeOrShareLeft(std::move(page), path);
        if (Fetch(path.back().position)->EntryCount() > 1) return MergeOrShareRight(std::move(page), path);
        if (!empty) return;  // an only child keeps its few entries
    }
    Unlink(*page);
    file_.FreePage(*page);
    page.reset();
    RemoveFromParent(path, path.back().entry);
}

void TIndexTree::RemoveFromParent(TPath& path, int entry) {
    TPageRef parent = Fetch(path.back().position);
    path.pop_back();
    parent->SetCurrentPosition(entry);
    parent->DeleteEntry();
    AfterRemoval(std::move(parent), path, entry == 1);
}

void TIndexTree::CollapseRoot(TPageRef root) {
    TPageRef child = Fetch(root->Value(1));
    child->SetKind(child->HasChildren() ? idx::KindRoot : idx::KindRootLeaf);
    child->SetPrevious(0);
    child->SetNext(0);
    child->SetParentPosition(0);
    file_.SetRootPosition(child->Position());
    file_.FreePage(*root);
}

void TIndexTree::Unlink(TPage& page) {
    if (page.Previous() != 0) Fetch(page.Previous())->SetNext(page.Next());
    if (page.Next() != 0) Fetch(page.Next())->SetPrevious(page.Previous());
    page.SetPrevious(0);
    page.SetNext(0);
    page.SetParentPosition(0);
}

void TIndexTree::MergeOrShareLeft(TPageRef page, TPath& path) {
    const int e = path.back().entry;
    TPageRef parent = Fetch(path.back().position);
    TPageRef left = Fetch(parent->Value(e - 1));
    if (left->Position() != page->Previous() || left->HasChildren() != page->HasChildren()) file_.PageCorrupt();
    const int own = page->EntryCount(), theirs = left->EntryCount();
    if (page->Capacity() > own + theirs) {
        MoveEntries(*page, 1, own, *left, false);
        left->SetNext(page->Next());
        // The page after keeps pointing back at a live page.
        if (page->Next() != 0) Fetch(page->Next())->SetPrevious(left->Position());
        file_.FreePage(*page);
        parent->SetSubtreeCount(e - 1, left->TotalKeyCount());
        page.reset(), left.reset(), parent.reset();
        RemoveFromParent(path, e);
        return;
    }
    const int leftTakes = (own + theirs + 1) / 2;
    if (theirs > leftTakes) MoveEntries(*left, leftTakes + 1, theirs - leftTakes, *page, true);
    else MoveEntries(*page, 1, leftTakes - theirs, *left, false);
    parent->SetKey(e, page->Key(1));
    parent->SetSubtreeCount(e, page->TotalKeyCount());
    parent->SetSubtreeCount(e - 1, left->TotalKeyCount());
}

void TIndexTree::MergeOrShareRight(TPageRef page, TPath& path) {
    TPageRef parent = Fetch(path.back().position);
    TPageRef right = Fetch(parent->Value(2));
    if (right->Position() != page->Next() || right->HasChildren() != page->HasChildren()) file_.PageCorrupt();
    const int own = page->EntryCount(), theirs = right->EntryCount();
    if (page->Capacity() > own + theirs) {
        MoveEntries(*page, 1, own, *right, true);
        right->SetPrevious(page->Previous());
        if (page->Previous() != 0) Fetch(page->Previous())->SetNext(right->Position());
        file_.FreePage(*page);
        parent->SetKey(2, right->Key(1));
        parent->SetSubtreeCount(2, right->TotalKeyCount());
        page.reset(), right.reset(), parent.reset();
        RemoveFromParent(path, 1);
        return;
    }
    const int ownKeeps = (own + theirs) / 2;
    if (own > ownKeeps) MoveEntries(*page, ownKeeps + 1, own - ownKeeps, *right, true);
    else MoveEntries(*right, 1, ownKeeps - own, *page, false);
    parent->SetSubtreeCount(1, page->TotalKeyCount());
    parent->SetKey(2, right->Key(1));
    parent->SetSubtreeCount(2, right->TotalKeyCount());
}

void TIndexTree::FreeAll() {
    const std::uint32_t root = file_.RootPosition();
    if (root != 0) FreeSubtree(root, 0);
    file_.SetRootPosition(0);
}

void TIndexTree::FreeSubtree(std::uint32_t position, int depth) {
    if (depth >= MaxDepth) file_.PageCorrupt();
    TPageRef page = Fetch(position);
    if (page->Free()) file_.PageCorrupt();  // reached twice: the tree is not a tree
    if (page->HasChildren()) {
        std::vector<std::uint32_t> children;
        for (int n = 1; n <= page->EntryCount(); ++n) children.push_back(page->Value(n));
        file_.FreePage(*page);
        page.reset();
        for (std::uint32_t child : children) FreeSubtree(child, depth + 1);
        return;
    }
    file_.FreePage(*page);
}

bool TIndexTree::WithinLeafKeys(const TPage& leaf, const std::uint8_t* key) const {
    const std::size_t length = file_.CurrentKeySize();
    const bool descending = file_.CurrentLayout().descending;
    return file_.CompareKeys(key, leaf.Key(1), length, descending) >= 0 &&
           file_.CompareKeys(key, leaf.Key(leaf.EntryCount()), length, descending) <= 0;
}

TLeafPosition TIndexTree::UnderKeptParent(const TPath& kept, TPathPages& held, const std::uint8_t* key, TPath& path) {
    const std::size_t depth = kept.size();
    const auto missed = [&] {
        for (std::size_t n = 0; n < depth; ++n) held[n].reset();
        return TLeafPosition();
    };
    if (depth == 0 || !held[depth - 1]) return missed();
    TPage& parent = *held[depth - 1];
    // The entry a descent's search takes in the parent: a run goes on at the
    // kept entry (its leaf merged away, the next took its place) or beside
    // it, where the entry's key and the next one's bound the key.
    const std::size_t length = file_.CurrentKeySize();
    const bool descending = file_.CurrentLayout().descending;
    const int count = parent.EntryCount();
    const auto takes = [&](int entry) {
        return entry >= 1 && entry <= count && file_.CompareKeys(parent.Key(entry), key, length, descending) <= 0 &&
               (entry == count || file_.CompareKeys(key, parent.Key(entry + 1), length, descending) < 0);
    };
    int entry = 0;
    for (const int step : {0, 1, -1})
        if (entry == 0 && takes(kept.back().entry + step)) entry = kept.back().entry + step;
    if (entry == 0) {
        // A key before the parent's first lies under another parent.
        if (file_.CompareKeys(key, parent.Key(1), length, descending) < 0) return missed();
        parent.Search(TPageSearch::Locate, key, length, file_.CurrentLayout(), false);
        entry = std::max(parent.CurrentPosition(), 1);
    }
    // Within the child leaf's keys no other leaf can hold the key, so every
    // page above took the entry a descent takes; anything else is left to one.
    TPageRef leaf = Fetch(parent.Value(entry));
    if (!LinkedChild(parent, entry, *leaf) || leaf->HasChildren() || !WithinLeafKeys(*leaf, key)) return missed();
    leaf->SetParentPosition(parent.Position());
    path = kept;
    path.pop_back();
    path.push_back({parent.Position(), entry});
    TLeafPosition at;
    at.found = leaf->Search(TPageSearch::Locate, key, length, file_.CurrentLayout(), false);
    at.entry = leaf->CurrentPosition();
    at.page = std::move(leaf);
    return at;
}

}  // namespace orrisel::engine
