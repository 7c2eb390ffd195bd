#pragma once
// The B+tree algorithms of the current index of an index file: descents,
// insert with split, delete with merge and redistribution, walks over the
// leaves and counting by key position. Every walk is bounded, so damaged
// links end in an error, never in a loop. Pages, the root position and the
// key layout come through TIndexAccess (IndexAccess.h); a pinned page is
// released when its TPageRef goes.
//
// The rules every operation keeps (CheckIndexIntegrity in IndexIntegrity.h
// checks them all):
//  - The root is the only page of root kind (root, or root leaf when it is
//    the only level); inner pages sit above, leaves on the lowest level, and
//    every leaf is at the same depth.
//  - Keys ascend strictly through all leaves in key order (descending
//    fields compare reversed); a non-unique index ends each key with its
//    record number, so no two keys are equal.
//  - An inner entry holds its child's position, its child's first key and
//    the number of keys below that child; a parent's count is the sum.
//  - The pages of each level are linked both ways (previous, next) in key
//    order, 0 at the ends.
//  - A page holds at least one entry; a fixed-size page at most Capacity()
//    entries, a compressed one at most idx::EntryAreaSize packed bytes.
//    A fixed-size page other than the root that falls below half its
//    capacity merges with or borrows from a neighbour; an only child keeps
//    its few entries.
//  - A freed page leaves the tree for the descriptor's free chain at once;
//    the chain holds no page in use.
#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <new>
#include <stdexcept>
#include <vector>

#include "engine/index/IndexPage.h"

namespace orrisel::engine {

class TIndexAccess;

// Thrown inside a tree operation when a page request asks to start over.
struct TIndexRestart {};

// A pinned page, released when the reference goes.
class TPageRef {
public:
    TPageRef() = default;
    TPageRef(TIndexAccess& file, TPage* page) : file_(&file), page_(page) {}
    TPageRef(TPageRef&& other) noexcept;
    TPageRef& operator=(TPageRef&& other) noexcept;
    TPageRef(const TPageRef&) = delete;
    TPageRef& operator=(const TPageRef&) = delete;
    ~TPageRef();

    TPage* operator->() const { return page_; }
    TPage& operator*() const { return *page_; }
    TPage* get() const { return page_; }
    explicit operator bool() const { return page_ != nullptr; }
    void reset();
    // Gives up ownership of the pin.
    TPage* release();

private:
    TIndexAccess* file_ = nullptr;
    TPage* page_ = nullptr;
};

// A leaf entry and the 1-based position of its key among all keys.
struct TLeafPosition {
    TPageRef page;
    int entry = 0;
    std::uint32_t keyPosition = 0;
    // An equal key was met.
    bool found = false;
};

// Where a new key goes, from a descent that changed nothing: the entry
// followed in each page above the leaf, the leaf and the entry the key goes
// after. Valid while the current index's pages stay as they were.
struct TInsertPlan {
    struct TStep {
        std::uint32_t position;
        int entry;
    };
    // The steps of one descent, kept in place: descents are the tree's
    // hottest work and take no allocation; only the steps in use are ever
    // written or copied.
    class TPath {
    public:
        TPath() {}
        TPath(const TPath& other) : size_(other.size_) { std::copy_n(other.steps_.data(), size_, steps_.data()); }
        TPath& operator=(const TPath& other) {
            size_ = other.size_;
            std::copy_n(other.steps_.data(), size_, steps_.data());
            return *this;
        }
        // Deeper than any tree of real keys (a three-entry page still halves
        // the keys per level); a deeper descent means the links loop.
        static constexpr std::size_t MaxDepth = 48;
        void push_back(const TStep& step) { steps_.at(size_++) = step; }
        void pop_back() { --size_; }
        void clear() { size_ = 0; }
        const TStep& back() const { return steps_[size_ - 1]; }
        const TStep& front() const { return steps_[0]; }
        const TStep& operator[](std::size_t n) const { return steps_[n]; }
        bool empty() const { return size_ == 0; }
        std::size_t size() const { return size_; }
        const TStep* begin() const { return steps_.data(); }
        const TStep* end() const { return steps_.data() + size_; }

