#pragma once
// The block side of the compressor: tallies literals and matches, builds the
// Huffman trees of a block, chooses stored, fixed or dynamic coding and writes
// the bits.
#include "zip/CodecStreams.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace orrisel::zip {

class TDeflateTrees {
public:
    TDeflateTrees();

    // Starts one file. `earlyFlush` (levels 3 and up) ends a block early when
    // it is dominated by literals that code well.
    void Start(TCodecOutput& out, bool earlyFlush);

    // Each returns true when the block is full and must be flushed.
    // `blockInput` is the number of input bytes the block has covered so far.
    bool TallyLiteral(std::uint8_t byte, std::size_t blockInput);
    bool TallyMatch(unsigned distance, unsigned length, std::size_t blockInput);

    // Ends the current block. `input` points at its `length` input bytes, or
    // is null when they are no longer in the window (no stored coding then).
    void FlushBlock(const std::uint8_t* input, std::size_t length, bool last);

    // Results for the file, valid after the last block.
    bool StoredWhole() const { return storedWhole_; }
    std::uint64_t CompressedSize() const { return written_; }
    std::uint16_t InternalAttributes() const { return text_ ? 1 : 0; }

private:
    static constexpr int kLiteralSymbols = 288;  // with the two fixed-code fillers
    static constexpr int kDistanceSymbols = 30;
    static constexpr int kCodeLengthSymbols = 19;
    static constexpr std::size_t kTallySize = 32768;
    static constexpr std::size_t kOutputSize = 16384;

    // One Huffman code: symbol frequencies in, code lengths and codes out.
    template <int N>
    struct TTree {
        std::array<std::uint32_t, N> freq{};
        std::array<std::uint8_t, N> length{};
        std::array<std::uint16_t, N> code{};
    };

    using TLiteralTree = TTree<kLiteralSymbols>;
    using TDistanceTree = TTree<kDistanceSymbols>;

    // Sizes of the dynamic trees' description and the block's cost with them.
    struct TDynamicShape {
        int literalCount = 0;
        int distanceCount = 0;
        int opCount = 0;
        int codeLengthCount = 0;
        std::uint64_t bits = 0;
    };

    // A code length or a repeat (16, 17, 18) with its extra bits.
    struct TLengthOp {
        std::uint8_t symbol;
        std::uint8_t extra;
    };

    template <int N>
    static void BuildTree(TTree<N>& tree, int symbols, int maxLength);
    template <int N>
    static void AssignCodes(TTree<N>& tree, int symbols);
    static void HuffmanDepths(const std::uint32_t* weights, int count, std::uint8_t* depths);
    static void LimitLengths(const std::uint32_t* freq, std::uint8_t* length, int maxLength,
                             const std::uint16_t* order, int leaves);

    bool Tallied(std::size_t blockInput);
    void DecideType();
    TDynamicShape BuildDynamicTrees();
    int EncodeLengths(int literalCount, int distanceCount);
    std::uint64_t DataBits(const TLiteralTree& literalTree, const TDistanceTree& distanceTree) const;

    void SendBits(std::uint32_t value, int count);
    void AlignToByte();
    void SendBytes(const std::uint8_t* data, std::size_t count);
    void FlushOutput();
    void StoredBlocks(const std::uint8_t* input, std::size_t length, bool last);
    void DynamicTreesHeader(const TDynamicShape& shape);
    void CompressBlock(const TLiteralTree& literalTree, const TDistanceTree& distanceTree);
    void ResetBlock();

    TCodecOutput* out_ = nullptr;
    bool earlyFlush_ = false;
    bool typeDecided_ = false;
    bool text_ = false;
    bool storedWhole_ = false;
    bool blockWritten_ = false;
    std::uint64_t written_ = 0;

    std::vector<std::uint8_t> literalBuffer_;
    std::vector<std::uint16_t> distanceBuffer_;  // 0 marks a literal
    std::size_t tallied_ = 0;
    std::size_t matches_ = 0;

    TLiteralTree literals_;
    TDistanceTree distances_;
    TTree<kCodeLengthSymbols> codeLengths_;
    TLiteralTree fixedLiterals_;
    TDistanceTree fixedDistances_;
    std::array<TLengthOp, kLiteralSymbols + kDistanceSymbols> lengthOps_{};

    std::vector<std::uint8_t> output_;
    std::size_t outputUsed_ = 0;
    std::uint64_t bitBuffer_ = 0;
    int bitCount_ = 0;
};

}  // namespace orrisel::zip
