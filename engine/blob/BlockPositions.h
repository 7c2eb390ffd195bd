#pragma once
// The block positions met on one walk of a chain or written by one save, to
// find a chain that comes back to a block. A sorted vector: chains mostly
// run forward through the file, so a position is added at the end without
// a node allocation per block.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace orrisel::engine {

class TBlockPositions {
public:
    TBlockPositions() = default;
    explicit TBlockPositions(std::uint32_t first) : positions_{first} {}

    // Only `first` met. The room of earlier walks is kept for the next,
    // unless a long chain made it large.
    void Restart(std::uint32_t first) {
        if (positions_.capacity() > MaxKeptPositions) std::vector<std::uint32_t>().swap(positions_);
        positions_.assign(1, first);
    }

    // False when the position was already met. A chain running forward
    // takes the short way, kept small enough to be inlined in the walks.
    [[nodiscard]] bool Add(std::uint32_t position) {
        if (positions_.empty() || position > positions_.back()) {
            positions_.push_back(position);
            return true;
        }
        return AddBefore(position);
    }
    [[nodiscard]] bool Contains(std::uint32_t position) const {
        return std::binary_search(positions_.begin(), positions_.end(), position);
    }

private:
    static constexpr std::size_t MaxKeptPositions = 4096;

    // A position below the last one met: in its place, unless met before.
    [[nodiscard]] bool AddBefore(std::uint32_t position) {
        const auto at = std::lower_bound(positions_.begin(), positions_.end(), position);
        if (*at == position) return false;
        positions_.insert(at, position);
        return true;
    }

    std::vector<std::uint32_t> positions_;
};

}  // namespace orrisel::engine
