/*
 * Checks an index tree level by level. TIntegrityWalk starts at the root position, checks each
 * level's pages in sibling order and gathers their children's positions as the next level, until a
 * level of leaves yields none. It writes visited pages, leaf entries in order, leaf sizes and
 * faults into the shared TIndexIntegrity, then checks that the gathered leaf keys ascend strictly.
 * CheckIndexIntegrity runs one walk and returns its result.
 */
#include "engine/index/IndexIntegrity.h"

#include <cstring>

#include "engine/base/DbEngineError.h"
#include "engine/index/IndexAccess.h"
#include "engine/index/IndexTree.h"

namespace orrisel::engine {

namespace {

class TIntegrityWalk {
public:
    TIntegrityWalk(TIndexAccess& file, TIndexIntegrity& result)
        : file_(file), result_(result), keySize_(file.CurrentKeySize()) {}

    void Run() {
        std::vector<std::uint32_t> level{file_.RootPosition()};
        // A root position of 0 is an empty index: depth stays 0 and no fault is recorded.
        if (level.front() == 0) return;
        // Only the first level is checked as the root; the loop ends when a level gathers no
        // children.
        for (bool root = true; !level.empty(); root = false) {
            ++result_.depth;
            level = CheckLevel(level, root);
        }
        CheckKeyOrder();
    }

private:
    void Fault(std::uint32_t position, const std::string& rule) {
        result_.faults.push_back("page " + std::to_string(position) + ": " + rule);
    }

    // Checks one level's pages and answers the level below them.
    std::vector<std::uint32_t> CheckLevel(const std::vector<std::uint32_t>& level, bool root) {
        std::vector<std::uint32_t> below;
        // -1 until the first readable page sets it to 0 or 1; later pages must match.
        int inner = -1;  // whether this level's pages have children, from its first page
        for (std::size_t i = 0; i < level.size(); ++i) {
            const std::uint32_t position = level[i];
            // A position already in pages fails to insert and is skipped, so a cycle of links
            // cannot loop the walk.
            if (!result_.pages.insert(position).second) {
                Fault(position, "reached twice");
                continue;
            }
            TPageRef page = Fetch(position);
            if (!page) continue;
            // Expected sibling links are the level's neighbours, 0 at either end: for level {7, 9,
            // 12}, page 9 must link back to 7 and on to 12.
            CheckPage(*page, root, i == 0 ? 0 : level[i - 1], i + 1 == level.size() ? 0 : level[i + 1]);
            if (inner < 0) inner = page->HasChildren();
            if (page->HasChildren() != (inner == 1)) Fault(position, "inner and leaf pages on one level");
            for (int n = 1; n <= page->EntryCount(); ++n) {
                if (page->HasChildren()) CheckChild(*page, n, below);
                else result_.entries.emplace_back(KeyText(page->Key(n)), page->Value(n));
            }
            if (!page->HasChildren()) result_.leafSizes.push_back(page->EntryCount());
        }
        return below;
    }

    void CheckPage(const TPage& page, bool root, std::uint32_t previous, std::uint32_t next) {
        const std::uint32_t position = page.Position();
        if (page.Free()) Fault(position, "free page in the tree");
        if (page.IsRoot() != root) Fault(position, root ? "root without root kind" : "root kind below the root");
        if (page.Previous() != previous) Fault(position, "previous link broken");
        if (page.Next() != next) Fault(position, "next link broken");
        if (page.EntryCount() <= 0) Fault(position, "no entries");
        // Fixed-size pages are limited by entry count, others by the bytes their entries use.
        if (page.FixedSize() ? page.EntryCount() > page.Capacity() : page.UsedBytes() > idx::EntryAreaSize)
            Fault(position, "overfull");
    }

    void CheckChild(const TPage& parent, int n, std::vector<std::uint32_t>& below) {
        const std::uint32_t position = parent.Value(n);
        TPageRef child = Fetch(position);
        if (!child) return;
        // Only a readable child joins the next level; Fetch has already recorded a fault for any
        // other.
        below.push_back(position);
        // The parent's count for entry n must equal the keys under that child.
        if (child->TotalKeyCount() != parent.SubtreeCount(n)) Fault(parent.Position(), "subtree count differs");
        if (child->EntryCount() > 0 && std::memcmp(child->Key(1), parent.Key(n), keySize_) != 0)
            Fault(parent.Position(), "key is not its child's first");
    }

    // Keys ascend strictly across all leaves (non-unique keys end in their
    // record number, so no two are equal).
    void CheckKeyOrder() {
        const auto& entries = result_.entries;
        for (std::size_t i = 1; i < entries.size(); ++i) {
            // A result of 0 also faults, so equal neighbours count as out of order; the number
            // given is the later entry's 1-based place.
            if (file_.CompareKeys(Bytes(entries[i - 1].first), Bytes(entries[i].first), keySize_,
                                  file_.CurrentLayout().descending) >= 0)
                result_.faults.push_back("leaf entry " + std::to_string(i + 1) + ": key out of order");
        }
    }

    TPageRef Fetch(std::uint32_t position) {
        TPage* page = nullptr;
        try {
            // A false return or a null page falls through to the same unreadable fault as a thrown
            // load error.
            if (file_.GetPage(position, false, page) && page != nullptr) return TPageRef(file_, page);
        } catch (const EDbEngineError&) {
            // A page that fails its own load checks is one more fault here.
        }
        Fault(position, "unreadable");
        return {};
    }

    std::string KeyText(const std::uint8_t* key) const {
        // Copies exactly keySize_ bytes, zero bytes included, so entries hold the raw key.
        return std::string(reinterpret_cast<const char*>(key), keySize_);
    }
    static const std::uint8_t* Bytes(const std::string& key) {
        return reinterpret_cast<const std::uint8_t*>(key.data());
    }

    TIndexAccess& file_;
    TIndexIntegrity& result_;
    const std::size_t keySize_;
};

}  // namespace

TIndexIntegrity CheckIndexIntegrity(TIndexAccess& file) {
    TIndexIntegrity result;
    TIntegrityWalk(file, result).Run();
    return result;
}

}  // namespace orrisel::engine