    private:
        std::array<TStep, MaxDepth> steps_;
        std::size_t size_ = 0;
    };
    TPath path;
    std::uint32_t leaf = 0;  // 0: the index is empty
    int after = 0;
    // The new key's 1-based position among all keys.
    std::uint32_t keyPosition = 1;
    // An equal key is in the index already.
    bool found = false;
};

// The leaf an index's last insert landed on and the path to it, with no
// page of it held: a hint for the index's next insert, which walks the path
// from the root of the day with a descent's checks before it believes it.
struct TInsertLeaf {
    std::uint8_t slot = 0;
    TInsertPlan::TPath path;
    std::uint32_t leaf = 0;
    int entry = 0;
};

// Where a key stands: its leaf, its entry there and its key position.
struct TKeyLanding {
    std::uint32_t leaf = 0;  // 0: not known
    int entry = 0;
    std::uint32_t keyPosition = 0;
};

class TIndexTree {
public:
    explicit TIndexTree(TIndexAccess& file) : file_(file) {}

    // Without `positions` the landing's key position is left unknown (0).
    TKeyLanding Insert(const std::uint8_t* key, std::uint32_t recordNumber, bool positions = true);
    // The insert split in two: the search, which also answers whether the
    // key is there already, and the insert along its path, which compares no
    // keys. Nothing may change the current index's pages in between.
    TInsertPlan PlanInsert(const std::uint8_t* key);
    TKeyLanding InsertPlanned(TInsertPlan plan, const std::uint8_t* key, std::uint32_t recordNumber);
    // The leaf entry of a landing, when it still holds `key`.
    TLeafPosition AtLanding(const TKeyLanding& landing, const std::uint8_t* key);
    // False when the key is not in the index. Every page it changes is
    // read before the first change: a read that fails leaves the tree as it was.
    bool Delete(const std::uint8_t* key);
    // Deletes from `count` keys (`stride` bytes apart) in their order, as
    // Delete of each in turn would, and says how many went (at least one;
    // 0 when the first is not in the index). Keys that stand on the entries
    // after the one the index's last delete stood on, in order, go in one
    // removal while the leaf keeps what a delete on the kept pages leaves
    // it; any other goes alone. The tree ends as Delete of each leaves it.
    std::size_t DeleteRun(const std::uint8_t* keys, std::size_t stride, std::size_t count);
    // Each of `count` keys of `from` (`stride` bytes apart) makes way for
    // the key of `to` at the same place, with its record number, as Delete
    // of the one and Insert of the other would, key after key, for as many
    // as that changes no page but the two leaves and the counts and first
    // keys above them: the `from` keys stand on the entries after the one
    // the index's last delete stood on, in a leaf that keeps what a delete
    // on the kept pages leaves it; the `to` keys ascend right after the
    // index's last insert landing, strictly below the entry after it, in
    // another leaf that takes them all without a split. Says how many went
    // (0, nothing changed, when fewer than two would). Made on the kept
    // pages alone: a path whose pages may have changed is checked again
    // first, which may read pages, and nothing is read once a change is made.
    std::size_t SwapRun(const std::uint8_t* from, const std::uint8_t* to, std::size_t stride,
                        const std::uint32_t* records, std::size_t count);
    // Whether an equal key is in the index over `length` bytes.
    bool FindExact(const std::uint8_t* key, std::size_t length);
    // Frees every page of the current index onto its free chain.
    void FreeAll();
    // Forgets the leaf each index's last insert or delete went to: its pages may be
    // read afresh, and a fresh page is checked by a descent first.
    void ForgetLastLeaves();
    // The leaves the indexes' last inserts went to, for an open of the same
    // unchanged file: inserts that go on at their keys (ascending numbers,
    // one insert a statement) then find their leaf with no search from the
    // root. Adopted leaves point at no page: the first use of each walks
    // its path afresh, as after any page change.
    std::vector<TInsertLeaf> LastInsertLeaves() const;
    void AdoptInsertLeaves(const std::vector<TInsertLeaf>& leaves);

    // The page at a position of the current index, pinned, checked; restarts
    // when the request says so.
    TPageRef Fetch(std::uint32_t position);
    // Runs the operation again while it asks to start over.
    template <typename F>
    auto Restartable(F&& operation) -> decltype(operation());

