// Starting linked programs and finding the files the program ships, with
// the launch service's stand-in recording what would have started.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <filesystem>
#include <fstream>

#include "app/LinkedPrograms.h"
#include "app/ShippedFiles.h"
#include "platform/ui/Answering.h"
#include "platform/ui/Launching.h"

namespace orrisel::app {
namespace {

using ui::testing::LaunchRequest;
namespace fs = std::filesystem;

// Each test runs in a fresh temporary folder. The services_ and launches_ members collect the
// message boxes, file dialogs and launch requests that the code under test makes, and the tests
// read them back.
class LinkedProgramsTest : public ::testing::Test {
protected:
    // Every path the tests build lies under this folder, so nothing runs if it could not be made.
    void SetUp() override { ASSERT_TRUE(dir_.isValid()); }
    // The trailing slash lets file names be appended directly.
    std::string Dir() const { return dir_.path().toStdString() + "/"; }
    std::string MakeFile(const std::string& name, bool executable) {
        const std::string path = Dir() + name;
        fs::create_directories(fs::path(path).parent_path());
        std::ofstream(path) << "#!/bin/sh\n";
        // Only owner_all sets the execute bit, and that bit is what makes RunLinkedProgram start a
        // file as a Program rather than open it as a Document.
        fs::permissions(path, executable ? fs::perms::owner_all : fs::perms::owner_read | fs::perms::owner_write);
        return path;
    }

