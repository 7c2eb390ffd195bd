/*
 * Produces implode-coded streams for decoder tests. ImplodeTokens splits data greedily into
 * literals and matches through TMatchFinder. Implode counts how often each symbol occurs, turns
 * the counts into code lengths with HuffmanLengths, and passes them to TImplodeWriter. The writer
 * emits the packed trees in its constructor, encodes each token through Put, and returns the bytes
 * from Take. Tests may also build a writer with chosen lengths and feed it tokens directly.
 */
#pragma once
// Test-side implode (method 6) compressor, written from the format
// description: Huffman code lengths (at most 16 bits) packed as
// (repeat, length) bytes, codes sent inverted with their top bit first,
// literals through a tree or as 8 raw bits.
#include <algorithm>
#include <cstdint>
#include <queue>
#include <vector>

#include "zip/CodecHarness.h"
#include "zip/MatchFinder.h"

namespace orrisel::zip::test {

// Code lengths for `frequencies`, every symbol given one, none over 16.
inline std::vector<std::uint8_t> HuffmanLengths(std::vector<std::uint64_t> frequencies) {
    // Builds a Huffman tree and measures each leaf's depth. If any depth exceeds 16, it halves the
    // counts and tries again. Halving flattens the counts toward equal weights, whose depths stay
    // near log2 of the symbol count.
    const std::size_t n = frequencies.size();
    for (;;) {
        // n leaves plus at most n - 1 merged nodes fit in 2n slots.
        std::vector<std::size_t> parent(2 * n, 0);
        using Node = std::pair<std::uint64_t, std::size_t>;
        std::priority_queue<Node, std::vector<Node>, std::greater<>> queue;
        // Adding 1 gives unused symbols a leaf too. Pairs compare by index on equal weight, so the
        // result is deterministic.
        for (std::size_t i = 0; i < n; ++i) queue.push({frequencies[i] + 1, i});
        std::size_t next = n;
        while (queue.size() > 1) {
            const Node a = queue.top();
            queue.pop();
            const Node b = queue.top();
            queue.pop();
            parent[a.second] = parent[b.second] = next;
            queue.push({a.first + b.first, next++});
        }
        const std::size_t root = next - 1;
        std::vector<std::uint8_t> lengths(n);
        bool fits = true;
        for (std::size_t i = 0; i < n; ++i) {
            unsigned depth = 0;
            // Depth is the number of parent steps from the leaf up to the last node made.
            for (std::size_t at = i; at != root; at = parent[at]) ++depth;
            fits = fits && depth <= 16;
            lengths[i] = static_cast<std::uint8_t>(depth);
        }
        if (fits) return lengths;
        for (auto& f : frequencies) f /= 2;
    }
}

// Canonical codes: ascending by (length, value).
inline std::vector<std::uint32_t> CanonicalCodes(const std::vector<std::uint8_t>& lengths) {
    // Within each length, values take consecutive codes in index order, and the shift opens the
    // next length. For lengths {2, 1, 2}, value 1 gets 0, then the code becomes 1 and shifts to 2,
    // so values 0 and 2 get 10 and 11.
    std::vector<std::uint32_t> codes(lengths.size());
    std::uint32_t code = 0;
    for (unsigned length = 1; length <= 16; ++length) {
        for (std::size_t value = 0; value < lengths.size(); ++value) {
            if (lengths[value] == length) codes[value] = code++;
        }
        code <<= 1;
    }
    return codes;
}

// The packed list: a byte count - 1, then (repeat - 1) << 4 | (length - 1).
inline Bytes PackLengths(const std::vector<std::uint8_t>& lengths) {
    // Runs of up to 16 equal lengths are packed, with length 1..16 stored as 0..15. For example,
    // 64 sixes become four 0xF5 bytes after a count byte of 3.
    Bytes runs;
    for (std::size_t i = 0; i < lengths.size();) {
        std::size_t run = 1;
        while (run < 16 && i + run < lengths.size() && lengths[i + run] == lengths[i]) ++run;
        runs.push_back(static_cast<std::uint8_t>((run - 1) << 4 | (lengths[i] - 1u)));
        i += run;
    }
    // The count byte can only be prepended once all runs are known.
    runs.insert(runs.begin(), static_cast<std::uint8_t>(runs.size() - 1));
    return runs;
}

struct TImplodeOptions {
    bool largeDictionary = false;
    bool literalTree = false;
    // Bit value 2 selects the 8K dictionary and 4 the literal tree.
    std::uint16_t Flags() const {
        return static_cast<std::uint16_t>((largeDictionary ? 2 : 0) | (literalTree ? 4 : 0));
    }
    // The low distance bits are sent raw, and the high part uses the 64-symbol tree: 64 × 64
    // covers 4096 and 64 × 128 covers 8192.
    unsigned LowBits() const { return largeDictionary ? 7 : 6; }
    std::size_t Dictionary() const { return largeDictionary ? 8192 : 4096; }
    std::size_t MinLength() const { return literalTree ? 3 : 2; }
    // Length symbol 63 plus an extra byte of up to 255 sets the upper bound.
    std::size_t MaxLength() const { return MinLength() + 63 + 255; }
};

struct TImplodeToken {
    std::size_t length = 0;  // 0: a literal
    std::size_t distance = 0;
    std::uint8_t byte = 0;
};

// Writes the trees, then tokens, in the coded form.
class TImplodeWriter {
public:
    TImplodeWriter(const TImplodeOptions& options, std::vector<std::uint8_t> literalLengths,
                   std::vector<std::uint8_t> lengthLengths, std::vector<std::uint8_t> distanceLengths)
        : options_(options), literal_(std::move(literalLengths)),
          length_(std::move(lengthLengths)), distance_(std::move(distanceLengths)) {
        if (options_.literalTree) WritePacked(PackLengths(literal_));
        WritePacked(PackLengths(length_));
        WritePacked(PackLengths(distance_));
        literalCodes_ = CanonicalCodes(literal_);
        lengthCodes_ = CanonicalCodes(length_);
        distanceCodes_ = CanonicalCodes(distance_);
    }

