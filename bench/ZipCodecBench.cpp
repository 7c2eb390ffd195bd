// Our deflate, inflate and CRC-32 against zlib on one deterministic mixed
// corpus: ledger-like table files, Korean/English text and binaries.
// Prints sizes, MB/s and `ratio: <ours/zlib>` lines.
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "zip/Crc32.h"
#include "zip/Crc32Fold.h"
#include "zip/Deflate.h"
#include "zip/Inflate.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using namespace orrisel::zip;

// Hands out a byte vector in order. data_ is a reference, so the vector must outlive the input.
class TInput : public TCodecInput {
public:
    explicit TInput(const Bytes& data) : data_(data) {}
    std::size_t Read(std::uint8_t* buffer, std::size_t count) override {
        // Once pos_ reaches the size, Read returns 0 from then on.
        const std::size_t n = std::min(count, data_.size() - pos_);
        std::memcpy(buffer, data_.data() + pos_, n);
        pos_ += n;
        return n;
    }

private:
    const Bytes& data_;
    std::size_t pos_ = 0;
};

class TOutput : public TCodecOutput {
public:
    // Keeps everything written, in order, in bytes.
    void Write(const std::uint8_t* data, std::size_t count) override { bytes.insert(bytes.end(), data, data + count); }
    Bytes bytes;
};

void Append(Bytes& to, const std::string& text) { to.insert(to.end(), text.begin(), text.end()); }

// Fixed-length records as the ledger's table files hold them: a record
// number, a date, a kind and item in CP949, money as doubles, a remark.
Bytes LedgerTables(std::size_t size, std::mt19937& random) {
    static const char* const kItems[] = {"\xC1\xD6\xC1\xA4\xC7\xE5\xB1\xDD", "\xBD\xCA\xC0\xCF\xC1\xA6",
                                         "\xB0\xA8\xBB\xE7\xC7\xE5\xB1\xDD", "\xB0\xC7\xC3\xE0\xC7\xE5\xB1\xDD",
                                         "\xBC\xB1\xB1\xB3\xC7\xE5\xB1\xDD", "\xB0\xFC\xB8\xAE\xBA\xF1"};
    Bytes data;
    std::uint32_t recNo = 1;
    std::uint32_t day = 739000;
    while (data.size() < size) {
        // Each record is 128 bytes, zero wherever nothing is written: record number at 0, day at
        // 4, kind at 8, item from 12, amount at 44 and remark from 60.
        std::uint8_t record[128] = {};
        std::memcpy(record, &recNo, 4);
        // The day moves on by 7 on about one record in three, so runs of equal dates appear.
        day += random() % 3 == 0 ? 7 : 0;
        std::memcpy(record + 4, &day, 4);
        std::memcpy(record + 8, random() % 4 ? "\xBC\xF6\xC0\xD4" : "\xC1\xF6\xC3\xE2", 4);
        const char* item = kItems[random() % std::size(kItems)];
        std::memcpy(record + 12, item, std::strlen(item));
        // Amounts are whole multiples of 10000, from 10000 to 5000000.
        const double amount = 10000.0 * static_cast<double>(1 + random() % 500);
        std::memcpy(record + 44, &amount, 8);
        // About two records in three have no remark.
        const std::string remark = random() % 3 ? "" : "No. " + std::to_string(random() % 1000);
        std::memcpy(record + 60, remark.data(), remark.size());
        data.insert(data.end(), record, record + sizeof record);
        ++recNo;
    }
    // 4000000 bytes are exactly 31250 records, so this call cuts nothing.
    data.resize(size);
    return data;
}

Bytes MixedText(std::size_t size, std::mt19937& random) {
    static const char* const kWords[] = {
        "the ", "offering ", "of ", "church ", "budget ", "for ", "week ", "and ", "members ", "report ",
        "\xC7\xCF\xB3\xAA\xB4\xD4\xC0\xC7 ", "\xBB\xE7\xB6\xFB\xC0\xBA ", "\xB1\xB3\xC8\xB8 ",
        "\xBF\xB9\xB9\xE8 ", "\xC7\xE5\xB1\xDD ", "\xC1\xD6\xBA\xB8 ", "\xBF\xEE\xBF\xB5 ",
        "\xC0\xA7\xBF\xF8\xC8\xB8 ", "\xB0\xE1\xBB\xEA ", "2026\xB3\xE2 "};
    Bytes data;
    while (data.size() < size) {
        // Sentences have 3 to 14 words; one in four ends with ".\r\n", the rest with ". ".
        for (int w = 3 + static_cast<int>(random() % 12); w > 0; --w) Append(data, kWords[random() % std::size(kWords)]);
        Append(data, random() % 4 ? ". " : ".\r\n");
    }
    // The last sentence may be cut mid-word.
    data.resize(size);
    return data;
}