    // Leaf positions (no page when the index is empty).
    TLeafPosition DescendFirst();
    TLeafPosition DescendLast();
    TLeafPosition Descend(TPageSearch mode, const std::uint8_t* key, std::size_t length, bool nearest = false);
    TLeafPosition DescendToKeyPosition(std::uint32_t keyPosition);
    // One entry on or back; false (position unchanged) at the end of the leaves.
    bool Next(TLeafPosition& at);
    bool Prior(TLeafPosition& at);
    bool Step(TLeafPosition& at, bool forward);
    // The first key not below `low` and the last not above `high` as key
    // positions (0 when there is none).
    std::uint32_t LowerBoundPosition(const std::uint8_t* key, std::size_t length);
    std::uint32_t UpperBoundPosition(const std::uint8_t* key, std::size_t length);
    std::uint32_t CountBetween(const std::uint8_t* low, const std::uint8_t* high, std::size_t length);
    // The first key not below `low` (no page when the index has none) and
    // the key positions' count from it through the last not above `high`:
    // one descent for the count and the walk after it (VisitRunsThrough).
    // No page either when the count is 0.
    TLeafPosition FirstBetween(const std::uint8_t* low, const std::uint8_t* high, std::size_t length,
                               std::uint32_t& count);
    // Calls `visit` with the record number of every key from low to high.
    void VisitBetween(const std::uint8_t* low, const std::uint8_t* high, std::size_t length,
                      const std::function<void(std::uint32_t)>& visit);
    // From `at` on in the walk's direction, `visit` with the record number of
    // every key while `inside` holds of it (once it fails it fails for every
    // key further on). A leaf whose far end is inside is taken whole, with
    // one test. `at` is left within the last leaf visited.
    void VisitWhile(TLeafPosition& at, bool forward, const std::function<bool(const std::uint8_t*)>& inside,
                    const std::function<void(std::uint32_t)>& visit);
    // As VisitBetween and VisitWhile, a leaf's run of keys at a time: `visit`
    // gets the leaf and its entries `first` to `last` in the walk's order
    // (`last` below `first` walking back), for callers that read many
    // values, each in one call instead of one a key.
    using TRunVisit = std::function<void(const TPage& leaf, int first, int last)>;
    void VisitRunsBetween(const std::uint8_t* low, const std::uint8_t* high, std::size_t length, const TRunVisit& visit);
    void VisitRunsWhile(TLeafPosition& at, bool forward, const std::function<bool(const std::uint8_t*)>& inside,
                        const TRunVisit& visit);
    // VisitRunsBetween's walk from `at`, a key not below its low key.
    void VisitRunsThrough(TLeafPosition& at, const std::uint8_t* high, std::size_t length, const TRunVisit& visit);
    std::uint32_t KeyCount();
    // Levels from the root to the leaves (every leaf is as deep), down the
    // first children; 0 for an empty index.
    int Depth();
    // Most pages one Insert or Delete changes in a tree `depth` levels deep:
    // on each level the page on the key's path, the neighbour it splits
    // into, merges with or shares with, and the page beyond that one, which
    // takes a new link; and a new root. (A freed page is one of those; the
    // free chain's head is in the file's header.)
    static std::size_t MostPagesChanged(int depth) { return 3 * static_cast<std::size_t>(depth) + 1; }
    // Most leaf steps a walk may take before the links count as damaged.
    std::uint32_t WalkLimit();

private:
    // The first key not below `key` (no page when none).
    TLeafPosition LowerBound(const std::uint8_t* key, std::size_t length);
    // The last entry from `from` towards `far` (`far` itself outside, one
    // `delta` a step) that `inside` holds of.
    static int LastInside(const TPage& page, int from, int far, int delta,
                          const std::function<bool(const std::uint8_t*)>& inside);
    // `visit` with the values of a run VisitRunsWhile hands out.
    static void VisitRun(const TPage& leaf, int first, int last, const std::function<void(std::uint32_t)>& visit);
    using TStep = TInsertPlan::TStep;
    using TPath = TInsertPlan::TPath;
    // The pages of a path above its leaf, held pinned. Levels come into use
    // as they are first asked for, and only those are released.
    class TPathPages {
    public:
        TPathPages() {}
        TPathPages(const TPathPages&) = delete;
        TPathPages& operator=(const TPathPages&) = delete;
        ~TPathPages() {
            for (std::size_t n = 0; n < used_; ++n) At(n).~TPageRef();
        }
        TPageRef& operator[](std::size_t n) {
            if (n >= TPath::MaxDepth) throw std::out_of_range("index path depth");
            for (; used_ <= n; ++used_) new (&slots_[used_]) TPageRef();
            return At(n);
        }