    void Put(const TImplodeToken& token) {
        if (token.length == 0) {
            writer_.Write(1, 1);
            if (options_.literalTree) {
                writer_.WriteCodeHighFirst(literalCodes_[token.byte], literal_[token.byte], true);
            } else {
                writer_.Write(token.byte, 8);
            }
            return;
        }
        // Distance is stored minus 1. With the 4K dictionary, distance 100 gives d = 99, raw low
        // bits 35 and tree symbol 1.
        const std::size_t d = token.distance - 1;
        const std::size_t high = d >> options_.LowBits();
        // Lengths 0..62 above the minimum are direct symbols; larger ones use symbol 63 and then
        // an extra byte. Example: minimum 2 and length 300 give l = 298 and extra byte 235.
        const std::size_t l = token.length - options_.MinLength();
        const std::size_t lengthSymbol = std::min<std::size_t>(l, 63);
        writer_.Write(0, 1);
        writer_.Write(static_cast<std::uint32_t>(d & ((1u << options_.LowBits()) - 1)),
                      options_.LowBits());
        writer_.WriteCodeHighFirst(distanceCodes_[high], distance_[high], true);
        writer_.WriteCodeHighFirst(lengthCodes_[lengthSymbol], length_[lengthSymbol], true);
        if (lengthSymbol == 63) writer_.Write(static_cast<std::uint32_t>(l - 63), 8);
    }

    Bytes Take() { return writer_.Take(); }

private:
    void WritePacked(const Bytes& packed) {
        for (std::uint8_t byte : packed) writer_.Write(byte, 8);
    }

    TImplodeOptions options_;
    std::vector<std::uint8_t> literal_, length_, distance_;
    std::vector<std::uint32_t> literalCodes_, lengthCodes_, distanceCodes_;
    TBitWriter writer_;
};

struct TImplodeStats {
    std::size_t longestDistance = 0;
    int longLengths = 0;  // matches that needed the extra length byte
};

// Each token's byte is data[pos], which Put reads only for literals. Insert registers every
// covered position so later searches can reach them.
inline std::vector<TImplodeToken> ImplodeTokens(const Bytes& data, const TImplodeOptions& options) {
    std::vector<TImplodeToken> tokens;
    TMatchFinder finder(data);
    for (std::size_t pos = 0; pos < data.size();) {
        const TMatch match =
            finder.Find(pos, options.Dictionary(), options.MinLength(), options.MaxLength());
        TImplodeToken token{match.length, match.distance, data[pos]};
        tokens.push_back(token);
        // A zero match length counts as a literal and advances one byte.
        const std::size_t step = std::max<std::size_t>(match.length, 1);
        finder.Insert(pos, step);
        pos += step;
    }
    return tokens;
}

inline Bytes Implode(const Bytes& data, const TImplodeOptions& options,
                     TImplodeStats* stats = nullptr) {
    const auto tokens = ImplodeTokens(data, options);
    // Literal counts are gathered even without a literal tree; the writer then ignores that tree.
    std::vector<std::uint64_t> literals(256), lengths(64), distances(64);
    TImplodeStats seen;
    for (const auto& t : tokens) {
        if (t.length == 0) {
            ++literals[t.byte];
            continue;
        }
        const std::size_t l = t.length - options.MinLength();
        ++lengths[std::min<std::size_t>(l, 63)];
        ++distances[(t.distance - 1) >> options.LowBits()];
        seen.longestDistance = std::max(seen.longestDistance, t.distance);
        // l of exactly 63 still uses symbol 63 with an extra byte of 0, so it is counted too.
        if (l >= 63) ++seen.longLengths;
    }
    TImplodeWriter writer(options, HuffmanLengths(literals), HuffmanLengths(lengths),
                          HuffmanLengths(distances));
    for (const auto& t : tokens) writer.Put(t);
    // Stats are filled only when a destination is passed.
    if (stats) *stats = seen;
    return writer.Take();
}

}  // namespace orrisel::zip::test