// Code-like bytes (small opcodes with little-endian operands), tables of
// integers and floats, and some incompressible stretches.
Bytes Binaries(std::size_t size, std::mt19937& random) {
    Bytes data;
    while (data.size() < size) {
        // Each piece aims at 512 to 8703 bytes and takes one of three shapes, chosen at random.
        const std::size_t piece = 512 + random() % 8192;
        switch (random() % 3) {
            case 0:
                // Five bytes per step: an opcode from 0x40 to 0x4F, then a 32-bit operand below
                // 4096 in host byte order.
                for (std::size_t i = 0; i < piece; i += 5) {
                    data.push_back(static_cast<std::uint8_t>(0x40 + random() % 16));
                    const std::uint32_t operand = random() % 4096;
                    data.insert(data.end(), reinterpret_cast<const std::uint8_t*>(&operand),
                                reinterpret_cast<const std::uint8_t*>(&operand) + 4);
                }
                break;
            case 1:
                for (std::size_t i = 0; i < piece; i += 4) {
                    // i steps by 4, so each float is 1 above its neighbour before the random 0 to
                    // 7 is added.
                    const float value = static_cast<float>(i) * 0.25f + static_cast<float>(random() % 8);
                    data.insert(data.end(), reinterpret_cast<const std::uint8_t*>(&value),
                                reinterpret_cast<const std::uint8_t*>(&value) + 4);
                }
                break;
            default:
                // Random bytes, only a quarter of the piece length.
                for (std::size_t i = 0; i < piece / 4; ++i) data.push_back(static_cast<std::uint8_t>(random()));
        }
    }
    data.resize(size);
    return data;
}

