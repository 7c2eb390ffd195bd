#pragma once
// The integrity check of an index tree: walks the current index of an index
// file level by level from its root and names every rule of the B+tree (see
// IndexTree.h) that a page breaks. Tests call it after each change; a debug
// build or a repair tool can call it on any open index. It only reads, and a
// damaged tree ends the walk with faults, never in a loop.
#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace orrisel::engine {

class TIndexAccess;

struct TIndexIntegrity {
    // Keys (each `CurrentKeySize()` bytes) and record numbers in leaf order.
    std::vector<std::pair<std::string, std::uint32_t>> entries;
    // Levels from the root to the leaves (0 for an empty index).
    int depth = 0;
    std::vector<int> leafSizes;
    std::set<std::uint32_t> pages;
    // One line per broken rule, naming the page; empty for a sound tree.
    std::vector<std::string> faults;

    bool Sound() const { return faults.empty(); }
};

TIndexIntegrity CheckIndexIntegrity(TIndexAccess& file);

}  // namespace orrisel::engine
