#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>

#include "../BaseScratchDir.h"
#include "../DataFileTestSupport.h"
#include "engine/base/FileHandler.h"
#include "engine/format/StoredBytes.h"
#include "engine/table/TableJournal.h"

namespace orrisel::engine {
namespace {

using testing::FileBytes;
using testing::PutFileBytes;

class TableJournalTest : public EngineScratchTest<> {
protected:
    void SetUp() override {
        EngineScratchTest::SetUp();
        PutFileBytes(dir_ / "T.DAT", std::vector<std::uint8_t>(32, '.'));
        target_.SetFileName(Name("T.DAT"));
        target_.Open();
        journal_.Open(Name("T.DAT"));
    }
    void TearDown() override {
        journal_.Close();
        target_.Close();
        EngineScratchTest::TearDown();
    }
    // A journal record as a writer leaves it: "HELLO" at 10 of file 0.
    static std::vector<std::uint8_t> Record() {
        std::vector<std::uint8_t> r(12 + 13 + 5 + 4, 0);
        StoreU32(r.data(), TTableJournal::Magic);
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
    std::string Target() const {
        const auto bytes = FileBytes(dir_ / "T.DAT");
        return {bytes.begin(), bytes.end()};
    }
    std::filesystem::path JournalPath() const { return dir_ / "T.JNL"; }

    TFileHandler target_;
    TTableJournal journal_;
};

TEST_F(TableJournalTest, CommitWritesThroughTheJournalAndCutsIt) {
    journal_.Capture({&target_});
    target_.Seek(2, 0);
    target_.Write("ab", 2);
    target_.Seek(30, 0);
    target_.Write("yz", 2);
    EXPECT_EQ(Target(), std::string(32, '.'));  // nothing reached the file yet
    journal_.Commit();
    EXPECT_EQ(Target(), ".." "ab" + std::string(26, '.') + "yz");
    EXPECT_EQ(std::filesystem::file_size(JournalPath()), 0u);
    EXPECT_FALSE(journal_.Recover({&target_}));
}

TEST_F(TableJournalTest, LeftBehindRecordIsWrittenOutOnce) {
    PutFileBytes(JournalPath(), Record());
    EXPECT_TRUE(journal_.Pending());
    EXPECT_TRUE(journal_.Recover({&target_}));
    EXPECT_EQ(Target(), std::string(10, '.') + "HELLO" + std::string(17, '.'));
    EXPECT_FALSE(journal_.Pending());
}

TEST_F(TableJournalTest, CutOrDamagedRecordsAreDropped) {
    const auto good = Record();
    for (std::size_t cut = 0; cut < good.size(); ++cut) {
        PutFileBytes(JournalPath(), {good.begin(), good.begin() + static_cast<std::ptrdiff_t>(cut)});
        EXPECT_FALSE(journal_.Recover({&target_})) << cut;
    }
    std::mt19937 random(1113);
    for (int round = 0; round < 300; ++round) {
        PutFileBytes(JournalPath(), testing::FlipBits(good, random, 1 + round % 3));
        EXPECT_FALSE(journal_.Recover({&target_})) << round;
        EXPECT_FALSE(journal_.Pending());
    }
    auto otherFile = good;  // names a file the table does not have
    otherFile[12] = 3;
    PutFileBytes(JournalPath(), otherFile);
    EXPECT_FALSE(journal_.Recover({&target_}));
    EXPECT_EQ(Target(), std::string(32, '.'));
}

}  // namespace
}  // namespace orrisel::engine
