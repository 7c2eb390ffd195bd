/*
 * Tests how FindProgramDirectory picks and creates the ledger folder from a TDirectoryEnvironment.
 * The cases show the order it uses: the own-home folder first, then the executable's folder when
 * it already holds settings or data, then an absolute XDG data home, then the home folder's
 * .local/share. Folder names that CP949 cannot hold, or that contain a backslash, are refused
 * before anything is made. A path that cannot become a folder throws. CurrentDirectoryEnvironment
 * reads these values from the process, and MakeStartDirectories derives the Data and Memo folders.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>

#include "app/StartDirectories.h"
#include "platform/FileFixture.h"
#include "platform/os/Cp949.h"

namespace orrisel::app {
namespace {

class StartDirectoriesTest : public os::testing::TempDirTest {
protected:
    // A baseline with an executable folder, an XDG data home and a home folder under the test
    // folder, and no own home.
    TDirectoryEnvironment Environment() const {
        TDirectoryEnvironment e;
        e.ExecutableDir = Disk("bin");
        e.XdgDataHome = Disk("xdg");
        e.Home = Disk("home");
        return e;
    }
};

// What the executable's folder holds besides the program.
enum class Beside { Nothing, ConfigIni, ConfigIniUpper, DataDir, DataDirLower, DataFile };

struct ChoiceCase {
    const char* name;
    Beside beside;
    bool orriselHome;
    // Empty optional: XDG_DATA_HOME is unset.
    std::optional<const char*> xdg;  // below the case's folder; "~" for a relative path
    bool home;
    const char* chosen;  // below the case's folder; nullptr: the choice fails
};

TEST_F(StartDirectoriesTest, TheProgramDirectoryIsChosenAndMade) {
    // The executable's folder is chosen when it holds Config.Ini or a Data folder, in either
    // letter case. A file named Data does not count. When nothing else applies and there is no
    // home folder, the choice fails with PathNotFound.
    const ChoiceCase cases[] = {
        {"own home wins", Beside::ConfigIni, true, "xdg", true, "own/ledger/"},
        {"a ledger beside the program", Beside::ConfigIni, false, "xdg", true, "bin/"},
        {"its settings in capitals", Beside::ConfigIniUpper, false, "xdg", true, "bin/"},
        {"its data folder", Beside::DataDir, false, "xdg", true, "bin/"},
        {"its data folder in small letters", Beside::DataDirLower, false, std::nullopt, true, "bin/"},
        {"a build folder keeps no ledger", Beside::Nothing, false, "xdg", true, "xdg/Orrisel/"},
        {"a file named Data is no ledger", Beside::DataFile, false, "xdg", true, "xdg/Orrisel/"},
        {"no XDG_DATA_HOME", Beside::Nothing, false, std::nullopt, true, "home/.local/share/Orrisel/"},
        {"a relative XDG_DATA_HOME is ignored", Beside::Nothing, false, "~", true, "home/.local/share/Orrisel/"},
        {"nowhere to go", Beside::Nothing, false, std::nullopt, false, nullptr},
    };
    for (const ChoiceCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case works in its own subfolder named after it, so no case sees another's files.
        const std::string root = std::string(c.name) + "/";
        // Creating the program file also makes the bin folder.
        WriteText(root + "bin/orrisel", "");
        if (c.beside == Beside::ConfigIni) WriteText(root + "bin/Config.Ini", "");
        if (c.beside == Beside::ConfigIniUpper) WriteText(root + "bin/CONFIG.INI", "");
        if (c.beside == Beside::DataDir) WriteText(root + "bin/Data/MainDb.Dat", "");
        if (c.beside == Beside::DataDirLower) WriteText(root + "bin/data/MainDb.Dat", "");
        if (c.beside == Beside::DataFile) WriteText(root + "bin/Data", "");
        TDirectoryEnvironment e;
        e.ExecutableDir = Disk(root + "bin");
        if (c.orriselHome) e.OrriselHome = Disk(root + "own/ledger");
        if (c.xdg) e.XdgDataHome = std::string(*c.xdg) == "~" ? "relative/xdg" : Disk(root + *c.xdg);
        if (c.home) e.Home = Disk(root + "home");
        if (!c.chosen) {
            try {
                FindProgramDirectory(e);
                ADD_FAILURE() << "no error";
            } catch (const os::EOSError& error) {
                EXPECT_EQ(error.Kind(), os::OsErrorKind::PathNotFound);
                // The error text points the user at the ORRISEL_HOME variable.
                EXPECT_NE(error.Message().find("ORRISEL_HOME"), std::string::npos) << "the message says what to do";
            }
            continue;
        }
        // The chosen folder comes back with a trailing slash and already exists on disk.
        EXPECT_EQ(FindProgramDirectory(e), Path(root + c.chosen));
        EXPECT_TRUE(os::DirectoryExists(Path(root + c.chosen)));
        EXPECT_FALSE(OnDisk("relative"));
    }
}

TEST_F(StartDirectoriesTest, AFolderNameTheCodePageLacksIsRefusedBeforeAnythingIsMade) {
    const std::string emoji = "\xF0\x9F\x98\x80";  // UTF-8 of a character CP949 lacks
    struct Case {
        const char* name;
        std::function<void(TDirectoryEnvironment&)> set;
        std::string refused;  // on disk, below the test folder
    } cases[] = {
        {"own home", [&](TDirectoryEnvironment& e) { e.OrriselHome = dir_ + "/ledger-" + emoji; }, "ledger-" + emoji},
        {"user home", [&](TDirectoryEnvironment& e) { e.XdgDataHome.reset(), e.Home = dir_ + "/" + emoji; }, emoji},
        {"backslash", [&](TDirectoryEnvironment& e) { e.OrriselHome = dir_ + "/a\\b"; }, "a\\b"},
    };
    for (const Case& c : cases) {
        // Each case starts from the baseline. The user-home case clears XdgDataHome so the choice
        // falls through to Home.
        TDirectoryEnvironment e = Environment();
        c.set(e);
        try {
            FindProgramDirectory(e);
            ADD_FAILURE() << c.name << ": no error";
        } catch (const os::EOSError& error) {
            EXPECT_EQ(error.Kind(), os::OsErrorKind::InvalidName) << c.name;
            // A Korean message the program can show, naming the folder as far as it can.
            EXPECT_EQ(error.Message().rfind(os::Utf8ToCp949("장부 폴더의 이름에"), 0), 0u) << c.name;
            EXPECT_NE(error.Message().find(dir_), std::string::npos) << c.name;
            EXPECT_NO_THROW(os::Cp949ToUtf8(error.Message())) << c.name;
        }
        // The refused folder must not exist afterwards, not even partly made.
        EXPECT_FALSE(std::filesystem::exists(dir_ + "/" + c.refused)) << c.name;
    }
}

TEST_F(StartDirectoriesTest, AFolderThatCannotBeMadeIsAnError) {
    // A regular file where the folder should be, and a path below that file, each throw EOSError.
    WriteText("file", "x");
    TDirectoryEnvironment e = Environment();
    e.OrriselHome = Disk("file");
    EXPECT_THROW(FindProgramDirectory(e), os::EOSError);
    e.OrriselHome = Disk("file/below");
    EXPECT_THROW(FindProgramDirectory(e), os::EOSError);
}

TEST_F(StartDirectoriesTest, TheEnvironmentComesFromTheProcess) {
    // The test process's own value is saved and then restored before the checks, so other tests
    // see the variable as it was.
    const char* saved = std::getenv("ORRISEL_HOME");
    std::string previous = saved ? saved : "";
    setenv("ORRISEL_HOME", Disk("home").c_str(), 1);
    TDirectoryEnvironment e = CurrentDirectoryEnvironment();
    setenv("ORRISEL_HOME", "", 1);
    EXPECT_FALSE(CurrentDirectoryEnvironment().OrriselHome);  // empty counts as unset
    if (saved) setenv("ORRISEL_HOME", previous.c_str(), 1); else unsetenv("ORRISEL_HOME");
    EXPECT_EQ(e.OrriselHome, Disk("home"));
    // ExecutableDir is found from the running test binary. equivalent compares the real folders,
    // so differences in spelling do not matter.
    EXPECT_TRUE(std::filesystem::equivalent(e.ExecutableDir, ORRISEL_BIN_DIR));
}

TEST(StartDirectories, DataAndMemoLiveInTheProgramDirectory) {
    // Both spellings, with and without the trailing slash, give the same folders, each ending in a
    // slash.
    for (const std::string dir : {"/srv/ledger/", "/srv/ledger"}) {
        TStartDirectories d = MakeStartDirectories(dir);
        EXPECT_EQ(d.ProgramDir, "/srv/ledger/");
        EXPECT_EQ(d.DataDir, "/srv/ledger/Data/");
        EXPECT_EQ(d.MemoDir, "/srv/ledger/Memo/");
    }
}

}  // namespace
}  // namespace orrisel::app