    private:
        struct alignas(TPageRef) TSlot {
            std::byte bytes[sizeof(TPageRef)];
        };
        TPageRef& At(std::size_t n) { return *std::launder(reinterpret_cast<TPageRef*>(&slots_[n])); }
        std::array<TSlot, TPath::MaxDepth> slots_;
        std::size_t used_ = 0;
    };
    // A leaf an index's last insert or delete went to (0: none) and the path
    // to it: keys arriving in order, and runs of neighbouring keys (a
    // DELETE's rows), then go there without a search from the root.
    struct TLastLeaf {
        TPath path;
        std::uint32_t leaf = 0;
        int entry = 0;  // of the last delete's key, or the last insert's landing
        // The last insert's landing was its leaf's last entry: keys that
        // ascend go on there, from one statement to the next.
        bool atLeafEnd = false;
        // The pages a checked walk of the path last met, by level (the leaf
        // last), while the page cache's changes stand at `pagesAt` (0: none).
        // Real trees are a few levels deep; deeper levels are looked up.
        std::array<TPage*, 8> pages{};
        std::uint64_t pagesAt = 0;
    };

    // `choose(page, found)` picks the entry to follow in a page (or to stand
    // on in a leaf) and says whether it is an equal key. `countDelta` changes
    // the count of every entry followed; without `positions` the landing's
    // key position is left unknown (0), which spares summing the counts.
    template <typename Choose>
    TLeafPosition Walk(Choose&& choose, int countDelta, TPath* path, bool positions = true,
                       TPathPages* held = nullptr);
    TLeafPosition DescendPath(TPageSearch mode, const std::uint8_t* key, std::size_t length, bool nearest,
                              int countDelta, TPath* path, bool positions = true, TPathPages* held = nullptr);
    // The leaf of the index's last delete, searched for `key`, when the
    // remembered path still leads there and the key lies within the leaf's
    // keys; `path` and `held` then describe the way down. No page otherwise.
    TLeafPosition NearLastDelete(const std::uint8_t* key, TPath& path, TPathPages& held);
    // When the kept leaf is gone (merged away) or the key lies outside it (a
    // run crossing into the next leaf) while the kept path still leads to its
    // parent, the last page `held` along `kept`: the leaf the parent's search
    // gives, with `path` led to it, when the key lies within that leaf's
    // keys. No page (none held) otherwise.
    TLeafPosition UnderKeptParent(const TPath& kept, TPathPages& held, const std::uint8_t* key, TPath& path);
    // Whether `key` lies between the leaf's first and last keys.
    bool WithinLeafKeys(const TPage& leaf, const std::uint8_t* key) const;
    // The pages a removal from `leaf` (reached along `path`, its pages in
    // `held`) goes on to change, pinned in `pins` before anything changes:
    // the sibling a page below half merges with or borrows from, the
    // neighbours of a page that leaves the tree, level by level while pages
    // leave, and a collapsing root's children.
    void ReserveRemoval(const TPage& leaf, const TPath& path, TPathPages& held, std::vector<TPageRef>& pins);

