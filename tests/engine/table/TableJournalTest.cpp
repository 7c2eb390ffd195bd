#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <random>

#include "../BaseScratchDir.h"
#include "../DataFileTestSupport.h"
#include "../FaultyDiskIo.h"
#include "engine/base/DbEngineError.h"
#include "engine/base/DbSession.h"
#include "engine/base/DiskIo.h"
#include "engine/base/FileHandler.h"
#include "engine/format/StoredBytes.h"
#include "engine/table/TableJournal.h"

namespace orrisel::engine {
namespace {

using testing::FileBytes;
using testing::PutFileBytes;
using testing::TDiskOp;
using testing::TFaultyDiskScope;

struct Write {
    std::int64_t position;
    std::string bytes;
    // Built in the space the capture gives (CaptureSpace), as a record
    // cache builds its slots, instead of written from a buffer.
    bool built = false;
};

class TableJournalTest : public EngineScratchTest<> {
protected:
    void SetUp() override {
        EngineScratchTest::SetUp();
        disk_ = std::make_unique<TFaultyDiskScope>();
        PutFileBytes(dir_ / "T.DAT", std::vector<std::uint8_t>(32, '.'));
        target_.SetFileName(Name("T.DAT"));
        target_.Open();
        journal_.Open(Name("T.DAT"));
    }
    void TearDown() override {
        journal_.Close();
        target_.Close();
        disk_.reset();
        EngineScratchTest::TearDown();
    }
    // A record of the earlier form as a writer left it: "HELLO" at 10 of file 0.
    static std::vector<std::uint8_t> ByteRecord() {
        std::vector<std::uint8_t> r(12 + 13 + 5 + 4, 0);
        StoreU32(r.data(), TTableJournal::ByteMagic);
        StoreU32(r.data() + 4, static_cast<std::uint32_t>(r.size()));
        StoreU32(r.data() + 8, 1);
        r[12] = 0;
        StoreU32(r.data() + 13, 10);
        StoreU32(r.data() + 21, 5);
        std::memcpy(r.data() + 25, "HELLO", 5);
        std::uint32_t hash = 2166136261u;
        for (std::size_t i = 0; i < 30; ++i) hash = (hash ^ r[i]) * 16777619u;
        StoreU32(r.data() + 30, hash);
        return r;
    }
    // The record this build leaves when its writer fails right after the
    // journal was written: the same "HELLO" at 10, in two adjacent writes.
    std::vector<std::uint8_t> LaneRecord() {
        disk_->plan.Arm(TDiskOp::Write, 1, 1, ".DAT");
        Commit({{10, "HEL"}, {13, "LO"}});
        EXPECT_THROW(journal_.Commit(), EDbEngineError);
        disk_->plan.Disarm();
        EXPECT_EQ(Target(), std::string(32, '.'));
        auto record = FileBytes(JournalPath());
        EXPECT_EQ(LoadU32(record.data()), TTableJournal::Magic);
        PutFileBytes(JournalPath(), {});
        return record;
    }
    // Captures the writes; the caller commits.
    void Commit(const std::vector<Write>& writes) {
        journal_.Capture({&target_});
        for (const Write& w : writes) {
            target_.Seek(w.position, 0);
            const auto count = static_cast<std::int32_t>(w.bytes.size());
            if (!w.built) {
                target_.Write(w.bytes.data(), count);
                continue;
            }
            std::uint8_t* space = target_.CaptureSpace(count);
            ASSERT_NE(space, nullptr);
            std::memcpy(space, w.bytes.data(), w.bytes.size());
        }
    }
    std::string Target() const {
        const auto bytes = FileBytes(dir_ / "T.DAT");
        return {bytes.begin(), bytes.end()};
    }
    std::filesystem::path JournalPath() const { return dir_ / "T.JNL"; }