// Best of a few runs, in seconds.
double Time(const std::function<void()>& work) {
    // Runs work three times and keeps the fastest, so work must redo everything on each call.
    double best = 1e9;
    for (int run = 0; run < 3; ++run) {
        const auto start = std::chrono::steady_clock::now();
        work();
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    return best;
}

Bytes ZlibDeflate(const Bytes& data, int level) {
    z_stream stream{};
    // Window bits of -15 make zlib write raw deflate with no header or trailer; memory level 8 is
    // zlib's default.
    deflateInit2(&stream, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    // deflateBound sizes the buffer so that a single Z_FINISH call can hold all the output.
    Bytes coded(deflateBound(&stream, data.size()));
    stream.next_in = const_cast<Bytef*>(data.data());
    // The uInt casts hold for this 10000000-byte corpus.
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = coded.data();
    stream.avail_out = static_cast<uInt>(coded.size());
    deflate(&stream, Z_FINISH);
    coded.resize(stream.total_out);
    deflateEnd(&stream);
    return coded;
}

Bytes ZlibInflate(const Bytes& coded, std::size_t size) {
    z_stream stream{};
    inflateInit2(&stream, -15);
    // The plain size is known, so one call fills the presized buffer, and total_out trims it if
    // less came out.
    Bytes plain(size);
    stream.next_in = const_cast<Bytef*>(coded.data());
    stream.avail_in = static_cast<uInt>(coded.size());
    stream.next_out = plain.data();
    stream.avail_out = static_cast<uInt>(plain.size());
    inflate(&stream, Z_FINISH);
    plain.resize(stream.total_out);
    inflateEnd(&stream);
    return plain;
}

// 10000000 bytes in 0.05 s give 200.0 MB/s.
double MBps(std::size_t bytes, double seconds) { return static_cast<double>(bytes) / 1e6 / seconds; }

}  // namespace

int main() {
    // A fixed seed builds the same corpus on every run.
    std::mt19937 random(20261212);
    Bytes corpus = LedgerTables(4'000'000, random);
    const Bytes text = MixedText(3'000'000, random);
    const Bytes binaries = Binaries(3'000'000, random);
    corpus.insert(corpus.end(), text.begin(), text.end());
    corpus.insert(corpus.end(), binaries.begin(), binaries.end());
    std::printf("corpus: %zu bytes (ledger tables 4000000, text 3000000, binaries 3000000)\n", corpus.size());

    bool sound = true;
    // One deflater serves all three levels.
    TDeflater deflater;
    for (int level : {1, 6, 9}) {
        Bytes ours;
        const double ourTime = Time([&] {
            // A fresh input on each run starts reading at the beginning of the corpus.
            TInput in(corpus);
            TOutput out;
            deflater.Deflate(in, out, level);
            ours = std::move(out.bytes);
        });
        Bytes theirs;
        const double zlibTime = Time([&] { theirs = ZlibDeflate(corpus, level); });
        // zlib's inflate checks our deflate output, and any mismatch turns the exit status to 1 at
        // the end.
        sound = sound && ZlibInflate(ours, corpus.size()) == corpus;
        std::printf("deflate level %d: ours %zu bytes %.1f MB/s, zlib %zu bytes %.1f MB/s\n", level, ours.size(),
                    MBps(corpus.size(), ourTime), theirs.size(), MBps(corpus.size(), zlibTime));
        // The size ratio is ours over zlib's, so below 1 means smaller. The speed ratios are
        // zlib's time over ours, so above 1 means we are faster.
        std::printf("ratio: deflate level %d size %.4f\n", level,
                    static_cast<double>(ours.size()) / static_cast<double>(theirs.size()));
        std::printf("ratio: deflate level %d speed %.3f\n", level, zlibTime / ourTime);
    }

    // Both inflaters decode the same zlib level 6 stream.
    const Bytes coded = ZlibDeflate(corpus, 6);
    Bytes ours;
    const double ourInflate = Time([&] {
        TInput in(coded);
        TOutput out;
        out.bytes.reserve(corpus.size());
        // Inflate is called before sound is tested, so it runs even after an earlier mismatch.
        sound = Inflate(in, out) && sound;
        ours = std::move(out.bytes);
    });
    Bytes theirs;
    const double zlibInflate = Time([&] { theirs = ZlibInflate(coded, corpus.size()); });
    sound = sound && ours == corpus && theirs == corpus;
    std::printf("inflate: ours %.1f MB/s, zlib %.1f MB/s\n", MBps(corpus.size(), ourInflate),
                MBps(corpus.size(), zlibInflate));
    std::printf("ratio: inflate speed %.3f\n", zlibInflate / ourInflate);

    // What the zip library runs (folding where the processor can), and the
    // table path it falls back to elsewhere.
    std::uint32_t ourCrc = 0;
    std::uint32_t tableCrc = 0;
    uLong zlibCrc = 0;
    const double ourCrcTime = Time([&] { ourCrc = Crc32(corpus.data(), corpus.size()); });
    // The table routine starts from Crc32Start and its result is inverted, giving the finished CRC
    // that Crc32 and zlib return.
    const double tableCrcTime =
        Time([&] { tableCrc = ~UpdateCrc32ByTable(Crc32Start, corpus.data(), corpus.size()); });
    // zlib starts a new checksum from 0.
    const double zlibCrcTime = Time([&] { zlibCrc = crc32(0, corpus.data(), static_cast<uInt>(corpus.size())); });
    sound = sound && ourCrc == zlibCrc && tableCrc == zlibCrc;
    std::printf("crc-32: ours %.1f MB/s (%s; table path %.1f MB/s), zlib %.1f MB/s\n", MBps(corpus.size(), ourCrcTime),
                Crc32FoldAvailable() ? "folding" : "table", MBps(corpus.size(), tableCrcTime),
                MBps(corpus.size(), zlibCrcTime));
    std::printf("ratio: crc-32 speed %.3f\n", zlibCrcTime / ourCrcTime);

    // Every timing is printed before a mismatch sets the exit status to 1.
    if (!sound) {
        std::printf("MISMATCH: a round trip or checksum disagreed\n");
        return 1;
    }
    return 0;
}
