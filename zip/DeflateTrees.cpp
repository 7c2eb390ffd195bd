/*
 * Turns the deflater's stream of literals and matches into deflate blocks. Start prepares one
 * file. Each TallyLiteral or TallyMatch records one entry and counts its symbol, and a true result
 * asks the caller to call FlushBlock, which builds this block's Huffman trees, prices stored,
 * fixed and dynamic coding, and writes the cheapest. Bits gather in a 64-bit buffer that spills
 * into an output array, and the array goes to the codec output when full, before raw bytes, and
 * after the last block.
 */
#include "zip/DeflateTrees.h"

#include "zip/DeflateFormat.h"

#include <algorithm>
#include <cstring>

namespace orrisel::zip {

namespace {

using namespace deflate_format;

// Length code (0-28, i.e. symbol - 257) of every match length - 3.
constexpr std::array<std::uint8_t, 256> MakeLengthCodes() {
    std::array<std::uint8_t, 256> codes{};
    // Every length that a code covers through its extra bits maps to that code; e.g. code 8 (base
    // 11, one extra bit) fills indices 8 and 9. Code 27 (base 227, five extra bits) also reaches
    // 258, which is why index 255 is overwritten below.
    for (int c = 0; c < 28; ++c)
        for (int k = 0; k < (1 << kLengthExtra[c]); ++k) codes[kLengthBase[c] - 3 + k] = static_cast<std::uint8_t>(c);
    codes[255] = 28;  // 258 has a code of its own
    return codes;
}

// Distance codes of distance - 1: directly below 256, by (distance - 1) >> 7 above.
constexpr std::array<std::uint8_t, 512> MakeDistanceCodes() {
    std::array<std::uint8_t, 512> codes{};
    for (int c = 0; c < kDistanceCodes; ++c)
        for (int k = 0; k < (1 << kDistanceExtra[c]); ++k) {
            const int d = kDistanceBase[c] - 1 + k;
            // Codes 16 and up have at least seven extra bits and start on multiples of 128, so
            // each shifted index belongs to one code. For example, distance 1000 gives d 999 and
            // index 256 + 7 = 263, which is code 19 (769-1024); distance 32768 lands on index 511.
            codes[d < 256 ? d : 256 + (d >> 7)] = static_cast<std::uint8_t>(c);
        }
    return codes;
}

constexpr auto kLengthCodes = MakeLengthCodes();
constexpr auto kDistanceCodesOf = MakeDistanceCodes();

unsigned DistanceCode(unsigned distance) {
    const unsigned d = distance - 1;
    return kDistanceCodesOf[d < 256 ? d : 256 + (d >> 7)];
}

constexpr int kRepeatExtraBits[3] = {2, 3, 7};  // codes 16, 17, 18

}  // namespace

// The fixed trees never change, so their lengths and codes are built once here and reused for
// every block and file.
TDeflateTrees::TDeflateTrees()
    : literalBuffer_(kTallySize), distanceBuffer_(kTallySize), output_(kOutputSize) {
    for (int i = 0; i < kFixedLiteralCodes; ++i) fixedLiterals_.length[i] = FixedLiteralLength(i);
    AssignCodes(fixedLiterals_, kFixedLiteralCodes);
    fixedDistances_.length.fill(kFixedDistanceLength);
    AssignCodes(fixedDistances_, kDistanceSymbols);
}

// Must be called before the first tally of each file. It clears the text decision, the
// whole-stored result, the byte count and any pending bits.
void TDeflateTrees::Start(TCodecOutput& out, bool earlyFlush) {
    out_ = &out;
    earlyFlush_ = earlyFlush;
    typeDecided_ = text_ = storedWhole_ = blockWritten_ = false;
    written_ = 0;
    outputUsed_ = 0;
    bitBuffer_ = 0;
    bitCount_ = 0;
    ResetBlock();
}

bool TDeflateTrees::TallyLiteral(std::uint8_t byte, std::size_t blockInput) {
    literalBuffer_[tallied_] = byte;
    // A distance of 0 marks the entry as a literal for CompressBlock.
    distanceBuffer_[tallied_] = 0;
    ++literals_.freq[byte];
    return Tallied(blockInput);
}

bool TDeflateTrees::TallyMatch(unsigned distance, unsigned length, std::size_t blockInput) {
    // Lengths 3-258 are kept as 0-255 in one byte, and the literal/length symbol is 257 plus the
    // length code.
    literalBuffer_[tallied_] = static_cast<std::uint8_t>(length - kMinMatch);
    distanceBuffer_[tallied_] = static_cast<std::uint16_t>(distance);
    ++literals_.freq[kEndOfBlock + 1 + kLengthCodes[length - kMinMatch]];
    ++distances_.freq[DistanceCode(distance)];
    ++matches_;
    return Tallied(blockInput);
}

// Returns true when the block should end. With early flushing, it estimates the coded bytes every
// 4096 entries. For example, 4096 entries with 1000 matches whose distances cost 9 bits each give
// (32768 + 9000) / 8 = 5221; since 1000 is below 2048, the block ends once it covers at least
// 10444 input bytes. Otherwise the block ends one entry short of the buffers' size.
bool TDeflateTrees::Tallied(std::size_t blockInput) {
    ++tallied_;
    if (earlyFlush_ && (tallied_ & 0xFFF) == 0) {
        // A rough coded size: a byte per entry plus the distances' bits.
        std::uint64_t estimate = std::uint64_t{tallied_} * 8;
        for (int d = 0; d < kDistanceCodes; ++d) estimate += distances_.freq[d] * (5u + kDistanceExtra[d]);
        estimate >>= 3;
        if (matches_ < tallied_ / 2 && estimate < blockInput / 2) return true;
    }
    return tallied_ == kTallySize - 1;
}

// Decided once per file, from the first block's literals. Bytes 0-6 and 128-255 count as binary,
// and the data is text unless they exceed a quarter of the rest; e.g. 100 text bytes allow up to
// 25 binary ones.
void TDeflateTrees::DecideType() {
    std::uint64_t binary = 0;
    std::uint64_t text = 0;
    for (int c = 0; c < 256; ++c) (c <= 6 || c >= 128 ? binary : text) += literals_.freq[c];
    text_ = !(binary > text / 4);
    typeDecided_ = true;
}

void TDeflateTrees::FlushBlock(const std::uint8_t* input, std::size_t length, bool last) {
    if (!typeDecided_) DecideType();
    // The end-of-block symbol is counted once so that the dynamic tree gives it a code.
    literals_.freq[kEndOfBlock] = 1;
    const TDynamicShape shape = BuildDynamicTrees();
    const std::uint64_t fixedBytes = (DataBits(fixedLiterals_, fixedDistances_) + 3 + 7) / 8;
    const std::uint64_t optBytes = std::min((shape.bits + 3 + 7) / 8, fixedBytes);

    // The whole file goes out raw, without deflate framing, only when this is the single, last
    // block, its input is still in the window, and coding would not make it smaller.
    if (last && !blockWritten_ && input != nullptr && length <= optBytes) {
        // Compression does not pay: the file goes out as it is (method 0).
        SendBytes(input, length);
        storedWhole_ = true;
    } else if (input != nullptr && length + 4 <= optBytes) {
        StoredBlocks(input, length, last);
    } else if (fixedBytes == optBytes) {
        SendBits(last ? 1 : 0, 1);
        SendBits(1, 2);
        CompressBlock(fixedLiterals_, fixedDistances_);
    } else {
        SendBits(last ? 1 : 0, 1);
        SendBits(2, 2);
        DynamicTreesHeader(shape);
        CompressBlock(literals_, distances_);
    }
    blockWritten_ = true;
    ResetBlock();
    if (last) {
        // After the last block, the final byte is padded with zero bits and all buffered output is
        // written.
        AlignToByte();
        FlushOutput();
    }
}

// The block's own trees and what sending the block with them costs in bits,
// their description included.
TDeflateTrees::TDynamicShape TDeflateTrees::BuildDynamicTrees() {
    BuildTree(literals_, kLiteralCodes, kMaxBits);
    BuildTree(distances_, kDistanceCodes, kMaxBits);
    TDynamicShape shape;
    // Trailing unused codes are dropped, down to the format's minimum of 257 literal/length codes,
    // one distance code and four code-length codes.
    shape.literalCount = kLiteralCodes;
    while (shape.literalCount > kEndOfBlock + 1 && literals_.length[shape.literalCount - 1] == 0) --shape.literalCount;
    shape.distanceCount = kDistanceCodes;
    while (shape.distanceCount > 1 && distances_.length[shape.distanceCount - 1] == 0) --shape.distanceCount;
    shape.opCount = EncodeLengths(shape.literalCount, shape.distanceCount);
    BuildTree(codeLengths_, kCodeLengthSymbols, kMaxCodeLengthBits);
    shape.codeLengthCount = kCodeLengthSymbols;
    while (shape.codeLengthCount > 4 && codeLengths_.length[kCodeLengthOrder[shape.codeLengthCount - 1]] == 0)
        --shape.codeLengthCount;

    // HLIT, HDIST and HCLEN take 5, 5 and 4 bits, and each code-length length takes 3; FlushBlock
    // adds the 3 block-type bits.
    shape.bits = 5 + 5 + 4 + 3u * shape.codeLengthCount + DataBits(literals_, distances_);
    for (int i = 0; i < shape.opCount; ++i) {
        const TLengthOp op = lengthOps_[i];
        shape.bits += codeLengths_.length[op.symbol] + (op.symbol >= 16 ? kRepeatExtraBits[op.symbol - 16] : 0);
    }
    return shape;
}

// Bits of the block's symbols coded with the given trees' lengths.
std::uint64_t TDeflateTrees::DataBits(const TLiteralTree& literalTree, const TDistanceTree& distanceTree) const {
    // Both trees are priced on this block's frequencies, so the fixed and dynamic costs compare
    // the same symbols; lengths and distances add their extra bits.
    std::uint64_t bits = 0;
    for (int s = 0; s < kLiteralCodes; ++s) {
        std::uint64_t each = literalTree.length[s];
        if (s > kEndOfBlock) each += kLengthExtra[s - kEndOfBlock - 1];
        bits += literals_.freq[s] * each;
    }
    for (int d = 0; d < kDistanceCodes; ++d) bits += std::uint64_t{distances_.freq[d]} * (distanceTree.length[d] + kDistanceExtra[d]);
    return bits;
}

// Huffman code lengths for the symbols in use; lengths beyond `maxLength`
// are then redistributed.
template <int N>
void TDeflateTrees::BuildTree(TTree<N>& tree, int symbols, int maxLength) {
    // Old lengths are cleared first, so symbols unused in this block end with length 0.
    tree.length.fill(0);
    std::array<std::uint16_t, N> leaves{};
    int leafCount = 0;
    for (int s = 0; s < symbols; ++s)
        if (tree.freq[s] != 0) leaves[leafCount++] = static_cast<std::uint16_t>(s);
    // For example, a block without matches uses no distance code, so distance codes 0 and 1 each
    // get one bit.
    if (leafCount < 2) {
        // Decoders want two codes at least: pad with unused symbols of one bit.
        for (int s = 0; s < symbols && leafCount < 2; ++s)
            if (tree.freq[s] == 0) leaves[leafCount++] = static_cast<std::uint16_t>(s);
        for (int i = 0; i < 2; ++i) tree.length[leaves[i]] = 1;
        AssignCodes(tree, symbols);
        return;
    }

    std::array<std::uint32_t, N> weights{};
    for (int i = 0; i < leafCount; ++i) weights[i] = tree.freq[leaves[i]];
    std::array<std::uint8_t, N> depths{};
    HuffmanDepths(weights.data(), leafCount, depths.data());
    bool tooLong = false;
    for (int i = 0; i < leafCount; ++i) {
        tree.length[leaves[i]] = depths[i];
        tooLong = tooLong || depths[i] > maxLength;
    }
    if (tooLong) LimitLengths(tree.freq.data(), tree.length.data(), maxLength, leaves.data(), leafCount);
    AssignCodes(tree, symbols);
}

// Leaf depths of a Huffman tree (count >= 2), made by merging the two
// lightest nodes, the shallower first on equal weight.
void TDeflateTrees::HuffmanDepths(const std::uint32_t* weights, int count, std::uint8_t* depths) {
    struct TNode {
        std::uint64_t weight;
        std::uint8_t height;
    };
    std::array<TNode, 2 * kLiteralSymbols> nodes{};
    std::array<std::uint16_t, 2 * kLiteralSymbols> parent{};
    std::array<std::uint16_t, kLiteralSymbols> heap{};
    for (int i = 0; i < count; ++i) {
        nodes[i] = {weights[i], 0};
        heap[i] = static_cast<std::uint16_t>(i);
    }
    // Used as the heap order, this puts the lightest node at the front, and on equal weight the
    // lowest one.
    auto heavier = [&nodes](std::uint16_t a, std::uint16_t b) {
        return nodes[a].weight != nodes[b].weight ? nodes[a].weight > nodes[b].weight
                                                  : nodes[a].height > nodes[b].height;
    };
    int heapSize = count;
    std::make_heap(heap.begin(), heap.begin() + heapSize, heavier);
    int next = count;
    while (heapSize > 1) {
        std::pop_heap(heap.begin(), heap.begin() + heapSize--, heavier);
        const std::uint16_t a = heap[heapSize];
        std::pop_heap(heap.begin(), heap.begin() + heapSize--, heavier);
        const std::uint16_t b = heap[heapSize];
        nodes[next] = {nodes[a].weight + nodes[b].weight,
                       static_cast<std::uint8_t>(std::max(nodes[a].height, nodes[b].height) + 1)};
        parent[a] = parent[b] = static_cast<std::uint16_t>(next);
        heap[heapSize++] = static_cast<std::uint16_t>(next++);
        std::push_heap(heap.begin(), heap.begin() + heapSize, heavier);
    }
    // From the root down: a parent is always created after its children.
    std::array<std::uint8_t, 2 * kLiteralSymbols> depth{};
    // The last node made, next - 1, is the root and keeps depth 0; the leaves' depths come out in
    // the same order as their weights.
    for (int n = next - 2; n >= 0; --n) depth[n] = static_cast<std::uint8_t>(depth[parent[n]] + 1);
    std::copy_n(depth.begin(), count, depths);
}

// Clamps the lengths to `maxLength`, which over-subscribes the code, then
// makes it complete again: each step takes a leaf off the longest length and
// splits the deepest shorter leaf into two, lowering the Kraft sum by one
// unit of the longest length. The lengths then go to the leaves by
// frequency, longest to the rarest.
void TDeflateTrees::LimitLengths(const std::uint32_t* freq, std::uint8_t* length, int maxLength,
                                 const std::uint16_t* order, int leaves) {
    // Longer leaves are counted at maxLength, and the Kraft sum is then in units of 2^-maxLength,
    // complete at exactly 2^maxLength. For example, lengths 1, 2, 3, 3 with maxLength 2 give one
    // leaf of length 1 and three of length 2, a sum of 5. One step removes a length-2 leaf and
    // splits the length-1 leaf, leaving four leaves of length 2 and a sum of 4.
    std::array<std::uint32_t, kMaxBits + 1> perLength{};
    for (int i = 0; i < leaves; ++i) ++perLength[std::min<int>(length[order[i]], maxLength)];
    std::uint32_t kraft = 0;
    for (int bits = 1; bits <= maxLength; ++bits) kraft += perLength[bits] << (maxLength - bits);
    for (; kraft > (1u << maxLength); --kraft) {
        --perLength[maxLength];
        int bits = maxLength - 1;
        while (perLength[bits] == 0) --bits;
        --perLength[bits];
        perLength[bits + 1] += 2;
    }
    std::array<std::uint16_t, kLiteralSymbols> sorted{};
    std::copy(order, order + leaves, sorted.begin());
    // The stable sort keeps symbol order among equal frequencies, so the same input always gets
    // the same lengths.
    std::stable_sort(sorted.begin(), sorted.begin() + leaves,
                     [freq](std::uint16_t a, std::uint16_t b) { return freq[a] < freq[b]; });
    int next = 0;
    for (int bits = maxLength; bits >= 1; --bits)
        for (std::uint32_t k = 0; k < perLength[bits]; ++k) length[sorted[next++]] = static_cast<std::uint8_t>(bits);
}

// next[len] is the first code of each length, and symbols take consecutive codes within their
// length. For example, lengths A=2, B=1, C=3, D=3 give next values 0, 2, 6, so B is 0, A is 10, C
// is 110 and D is 111, each stored bit-reversed.
template <int N>
void TDeflateTrees::AssignCodes(TTree<N>& tree, int symbols) {
    std::array<std::uint32_t, kMaxBits + 2> perLength{};
    for (int s = 0; s < symbols; ++s) ++perLength[tree.length[s]];
    // Unused symbols have length 0 and must not shift the codes of length 1.
    perLength[0] = 0;
    std::array<std::uint32_t, kMaxBits + 2> next{};
    for (int len = 1; len <= kMaxBits; ++len) next[len] = (next[len - 1] + perLength[len - 1]) << 1;
    for (int s = 0; s < symbols; ++s)
        if (tree.length[s] != 0)
            tree.code[s] = static_cast<std::uint16_t>(ReverseBits(next[tree.length[s]]++, tree.length[s]));
}

// Run-length codes for the literal/length lengths followed by the distance
// lengths, counted into the code-length tree's frequencies.
int TDeflateTrees::EncodeLengths(int literalCount, int distanceCount) {
    // Literal and distance lengths form one sequence, so a run can cross from one into the other.
    std::array<std::uint8_t, kLiteralSymbols + kDistanceSymbols> all{};
    std::copy_n(literals_.length.begin(), literalCount, all.begin());
    std::copy_n(distances_.length.begin(), distanceCount, all.begin() + literalCount);
    const int total = literalCount + distanceCount;
    codeLengths_.freq.fill(0);
    int ops = 0;
    // Each op is kept for DynamicTreesHeader and the cost sum, and it is counted for the
    // code-length tree.
    auto emit = [&](int symbol, int extra) {
        lengthOps_[ops++] = {static_cast<std::uint8_t>(symbol), static_cast<std::uint8_t>(extra)};
        ++codeLengths_.freq[symbol];
    };
    for (int i = 0; i < total;) {
        const std::uint8_t value = all[i];
        int run = 1;
        while (i + run < total && all[i + run] == value) ++run;
        i += run;
        if (value == 0) {
            // Zero runs use 18 for 11-138 zeros and 17 for 3-10. For example, 150 zeros become 18
            // with extra 127 (138 zeros) and 18 with extra 1 (12 zeros).
            for (; run >= 11; run -= std::min(run, 138)) emit(18, std::min(run, 138) - 11);
            if (run >= 3) {
                emit(17, run - 3);
                run = 0;
            }
        } else {
            emit(value, 0);
            // A nonzero length is sent once, then 16 repeats it 3-6 more times. For example, seven
            // 8s become 8 and then 16 with extra 3, while two 8s stay as two plain 8s.
            for (--run; run >= 3; run -= std::min(run, 6)) emit(16, std::min(run, 6) - 3);
        }
        for (; run > 0; --run) emit(value, 0);
    }
    return ops;
}

void TDeflateTrees::DynamicTreesHeader(const TDynamicShape& shape) {
    SendBits(static_cast<std::uint32_t>(shape.literalCount - 257), 5);
    SendBits(static_cast<std::uint32_t>(shape.distanceCount - 1), 5);
    SendBits(static_cast<std::uint32_t>(shape.codeLengthCount - 4), 4);
    // Code-length lengths are sent in the format's order, the same order whose trailing zeros were
    // trimmed.
    for (int i = 0; i < shape.codeLengthCount; ++i) SendBits(codeLengths_.length[kCodeLengthOrder[i]], 3);
    for (int i = 0; i < shape.opCount; ++i) {
        const TLengthOp op = lengthOps_[i];
        SendBits(codeLengths_.code[op.symbol], codeLengths_.length[op.symbol]);
        if (op.symbol >= 16) SendBits(op.extra, kRepeatExtraBits[op.symbol - 16]);
    }
}

void TDeflateTrees::CompressBlock(const TLiteralTree& literalTree, const TDistanceTree& distanceTree) {
    const std::uint16_t* literalCodes = literalTree.code.data();
    const std::uint8_t* literalLengths = literalTree.length.data();
    const std::uint16_t* distanceCodes = distanceTree.code.data();
    const std::uint8_t* distanceLengths = distanceTree.length.data();
    for (std::size_t i = 0; i < tallied_; ++i) {
        const unsigned distance = distanceBuffer_[i];
        const unsigned value = literalBuffer_[i];
        if (distance == 0) {
            SendBits(literalCodes[value], literalLengths[value]);
            continue;
        }
        // For example, length 20 (value 17) takes code 12, symbol 269, with extra 1 in two bits;
        // distance 1000 takes code 19 with extra 231 in eight bits.
        const unsigned lengthCode = kLengthCodes[value];
        const unsigned symbol = kEndOfBlock + 1 + lengthCode;
        SendBits(literalCodes[symbol], literalLengths[symbol]);
        SendBits(value + kMinMatch - kLengthBase[lengthCode], kLengthExtra[lengthCode]);
        const unsigned distanceCode = DistanceCode(distance);
        SendBits(distanceCodes[distanceCode], distanceLengths[distanceCode]);
        SendBits(distance - kDistanceBase[distanceCode], kDistanceExtra[distanceCode]);
    }
    SendBits(literalCodes[kEndOfBlock], literalLengths[kEndOfBlock]);
}

// Stored blocks hold at most 65535 bytes each.
void TDeflateTrees::StoredBlocks(const std::uint8_t* input, std::size_t length, bool last) {
    // The do-while sends one empty stored block even when there is no input. BFINAL is set only on
    // the last piece of a last block; e.g. 70000 bytes go out as 65535 and then 4465.
    do {
        const std::size_t piece = std::min<std::size_t>(length, 0xFFFF);
        length -= piece;
        SendBits(last && length == 0 ? 1 : 0, 1);
        SendBits(0, 2);
        AlignToByte();
        SendBits(static_cast<std::uint32_t>(piece), 16);
        SendBits(static_cast<std::uint32_t>(~piece & 0xFFFF), 16);
        SendBytes(input, piece);
        input += piece;
    } while (length > 0);
}

void TDeflateTrees::ResetBlock() {
    literals_.freq.fill(0);
    distances_.freq.fill(0);
    tallied_ = 0;
    matches_ = 0;
}

// Bits enter above the pending ones, and the value must fit in count bits. Whenever 32 or more
// bits are pending, four bytes move to the output array, which is flushed first if it lacks room.
void TDeflateTrees::SendBits(std::uint32_t value, int count) {
    bitBuffer_ |= std::uint64_t{value} << bitCount_;
    bitCount_ += count;
    if (bitCount_ < 32) return;
    if (outputUsed_ + 4 > output_.size()) FlushOutput();
    for (int i = 0; i < 4; ++i) output_[outputUsed_++] = static_cast<std::uint8_t>(bitBuffer_ >> (8 * i));
    bitBuffer_ >>= 32;
    bitCount_ -= 32;
}

void TDeflateTrees::AlignToByte() {
    for (; bitCount_ > 0; bitCount_ -= 8) {
        if (outputUsed_ == output_.size()) FlushOutput();
        output_[outputUsed_++] = static_cast<std::uint8_t>(bitBuffer_);
        bitBuffer_ >>= 8;
    }
    bitCount_ = 0;
    bitBuffer_ = 0;
}

// Whole bytes go straight to the output behind what is buffered.
void TDeflateTrees::SendBytes(const std::uint8_t* data, std::size_t count) {
    // Pending bits and buffered bytes go first, so the raw bytes follow them in order.
    AlignToByte();
    FlushOutput();
    if (count == 0) return;
    out_->Write(data, count);
    written_ += count;
}

// written_ counts every byte handed to the output, which gives the compressed size.
void TDeflateTrees::FlushOutput() {
    if (outputUsed_ == 0) return;
    out_->Write(output_.data(), outputUsed_);
    written_ += outputUsed_;
    outputUsed_ = 0;
}

}  // namespace orrisel::zip