    std::unique_ptr<TFaultyDiskScope> disk_;
    TFileHandler target_;
    TTableJournal journal_;
};

TEST_F(TableJournalTest, CommitWritesThroughTheJournalInOrderAndCutsIt) {
    struct Case {
        const char* what;
        std::vector<Write> writes;
        std::string expected;
        long targetWrites;
    };
    const std::string dots(32, '.');
    const std::vector<Case> cases = {
        {"apart", {{2, "ab"}, {30, "yz"}}, ".." "ab" + std::string(26, '.') + "yz", 2},
        {"adjacent writes join", {{2, "ab"}, {4, "cd"}, {6, "e"}}, ".." "abcde" + dots.substr(7), 1},
        {"a later write wins", {{2, "abcd"}, {3, "XY"}}, ".." "aXYd" + dots.substr(6), 2},
        {"a write before the last", {{4, "cd"}, {2, "ab"}}, ".." "abcd" + dots.substr(6), 2},
        // Built bytes take their place in the record as written ones do;
        // a write after them starts where they end.
        {"built between written", {{2, "ab"}, {4, "cd", true}, {6, "e"}, {30, "yz", true}},
         ".." "abcde" + dots.substr(7, 23) + "yz", 2},
        {"built then overwritten", {{2, "abcd", true}, {3, "XY"}}, ".." "aXYd" + dots.substr(6), 2},
        // The record the earlier cases grew is longer: only this one's
        // bytes reach the files.
        {"short after long", {{9, "q", true}}, dots.substr(0, 9) + "q" + dots.substr(10), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PutFileBytes(dir_ / "T.DAT", std::vector<std::uint8_t>(dots.begin(), dots.end()));
        Commit(c.writes);
        EXPECT_EQ(Target(), dots);  // nothing reached the file yet
        disk_->plan.Arm(TDiskOp::Write, 0, 0, ".DAT");
        journal_.Commit();
        EXPECT_EQ(disk_->plan.Calls(TDiskOp::Write), c.targetWrites);
        EXPECT_EQ(Target(), c.expected);
        EXPECT_EQ(std::filesystem::file_size(JournalPath()), 0u);
        EXPECT_FALSE(journal_.Recover({&target_}));
        EXPECT_EQ(target_.CaptureSpace(1), nullptr);  // the commit ended the capture
    }
}

// A writer fails to put a record's bytes in place (the record stays in the
// journal), the next commit fails the same way, and the process dies before
// the journal is cut. Whatever the earlier record left behind, the next
// recovery writes out the later record and nothing of the earlier one.
TEST_F(TableJournalTest, ARecordWrittenOverAnEarlierOneIsWrittenOutAlone) {
    struct Case {
        const char* what;
        std::vector<Write> earlier;  // empty: none
        std::vector<Write> later;
        std::string expected;
    };
    const std::string dots(32, '.');
    const std::vector<Case> cases = {
        {"earlier record longer", {{0, "abcdefghijklmnopqrstuvwxyz"}}, {{10, "HELLO"}},
         dots.substr(0, 10) + "HELLO" + dots.substr(15)},
        {"earlier record shorter", {{10, "hi"}}, {{2, "0123456789"}, {20, "xyz"}},
         ".." "0123456789" + dots.substr(12, 8) + "xyz" + dots.substr(23)},
        {"no earlier record", {}, {{10, "HELLO"}}, dots.substr(0, 10) + "HELLO" + dots.substr(15)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PutFileBytes(dir_ / "T.DAT", std::vector<std::uint8_t>(dots.begin(), dots.end()));
        PutFileBytes(JournalPath(), {});
        for (const auto* writes : {&c.earlier, &c.later}) {
            if (writes->empty()) continue;
            disk_->plan.Arm(TDiskOp::Write, 1, 1, ".DAT");
            Commit(*writes);
            EXPECT_THROW(journal_.Commit(), EDbEngineError);
            EXPECT_TRUE(journal_.RecordHeld());
        }
        disk_->plan.Disarm();
        EXPECT_EQ(Target(), dots);
        EXPECT_TRUE(journal_.Recover({&target_}));
        EXPECT_EQ(Target(), c.expected);
        EXPECT_FALSE(journal_.Pending());
    }
}

// The record's checksum as the builds before the two-stripe loop computed
// it, written out plainly: other processes of those builds read the
// records this one leaves, so the value may not move by a bit.
std::uint64_t PlainLaneChecksum(const std::uint8_t* bytes, std::size_t count) {
    constexpr std::uint64_t K1 = 0x9E3779B97F4A7C15ull;
    constexpr std::uint64_t K2 = 0xC2B2AE3D27D4EB4Full;
    constexpr std::uint64_t K3 = 0x165667B19E3779F9ull;
    const auto word = [&](std::size_t at) {
        std::uint64_t v = 0;
        for (int i = 7; i >= 0; --i) v = (v << 8) | bytes[at + static_cast<std::size_t>(i)];
        return v;
    };
    const auto mix = [&](std::uint64_t lane, std::uint64_t w) { return std::rotl(lane + w * K2, 31) * K1; };
    std::uint64_t lanes[4] = {K1 + K2, K2, 0, 0 - K1};
    std::size_t at = 0;
    for (; count - at >= 32; at += 32) {
        for (std::size_t i = 0; i < 4; ++i) lanes[i] = mix(lanes[i], word(at + 8 * i));
    }
    std::uint64_t hash = std::rotl(lanes[0], 1) + std::rotl(lanes[1], 7) + std::rotl(lanes[2], 12) +
                         std::rotl(lanes[3], 18) + count;
    for (; count - at >= 8; at += 8) hash = std::rotl(hash ^ mix(0, word(at)), 27) * K1 + K3;
    for (; at < count; ++at) hash = std::rotl(hash ^ (bytes[at] * K3), 11) * K1;
    hash ^= hash >> 33;
    hash *= K2;
    hash ^= hash >> 29;
    hash *= K3;
    return hash ^ (hash >> 32);
}

// Records of every length past the stripes (each remainder of 64, with and
// without a last single stripe, eight-byte words and single bytes left),
// long ones, and bytes of all zeros, all ones and at random: each left on
// disk by a writer that failed, its last eight bytes what the plain
// computation gives for the bytes before them, and the record still taken.
TEST_F(TableJournalTest, TheRecordsChecksumIsThePlainComputations) {
    std::mt19937 random(2715);
    std::vector<std::size_t> lengths;
    for (std::size_t n = 1; n <= 140; ++n) lengths.push_back(n);
    for (std::size_t n : {4096u, 6619u, 65536u + 37u}) lengths.push_back(n);
    for (const int fill : {0x00, 0xFF, -1}) {
        for (const std::size_t length : lengths) {
            std::string bytes(length, static_cast<char>(fill));
            if (fill < 0)
                for (char& b : bytes) b = static_cast<char>(random());
            disk_->plan.Arm(TDiskOp::Write, 1, 1, ".DAT");
            Commit({{0, bytes}});
            EXPECT_THROW(journal_.Commit(), EDbEngineError);
            disk_->plan.Disarm();
            const auto record = FileBytes(JournalPath());
            ASSERT_GE(record.size(), 8u + length) << length;
            const std::size_t end = record.size() - 8;
            std::uint64_t stored = 0;
            for (int i = 7; i >= 0; --i) stored = (stored << 8) | record[end + static_cast<std::size_t>(i)];
            EXPECT_EQ(stored, PlainLaneChecksum(record.data(), end)) << fill << " " << length;
            EXPECT_TRUE(journal_.Recover({&target_})) << fill << " " << length;
            PutFileBytes(JournalPath(), {});
        }
    }
}

// A table's first open finds no journal: it is made, empty, and taken for the
// table's writes. The system's disk tells the missing file without failing; a
// disk that opens only through Open tells it by its failure. Something else in
// the journal's place (a directory) is no journal on either.
TEST_F(TableJournalTest, AMissingJournalIsMadeAndCarriesTheNextWrite) {
    PutFileBytes(dir_ / "U.DAT", std::vector<std::uint8_t>(8, '.'));
    std::filesystem::create_directory(dir_ / "V.JNL");
    PutFileBytes(dir_ / "V.DAT", {});
    for (const bool systemDisk : {true, false}) {
        SCOPED_TRACE(systemDisk ? "the system's disk" : "a disk that opens only through Open");
        std::optional<TScopedDiskIo> posix;
        if (systemDisk) posix.emplace(PosixDiskIo());
        std::filesystem::remove(dir_ / "U.JNL");
        TFileHandler table;
        table.SetFileName(Name("U.DAT"));
        table.Open();
        TTableJournal journal;
        ASSERT_TRUE(journal.Open(Name("U.DAT")));
        ASSERT_TRUE(std::filesystem::is_regular_file(dir_ / "U.JNL"));
        EXPECT_FALSE(journal.PendingWhenOpened());
        journal.Capture({&table});
        table.Seek(systemDisk ? 2 : 5, 0);
        table.Write("AB", 2);
        journal.Commit();
        const auto bytes = FileBytes(dir_ / "U.DAT");
        EXPECT_EQ(std::string(bytes.begin(), bytes.end()), systemDisk ? "..AB...." : ".....AB.");
        EXPECT_EQ(std::filesystem::file_size(dir_ / "U.JNL"), 0u);
        journal.Close();
        table.Close();
        PutFileBytes(dir_ / "U.DAT", std::vector<std::uint8_t>(8, '.'));

        TTableJournal inPlaceOfADirectory;
        EXPECT_FALSE(inPlaceOfADirectory.Open(Name("V.DAT")));
        inPlaceOfADirectory.Close();
    }
}

class JournalFormTest : public TableJournalTest, public ::testing::WithParamInterface<bool> {
protected:
    std::vector<std::uint8_t> Record() { return GetParam() ? LaneRecord() : ByteRecord(); }
};

TEST_P(JournalFormTest, LeftBehindRecordIsWrittenOutOnce) {
    PutFileBytes(JournalPath(), Record());
    EXPECT_TRUE(journal_.Pending());
    EXPECT_TRUE(journal_.Recover({&target_}));
    EXPECT_EQ(Target(), std::string(10, '.') + "HELLO" + std::string(17, '.'));
    EXPECT_FALSE(journal_.Pending());
    EXPECT_FALSE(journal_.Recover({&target_}));
}

TEST_P(JournalFormTest, CutOrDamagedRecordsAreDropped) {
    const auto good = Record();
    for (std::size_t cut = 0; cut < good.size(); ++cut) {
        PutFileBytes(JournalPath(), {good.begin(), good.begin() + static_cast<std::ptrdiff_t>(cut)});
        EXPECT_FALSE(journal_.Recover({&target_})) << cut;
    }
    std::mt19937 random(1113);
    for (int round = 0; round < 300; ++round) {
        const auto damaged = testing::FlipBits(good, random, 1 + round % 3);
        if (damaged == good) continue;  // two flips of one bit
        PutFileBytes(JournalPath(), damaged);
        EXPECT_FALSE(journal_.Recover({&target_})) << round;
        EXPECT_FALSE(journal_.Pending());
    }
    auto otherFile = good;  // names a file the table does not have
    otherFile[12] = 3;
    PutFileBytes(JournalPath(), otherFile);
    EXPECT_FALSE(journal_.Recover({&target_}));
    EXPECT_EQ(Target(), std::string(32, '.'));
}

INSTANTIATE_TEST_SUITE_P(BothForms, JournalFormTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Lanes" : "Bytes"; });

}  // namespace
}  // namespace orrisel::engine
