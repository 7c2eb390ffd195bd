/*
 * Gives the codec tests a reference peer and input data. ZlibDeflate and ZlibInflate run zlib on
 * raw deflate streams, and ZlibBlockTypes lets zlib stop at each block to read its type.
 * OurInflate runs the library's Inflate over TMemoryInput and TMemoryOutput. Each zlib helper ends
 * its z_stream before returning or throwing on a zlib result. The corpora come from a seeded
 * std::mt19937, so the same seed always yields the same bytes.
 */
#include "CodecTestSupport.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <stdexcept>
#include <string>

#include "zip/Inflate.h"

namespace orrisel::zip::test {

Bytes ZlibDeflate(const Bytes& data, int level, int strategy, int windowBits) {
    z_stream stream{};
    // A negative windowBits makes zlib write raw deflate with no header or checksum.
    if (deflateInit2(&stream, level, Z_DEFLATED, -windowBits, 8, strategy) != Z_OK)
        throw std::runtime_error("deflateInit2");
    // Sized by deflateBound with room to spare, so a single Z_FINISH call can finish. Any other
    // outcome throws.
    Bytes coded(deflateBound(&stream, data.size()) + 16);
    stream.next_in = const_cast<Bytef*>(data.data());
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = coded.data();
    stream.avail_out = static_cast<uInt>(coded.size());
    const int status = deflate(&stream, Z_FINISH);
    coded.resize(stream.total_out);
    deflateEnd(&stream);
    if (status != Z_STREAM_END) throw std::runtime_error("deflate");
    return coded;
}

bool ZlibInflate(const Bytes& coded, Bytes& plain) {
    z_stream stream{};
    if (inflateInit2(&stream, -15) != Z_OK) throw std::runtime_error("inflateInit2");
    stream.next_in = const_cast<Bytef*>(coded.data());
    stream.avail_in = static_cast<uInt>(coded.size());
    plain.clear();
    int status = Z_OK;
    std::uint8_t piece[65536];
    // Output is drained 64 KiB at a time while zlib reports Z_OK. Only Z_STREAM_END counts as
    // success, so a truncated stream returns false with what was decoded so far.
    while (status == Z_OK) {
        stream.next_out = piece;
        stream.avail_out = sizeof piece;
        status = inflate(&stream, Z_NO_FLUSH);
        plain.insert(plain.end(), piece, piece + (sizeof piece - stream.avail_out));
        if (status == Z_BUF_ERROR && stream.avail_in == 0) break;
    }
    inflateEnd(&stream);
    return status == Z_STREAM_END;
}

std::vector<TBlockType> ZlibBlockTypes(const Bytes& coded) {
    z_stream stream{};
    if (inflateInit2(&stream, -15) != Z_OK) throw std::runtime_error("inflateInit2");
    stream.next_in = const_cast<Bytef*>(coded.data());
    stream.avail_in = static_cast<uInt>(coded.size());
    std::vector<TBlockType> types;
    // Block headers are not byte aligned, so positions are tracked in bits.
    std::size_t headerBit = 0;  // where the next block's three header bits start
    int status = Z_OK;
    std::uint8_t sink[65536];
    for (bool last = false; status == Z_OK;) {
        const std::size_t at = headerBit / 8;
        // After the final block, no further header is read.
        if (!last && at < coded.size()) {
            // Two bytes are read because the three header bits can straddle a byte boundary. BTYPE
            // is the two bits after BFINAL, hence the +1: at bit 13, BFINAL is bit 5 of byte 1 and
            // BTYPE is bits 6 and 7.
            const unsigned pair = coded[at] | (at + 1 < coded.size() ? coded[at + 1] << 8 : 0);
            types.push_back(static_cast<TBlockType>((pair >> (headerBit % 8 + 1)) & 3));
        }
        // Z_BLOCK returns at the block's end (data_type bit 128; bit 64 when
        // it was the last) or when the output is full; its low bits count
        // the unread bits of the last byte taken.
        do {
            stream.next_out = sink;
            stream.avail_out = sizeof sink;
            status = inflate(&stream, Z_BLOCK);
        } while (status == Z_OK && (stream.data_type & 128) == 0);
        last = (stream.data_type & 64) != 0;
        // Bytes consumed times 8, less the unused bits of the last byte. With 10 bytes taken and 3
        // bits unused, the next header starts at bit 77.
        headerBit = static_cast<std::size_t>(stream.next_in - coded.data()) * 8 - (stream.data_type & 63);
    }
    inflateEnd(&stream);
    if (status != Z_STREAM_END) throw std::runtime_error("zlib rejects the deflate data");
    return types;
}

bool OurInflate(const Bytes& coded, Bytes& plain) {
    TMemoryInput in(coded);
    TMemoryOutput out;
    const bool ok = Inflate(in, out);
    // plain receives whatever was produced, even when Inflate rejects the data.
    plain = std::move(out.bytes);
    return ok;
}

// Builds pieces of 64 to 4063 bytes: words (piece/8 of them), random bytes, a run of one byte, or
// letters a to d. The last piece is trimmed to the exact size, and a size of 0 gives an empty
// result.
Bytes MixedCorpus(std::size_t size, std::uint32_t seed) {
    static const char* const kWords[] = {"offering ", "tithe ", "building fund ", "mission ", "2026-03-01 ",
                                         "\xBC\xF6\xC0\xD4 ", "\xC1\xF6\xC3\xE2 ", "1,250,000 ", "\r\n"};
    std::mt19937 random(seed);
    Bytes data;
    data.reserve(size);
    while (data.size() < size) {
        const std::size_t piece = 64 + random() % 4000;
        switch (random() % 4) {
            case 0:
                for (std::size_t i = 0; i < piece / 8; ++i) {
                    const std::string word = kWords[random() % std::size(kWords)];
                    data.insert(data.end(), word.begin(), word.end());
                }
                break;
            case 1:
                for (std::size_t i = 0; i < piece; ++i) data.push_back(static_cast<std::uint8_t>(random()));
                break;
            case 2:
                data.insert(data.end(), piece, static_cast<std::uint8_t>(random()));
                break;
            default:
                for (std::size_t i = 0; i < piece; ++i) data.push_back(static_cast<std::uint8_t>('a' + random() % 4));
        }
    }
    data.resize(size);
    return data;
}

Bytes RandomBytes(std::size_t size, std::uint32_t seed) {
    std::mt19937 random(seed);
    Bytes data(size);
    for (auto& byte : data) byte = static_cast<std::uint8_t>(random());
    return data;
}

// Lengths must be 0 to 15. Codes start at next[len] = (next[len-1] + count[len-1]) << 1 and run up
// in symbol order. For lengths {2,1,3,3}, the starts are next[1]=0, next[2]=2 and next[3]=6,
// giving codes 2, 0, 6 and 7.
std::vector<std::uint32_t> CanonicalCodes(const std::vector<int>& lengths) {
    std::vector<int> perLength(16);
    for (int length : lengths) ++perLength[length];
    // Symbols of length 0 are unused and must not shift the codes of length 1.
    perLength[0] = 0;
    std::vector<std::uint32_t> next(17);
    for (int len = 1; len <= 15; ++len) next[len] = (next[len - 1] + perLength[len - 1]) << 1;
    std::vector<std::uint32_t> codes(lengths.size());
    for (std::size_t i = 0; i < lengths.size(); ++i)
        if (lengths[i] != 0) codes[i] = next[lengths[i]]++;
    return codes;
}

}  // namespace orrisel::zip::test
