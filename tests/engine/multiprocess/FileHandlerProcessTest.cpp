/*
 * Checks how TFileHandler's exclusive opens and byte-range locks look to another process, by
 * running the FileHandlerProbe helper through popen and comparing its one-line answer. SetUp
 * writes a 200-byte file that both processes use. OpenHere must set the name and mode before Open.
 * Probe answers "no process" or "no answer" when the start or the read fails, so a failed check
 * shows which step broke.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "../BaseScratchDir.h"
#include "engine/base/DbSession.h"
#include "engine/base/FileHandler.h"

namespace orrisel::engine {
namespace {

namespace fs = std::filesystem;

class FileHandlerProcessTest : public EngineScratchTest<> {
protected:
    void SetUp() override {
        EngineScratchTest::SetUp();
        path_ = Name("Shared.DAT");
        std::ofstream(path_) << std::string(200, 'x');
    }
    // The other process's one-line answer.
    std::string Probe(const std::string& args) const {
        const std::string command = std::string(ORRISEL_BIN_DIR) + "/FileHandlerProbe " + args;
        FILE* pipe = ::popen(command.c_str(), "r");
        if (!pipe) return "no process";
        char line[64] = {};
        const bool got = std::fgets(line, sizeof line, pipe) != nullptr;
        ::pclose(pipe);
        // strcspn cuts the answer at its first newline, so "0\n" becomes "0".
        return got ? std::string(line, std::strcspn(line, "\n")) : "no answer";
    }
    void OpenHere(TFileHandler& f, bool exclusive) {
        f.SetFileName(path_);
        f.SetExclusive(exclusive);
        f.Open();
    }

    std::string path_;
};

TEST_F(FileHandlerProcessTest, ExclusiveOpenShutsOutTheOtherProcess) {
    EXPECT_EQ(Probe("open " + path_ + " exclusive"), "0");
    {
        TFileHandler mine;
        OpenHere(mine, true);
        EXPECT_EQ(Probe("open " + path_ + " shared"), "11013");
        EXPECT_EQ(Probe("open " + path_ + " exclusive"), "11013");
    }
    // The exclusive handle closed at the end of the block above; a shared open here still lets the
    // probe in shared but not exclusively.
    TFileHandler shared;
    OpenHere(shared, false);
    EXPECT_EQ(Probe("open " + path_ + " shared"), "0");
    EXPECT_EQ(Probe("open " + path_ + " exclusive"), "11013");
}

TEST_F(FileHandlerProcessTest, RangeLocksHoldAcrossProcessesAndOpens) {
    TFileHandler mine, second;
    OpenHere(mine, false);
    ASSERT_TRUE(mine.LockRegion(100, 10, true));
    EXPECT_EQ(Probe("lock " + path_ + " 105 10"), "0");
    // The held range is 100 to 109, so 105 overlaps it and 110 lies just past it.
    EXPECT_EQ(Probe("lock " + path_ + " 110 10"), "1");

    // A second open in this process conflicts the same way; closing it
    // keeps the first open's lock.
    OpenHere(second, false);
    EXPECT_FALSE(second.LockRegion(100, 1, true));
    second.Close();
    EXPECT_EQ(Probe("lock " + path_ + " 100 1"), "0");

    ASSERT_TRUE(mine.LockRegion(100, 10, false));
    EXPECT_EQ(Probe("lock " + path_ + " 100 10"), "1");
}

}  // namespace
}  // namespace orrisel::engine