    // The delete of a key, or of a run of keys, that stands where a run of
    // neighbouring deletes meets its next one, made on the pages the last
    // walk of the index's delete path met while no cached page object has
    // changed since; the tree ends as Delete's walk leaves it. Says how many
    // keys went. None (nothing changed) when the pages may have changed or the
    // first key stands elsewhere; when it stands in the kept leaf but its
    // removal would leave the leaf below half or empty, `at`, `path` and
    // `held` are then what a walk to it gives, for RemoveWithRebalance.
    std::size_t DeleteOnKeptPages(const std::uint8_t* keys, std::size_t stride, std::size_t count, TPath& path,
                                  TPathPages& held, TLeafPosition& at);
    // How many keys from `entry` on (`keys`, `stride` bytes apart, at most
    // `count`) the kept leaf lets go in one removal that stays in it; 0 when
    // even the first would leave it below what FewestLeftOnKeptPages allows.
    int KeptRemovals(const TLastLeaf& last, const TPage& leaf, int entry, const std::uint8_t* keys,
                     std::size_t stride, std::size_t count) const;
    // The removal of the found key `at`, reached along `path` with the pages
    // above it in `held`, and the merges and shares it leads to; the path
    // becomes the index's last delete.
    void RemoveWithRebalance(TLeafPosition at, TPath& path, TPathPages& held);
    // The leaf entry equal to `key`: where a run of deletes meets its next
    // key, else found by the leaf's search when the key lies within the
    // leaf's keys; 0 when it stands elsewhere or is not in the index.
    int KeptDeleteEntry(const TLastLeaf& last, TPage& leaf, const std::uint8_t* key) const;
    // The fewest entries a removal on the kept pages may leave in `leaf`.
    static int FewestLeftOnKeptPages(const TLastLeaf& last, const TPage& leaf);
    // How many of `to`'s keys from the first on go one after the other
    // after the entry of `leaf` (the leaf of `landed`, its pages checked)
    // where the index's last insert landed, and no further: each above the
    // one before and below the entry after the landing or, past the leaf's
    // last entry, the kept page's first key of the next subtree; with no
    // split, and at most `most`.
    int KeysAfterLanding(const TLastLeaf& landed, const TPage& leaf, const std::uint8_t* to, std::size_t stride,
                         int most) const;
    // Removes `count` entries from `entry` on, counted out above along the
    // kept pages; the leaf then keeps at least FewestLeftOnKeptPages.
    void RemoveOnKeptPages(TLastLeaf& last, TPageRef leaf, int entry, int count);
    // The insert of a key that goes right after the entry the index's last
    // insert landed on, made on the pages the last walk of that path met,
    // with no pin above the leaf, when the leaf has room for it: a key
    // strictly between two of the leaf's keys belongs there, as a descent
    // would find. The tree ends as InsertIntoLeaf leaves it. False (nothing
    // changed) when the pages may have changed, the key falls elsewhere or
    // the leaf may split.
    bool InsertOnKeptPages(const std::uint8_t* key, std::uint32_t recordNumber, bool positions,
                           TKeyLanding& landing);
    // The leaf of `last`, pinned, while no cached page object has changed
    // since the last checked walk of its path and each page above it, known
    // by the pointer that walk met, still leads to the next; no page otherwise.
    TPageRef LeafOfKeptPages(const TLastLeaf& last);
    // That leaf, or when the pages may have changed since, the leaf of its
    // path checked again from the root (FollowKeptPath), its pages kept anew.
    TPageRef LeafOfCheckedPath(TLastLeaf& last);
    // After a split, the leaf the inserted key landed in (`moved`: the new
    // page after the split one) as the index's last insert, with the path
    // the split most likely left, to be checked before its next use.
    static void KeepLandingAfterSplit(TLastLeaf& last, const TPath& before, bool moved, const TKeyLanding& landing);
    // Each page above that leaf changes the count of the entry its path
    // follows by `delta` and learns its parent, as a walk's pages do.
    void CountOnKeptPages(const TLastLeaf& last, TPage& leaf, int delta);
    TPageRef Child(TPage& parent, int entry, std::uint32_t parentPosition);
    // The checks a descent makes of a child that compare no keys.
    static bool LinkedChild(const TPage& parent, int entry, const TPage& child);
    // A plan for a key past the first key of the leaf the last insert landed
    // on and below the first key of the leaf after it, made along the kept
    // path with a search of that leaf alone: a descent would take the same
    // entries. False when the key falls elsewhere or the path no longer leads
    // from the root to that leaf.
    bool PlanAfterLastLeaf(const std::uint8_t* key, bool positions, TInsertPlan& plan);
    // The entry a key goes after when it falls between the entry an insert
    // last landed on (`landed`) and the one after it; 0 when it does not.
    int AfterLastLanding(const TPage& leaf, int landed, const std::uint8_t* key) const;
    // That plan's check, which leaves the pages above the leaf pinned in
    // `held` and gives the leaf (no page when the key falls elsewhere).
    TPageRef FollowToLastLeaf(const std::uint8_t* key, bool positions, TInsertPlan& plan, TPathPages& held);
    // The insert of a key that goes there, counted in and placed on the
    // pages the check holds, so no page is fetched twice; the tree ends as
    // InsertPlanned leaves it. False (nothing changed) when the key falls
    // elsewhere.
    bool AppendAfterLastLeaf(const std::uint8_t* key, std::uint32_t recordNumber, bool positions,
                             TKeyLanding& landing);
    // Follows a remembered path from today's root to its leaf with the checks
    // a descent makes of each page, keys aside; each page learns its parent,
    // `held` keeps the pages above the leaf pinned and `keysBefore` (when
    // given) gains the keys left of the path. The leaf, or no page (none
    // held) when a page no longer leads to the next. `leaf`, when given, is
    // the leaf's page already fetched. While no cached page object has
    // changed what it holds since the last walk of the path (no page read,
    // placed, allocated or freed), the pages that walk met are pinned as they
    // are, with no lookup, and each level's entry is checked to lead to the
    // next: what else a descent checks of a child holds still, as every
    // change since was the tree's own.
    // With `keepParent`, a path that leads to the leaf's parent but no
    // further leaves the pages above the leaf held.
    TPageRef FollowKeptPath(TLastLeaf& last, TPathPages& held, std::uint32_t* keysBefore, TPageRef leaf = {},
                            bool keepParent = false);
    // The pages a checked walk of `last`'s path holds (`held` above the
    // leaf) become the pages kept for it, as of the page cache's changes
    // now: its next operation on that leaf then needs no walk.
    void KeepWalkedPages(TLastLeaf& last, TPathPages& held, TPage& leaf);
    // A page `last` met at `level`, pinned, when it still holds `position`
    // of the current index; no page otherwise.
    TPageRef KeptPage(const TLastLeaf& last, std::size_t level, std::uint32_t position);
    void PropagateFirstKey(const TPath& path, std::size_t level, const std::uint8_t* key);
    // The key position of a key inserted after an Insert search's leaf entry.
    static std::uint32_t KeyPositionAfter(const TLeafPosition& at);
    // The key goes into the leaf, then each page of the path above it
    // (pinned in `held`) counts it in. When the leaf overflows, everything
    // its splits need is had first (ReserveSplits); when that fails, the
    // key comes out of the leaf again and the tree is as it was.
    TKeyLanding InsertIntoLeaf(TPageRef leaf, TPath& path, TPathPages& held, const std::uint8_t* key,
                               std::uint32_t recordNumber, std::uint32_t keyPosition);
    // Before an overfull leaf's splits change any page: every page they
    // reach is pinned (the path's in `held`, each split page's right
    // neighbour and the free pages they take in `pins`) and the pages they
    // add fit in the file, so the splits run to their end without a read
    // that may fail or a refusal of the file's size.
    void ReserveSplits(const TPage& leaf, const TPath& path, TPathPages& held, std::vector<TPageRef>& pins);
    void Split(TPageRef page, TPath& path);
    void BalanceCompressed(TPage& left, TPage& right);
    void AfterRemoval(TPageRef page, TPath& path, bool firstChanged);
    void RemoveFromParent(TPath& path, int entry);
    void CollapseRoot(TPageRef root);
    void Unlink(TPage& page);
    void MergeOrShareLeft(TPageRef page, TPath& path);
    void MergeOrShareRight(TPageRef page, TPath& path);
    void MoveEntries(TPage& from, int first, int count, TPage& to, bool toFront);
    void FreeSubtree(std::uint32_t position, int depth);

