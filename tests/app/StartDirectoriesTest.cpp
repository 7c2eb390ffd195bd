#include <gtest/gtest.h>

#include <cstdlib>

#include "app/StartDirectories.h"
#include "platform/FileFixture.h"

namespace orrisel::app {
namespace {

class StartDirectoriesTest : public os::testing::TempDirTest {
protected:
    TDirectoryEnvironment Environment() const {
        TDirectoryEnvironment e;
        e.ExecutableDir = Disk("bin");
        e.XdgDataHome = Disk("xdg");
        e.Home = Disk("home");
        return e;
    }
};

TEST_F(StartDirectoriesTest, TheFirstUsableChoiceWinsAndIsMade) {
    WriteText("bin/orrisel", "");
    TDirectoryEnvironment e = Environment();
    e.OrriselHome = Disk("own/ledger");
    EXPECT_EQ(FindProgramDirectory(e), Path("own/ledger/"));
    EXPECT_TRUE(os::DirectoryExists(Path("own/ledger")));

    e.OrriselHome.reset();
    EXPECT_EQ(FindProgramDirectory(e), Path("bin/"));

    e.ExecutableDir = Disk("gone");  // a folder we cannot write to
    EXPECT_EQ(FindProgramDirectory(e), Path("xdg/Orrisel/"));
    EXPECT_TRUE(os::DirectoryExists(Path("xdg/Orrisel")));

    e.XdgDataHome.reset();
    EXPECT_EQ(FindProgramDirectory(e), Path("home/.local/share/Orrisel/"));

    e.Home.reset();
    EXPECT_THROW(FindProgramDirectory(e), os::EOSError);
}

TEST_F(StartDirectoriesTest, AFolderThatCannotBeMadeIsAnError) {
    WriteText("file", "x");
    TDirectoryEnvironment e = Environment();
    e.OrriselHome = Disk("file");
    EXPECT_THROW(FindProgramDirectory(e), os::EOSError);
    e.OrriselHome = Disk("file/below");
    EXPECT_THROW(FindProgramDirectory(e), os::EOSError);
}

TEST_F(StartDirectoriesTest, TheEnvironmentComesFromTheProcess) {
    const char* saved = std::getenv("ORRISEL_HOME");
    std::string previous = saved ? saved : "";
    setenv("ORRISEL_HOME", Disk("home").c_str(), 1);
    TDirectoryEnvironment e = CurrentDirectoryEnvironment();
    setenv("ORRISEL_HOME", "", 1);
    EXPECT_FALSE(CurrentDirectoryEnvironment().OrriselHome);  // empty counts as unset
    if (saved) setenv("ORRISEL_HOME", previous.c_str(), 1); else unsetenv("ORRISEL_HOME");
    EXPECT_EQ(e.OrriselHome, Disk("home"));
    EXPECT_TRUE(std::filesystem::equivalent(e.ExecutableDir, ORRISEL_BIN_DIR));
}

TEST(StartDirectories, DataAndMemoLiveInTheProgramDirectory) {
    for (const std::string dir : {"/srv/ledger/", "/srv/ledger"}) {
        TStartDirectories d = MakeStartDirectories(dir);
        EXPECT_EQ(d.ProgramDir, "/srv/ledger/");
        EXPECT_EQ(d.DataDir, "/srv/ledger/Data/");
        EXPECT_EQ(d.MemoDir, "/srv/ledger/Memo/");
    }
}

}  // namespace
}  // namespace orrisel::app
