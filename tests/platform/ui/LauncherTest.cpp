/*
 * Tests the launch service that opens documents and folders and starts programs. TQtLaunchService
 * checks each target first. When a target cannot be used, it shows one warning box through the
 * message service and returns false. The fixture supplies a fresh temporary folder and recording
 * message services that capture those boxes. RecordingLaunches replaces the application's launcher
 * while it lives, so requests can be inspected instead of carried out.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <fstream>
#include <string>

#include "platform/os/FileSystem.h"
#include "platform/os/TempNames.h"
#include "platform/ui/Answering.h"
#include "platform/ui/Launcher.h"
#include "platform/ui/Launching.h"

namespace orrisel::ui {
namespace {

class QtLaunchServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = os::TempDirectory() + "orrisel-launch-XXXXXX";
        // The folder name comes from mkdtemp rewriting the pattern in place.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    std::string dir_;
    testing::AnsweringServices services_;
    TQtLaunchService launcher_;
};

// Every refusal is one warning box in Korean and false, never a throw.
TEST_F(QtLaunchServiceTest, MissingTargetsAreToldNotThrown) {
    // This file is never created, so the name must reach the message exactly as given.
    std::string korean = dir_ + "/\xC7\xD7\xB8\xF1.txt";  // "항목.txt", not on disk
    std::string plain = dir_ + "/plain.txt";
    // The file exists but is not executable, so it serves both as something that is not a folder
    // and as something that is not a program.
    std::ofstream(os::SystemPath(plain)) << "not a program";
    // A folder is not a document and a file is not a folder. A program must be found on PATH or be
    // an executable path, and a Windows-style path is refused like any other missing program.
    struct Case {
        const char* what;
        std::function<bool()> call;
        std::string message;
    } cases[] = {
        {"missing document", [&] { return launcher_.OpenDocument(korean); }, MissingFileMessage(korean)},
        {"empty document name", [&] { return launcher_.OpenDocument(""); }, MissingFileMessage("")},
        {"folder as document", [&] { return launcher_.OpenDocument(dir_); }, MissingFileMessage(dir_)},
        {"missing folder", [&] { return launcher_.OpenFolder(dir_ + "/none"); }, MissingFolderMessage(dir_ + "/none")},
        {"file as folder", [&] { return launcher_.OpenFolder(plain); }, MissingFolderMessage(plain)},
        {"program not on PATH", [&] { return launcher_.RunProgram("orrisel-no-such-program"); },
         MissingProgramMessage("orrisel-no-such-program")},
        {"program path not executable", [&] { return launcher_.RunProgram(plain); }, MissingProgramMessage(plain)},
        {"Windows program path", [&] { return launcher_.RunProgram("C:\\Windows\\calc.exe", {"/x"}); },
         MissingProgramMessage("C:\\Windows\\calc.exe")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Cleared for each case, so every refusal is counted on its own.
        services_.Messages().asked.clear();
        EXPECT_FALSE(c.call());
        ASSERT_EQ(services_.Messages().asked.size(), 1u);
        EXPECT_EQ(services_.Messages().asked[0].text, c.message);
        EXPECT_EQ(services_.Messages().asked[0].caption, "\xBE\xCB\xB8\xB2");  // "알림"
    }
}

TEST_F(QtLaunchServiceTest, ProgramOnPathStartsWithoutAMessage) {
    // "true" is looked up on PATH, and the CP949 argument must not stop it from starting.
    EXPECT_TRUE(launcher_.RunProgram("true", {"\xC7\xD7\xB8\xF1"}));
    EXPECT_TRUE(services_.Messages().asked.empty());
}

TEST(LaunchService, StandInReceivesTheApplicationsRequestsUntilItGoes) {
    TLaunchService* before = &Application().Launcher();
    {
        // While the recorder lives, requests go to it and nothing is launched.
        testing::RecordingLaunches launches;
        Application().Launcher().OpenDocument("a.txt");
        Application().Launcher().RunProgram("kcalc", {"-x"});
        Application().Launcher().OpenFolder("Data");
        const auto& requests = launches.Launcher().requests;
        ASSERT_EQ(requests.size(), 3u);
        EXPECT_EQ(requests[0].kind, testing::LaunchRequest::Document);
        EXPECT_EQ(requests[1].arguments, std::vector<std::string>{"-x"});
        EXPECT_EQ(requests[2].kind, testing::LaunchRequest::Folder);
    }
    // Once the recorder is destroyed, the application's original launcher is back.
    EXPECT_EQ(&Application().Launcher(), before);
}

}  // namespace
}  // namespace orrisel::ui