    static constexpr int MaxRestarts = 1000;
    [[noreturn]] void TooManyRestarts() const;

    // Per index slot, and which slots were handed out since the last
    // Forget: a table closed after each statement forgets and lists only
    // the few its statement used, not every slot.
    class TSlotLeaves {
    public:
        static_assert(idx::SlotCount <= 64, "a slot is a bit of one word");
        static constexpr std::size_t size() { return idx::SlotCount; }
        TLastLeaf& operator[](std::size_t slot) {
            used_ |= std::uint64_t{1} << slot;
            return leaves_[slot];
        }
        TLastLeaf& at(std::size_t slot) {
            if (slot >= size()) throw std::out_of_range("index slot");
            return (*this)[slot];
        }
        // Every slot's leaf and kept pages forgotten.
        void Forget();
        // `visit(slot, leaf)` for each slot handed out since, in slot order.
        template <typename Visit>
        void ForEachUsed(Visit&& visit) const {
            for (std::uint64_t rest = used_; rest != 0; rest &= rest - 1) {
                const auto slot = static_cast<std::size_t>(std::countr_zero(rest));
                visit(slot, leaves_[slot]);
            }
        }

    private:
        // Each member starts as its initializer says; a path's unused steps are never read.
        std::array<TLastLeaf, idx::SlotCount> leaves_;
        std::uint64_t used_ = 0;
    };

    TIndexAccess& file_;
    TSlotLeaves lastLeaves_;
    TSlotLeaves lastDelete_;
};

template <typename F>
auto TIndexTree::Restartable(F&& operation) -> decltype(operation()) {
    for (int attempt = 0;; ++attempt) {
        try {
            return operation();
        } catch (const TIndexRestart&) {
            if (attempt >= MaxRestarts) TooManyRestarts();
        }
    }
}

}  // namespace orrisel::engine