    QTemporaryDir dir_;
    ui::testing::AnsweringServices services_;
    ui::testing::RecordingLaunches launches_;
};

TEST_F(LinkedProgramsTest, ProgramsRunDocumentsOpenAndMissingFilesAreTold) {
    const std::string program = MakeFile("bin/tool", true);
    const std::string document = MakeFile("letters/notes.txt", false);
    const std::string missing = Dir() + "gone/tool";
    struct Case {
        std::string path;
        bool started;
        std::optional<LaunchRequest::Kind> kind;
        std::string message;
    } cases[] = {
        {"", false, std::nullopt, ""},
        {program, true, LaunchRequest::Program, ""},
        {document, true, LaunchRequest::Document, ""},
        {Dir() + "LETTERS/Notes.TXT", true, LaunchRequest::Document, ""},  // found in any letter case
        {missing, false, std::nullopt, ui::MissingProgramMessage(missing)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // The records are emptied before each case, so the checks below see only what that one
        // call did.
        launches_.Launcher().requests.clear();
        services_.Messages().asked.clear();
        // An empty path is neither launched nor reported. A missing file gets one message built by
        // ui::MissingProgramMessage and returns false.
        EXPECT_EQ(RunLinkedProgram(c.path), c.started);
        if (c.kind) {
            ASSERT_EQ(launches_.Launcher().requests.size(), 1u);
            EXPECT_EQ(launches_.Launcher().requests[0].kind, *c.kind);
            // The recorded name must exist on disk, so a path typed in the wrong letter case is
            // launched under its real spelling.
            EXPECT_TRUE(fs::exists(launches_.Launcher().requests[0].name));
        } else {
            EXPECT_TRUE(launches_.Launcher().requests.empty());
        }
        if (c.message.empty()) {
            EXPECT_TRUE(services_.Messages().asked.empty());
        } else {
            ASSERT_EQ(services_.Messages().asked.size(), 1u);
            EXPECT_EQ(services_.Messages().asked[0].text, c.message);
            EXPECT_EQ(services_.Messages().asked[0].caption, "\xBE\xCB\xB8\xB2");  // 알림
        }
    }
}

// With no sibling present, nothing starts and one message names the path Dir() + "Quenby.exe" that
// was looked for.
TEST_F(LinkedProgramsTest, SiblingProgramsAreLookedForInTheProgramDirectory) {
    EXPECT_FALSE(RunSiblingProgram(Dir(), "Quenby"));
    ASSERT_EQ(services_.Messages().asked.size(), 1u);
    EXPECT_EQ(services_.Messages().asked[0].text, SiblingMissingMessage("Quenby", Dir() + "Quenby.exe"));
    EXPECT_TRUE(launches_.Launcher().requests.empty());

    // The file is created in upper case, so the next lines show that the lookup ignores letter
    // case.
    const std::string copied = MakeFile("QUENBY.EXE", true);  // from a Windows folder
    EXPECT_EQ(SiblingProgramPath(Dir(), "Quenby"), copied);
    EXPECT_TRUE(RunSiblingProgram(Dir(), "Quenby"));
    ASSERT_EQ(launches_.Launcher().requests.size(), 1u);
    EXPECT_EQ(launches_.Launcher().requests[0].name, copied);
}

// ProgramFolder gives the folder of an existing program, with a trailing slash. For a missing
// file, an empty path or a path that does not exist here, it gives the fallback.
TEST_F(LinkedProgramsTest, TheChoiceStartsInTheProgramsFolderWhenItIsThere) {
    const std::string program = MakeFile("bin/tool", true);
    EXPECT_EQ(ProgramFolder(program, "/fallback/"), Dir() + "bin/");
    EXPECT_EQ(ProgramFolder(Dir() + "gone/tool", "/fallback/"), "/fallback/");
    EXPECT_EQ(ProgramFolder("", "/fallback/"), "/fallback/");
    EXPECT_EQ(ProgramFolder("C:\\Windows\\calc.exe", "/fallback/"), "/fallback/");

    ui::TFileDialogOptions dialog;
    // The first dialog answers with the program and the second is cancelled, so ChooseProgram
    // returns an empty optional the second time.
    services_.Dialogs().fileAnswers = {program, std::nullopt};
    EXPECT_EQ(ChooseProgram(dialog, Dir()), program);
    EXPECT_FALSE(ChooseProgram(dialog, "/elsewhere/"));
    ASSERT_EQ(services_.Dialogs().fileDialogs.size(), 2u);
    // Each call records its own dialog options, with InitialDir set to the folder passed in that
    // call.
    const ui::TFileDialogOptions& asked = services_.Dialogs().fileDialogs[0];
    EXPECT_EQ(asked.Title, "\xC7\xC1\xB7\xCE\xB1\xD7\xB7\xA5 \xBC\xB3\xC1\xA4");    // 프로그램 설정
    EXPECT_EQ(asked.Filter, "\xB8\xF0\xB5\xE7 \xC8\xAD\xC0\xCF(*.*)|*.*");          // 모든 화일(*.*)|*.*
    EXPECT_EQ(asked.InitialDir, Dir());
    EXPECT_EQ(services_.Dialogs().fileDialogs[1].InitialDir, "/elsewhere/");
}

TEST_F(LinkedProgramsTest, ShippedFilesLieBesideTheProgramOrUnderItsPrefix) {
    // The program's own folder comes first, then share/orrisel under the parent of bin.
    EXPECT_EQ(ShippedFolders("/opt/orrisel/bin"),
              (std::vector<std::string>{"/opt/orrisel/bin/", "/opt/orrisel/share/orrisel/"}));
    EXPECT_TRUE(ShippedFolders("").empty());
    EXPECT_TRUE(ShippedFolders("/opt/\xF0\x9F\x98\x80/bin").empty());  // a name CP949 cannot hold

    // The bin folder is searched before the share folder, so a file beside the program wins over
    // an installed one with the same name in any letter case.
    const std::vector<std::string> folders = ShippedFolders(Dir() + "bin");
    EXPECT_FALSE(FindShippedFile(folders, "Lumbra.html"));
    const std::string installed = MakeFile("share/orrisel/lumbra.HTML", false);
    EXPECT_EQ(FindShippedFile(folders, "Lumbra.html"), installed);
    const std::string beside = MakeFile("bin/Lumbra.html", false);
    EXPECT_EQ(FindShippedFile(folders, "Lumbra.html"), beside);

    // The build folder holds the help document as an installed prefix does.
    EXPECT_TRUE(FindShippedFile(ShippedFolders(ORRISEL_BIN_DIR), "Lumbra.html"));
}

}  // namespace
}  // namespace orrisel::app
