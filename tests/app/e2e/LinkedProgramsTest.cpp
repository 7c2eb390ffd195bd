// The main window's linked-program buttons, the membership program's menu,
// Tessly and Quenby, and the window held to the screen's edges, on the
// started ledger; the launch service's stand-in records what would start.
#include <QAction>
#include <QElapsedTimer>
#include <QFileIconProvider>
#include <QScreen>
#include <filesystem>
#include <fstream>

#include "Ledger.h"
#include "app/LinkedPrograms.h"
#include "controls/Shots.h"
#include "platform/ui/IniFile.h"
#include "platform/ui/Launching.h"
#include "platform/ui/QtText.h"
#include "platform/ui/Resources.h"

namespace orrisel::app::e2e {
namespace {

using ui::testing::LaunchRequest;
namespace fs = std::filesystem;

const std::string Notice = "\xBE\xCB\xB8\xB2";  // 알림
const std::string Applications = "\xC0\xC0\xBF\xEB\xC7\xC1\xB7\xCE\xB1\xD7\xB7\xA5";  // 응용프로그램

// Each test gets a fresh temporary folder for its files, apart from the program directory.
// Requests() reads what the recording launcher was asked to start, so an empty list means nothing
// would have run.
class LinkedProgramsTest : public LedgerTest {
protected:
    void SetUp() override {
        LedgerTest::SetUp();
        // A fatal failure in SetUp keeps the test body from running, so MakeFile never builds
        // paths inside a folder that was not created.
        ASSERT_TRUE(tools_.isValid());
    }

    // A file in a folder of its own, outside the program directory.
    std::string MakeFile(const std::string& name, bool executable) {
        const std::string path = tools_.path().toStdString() + "/" + name;
        // The temporary stream is flushed and closed at the end of this statement, so the file
        // exists before its permissions are set.
        std::ofstream(path) << "#!/bin/sh\n";
        // owner_all gives the owner read, write and execute; the other case leaves execute off. In
        // the first test the executable file is launched as a Program and the other as a Document.
        fs::permissions(path, executable ? fs::perms::owner_all : fs::perms::owner_read | fs::perms::owner_write);
        return path;
    }
    void Click(QWidget* widget, Qt::MouseButton button = Qt::LeftButton) { QTest::mouseClick(widget, button); }
    // The caption must match the action's text exactly, shortcut marker included (as in
    // "Tessly(&P)"). A missing entry is a non-fatal failure, so the test goes on.
    void Trigger(ui::TPopupMenu* menu, const std::string& caption) {
        for (QAction* action : menu->actions())
            if (action->text() == ui::ToQString(caption)) return action->trigger();
        ADD_FAILURE() << "no menu entry " << caption;
    }
    std::vector<LaunchRequest>& Requests() { return launches_.Launcher().requests; }
    std::vector<ui::testing::AskedMessage>& Asked() { return services_.Messages().asked; }
    // The resource image is first converted to the glyph's pixel format, so a difference in
    // storage format alone cannot make the two images unequal.
    bool ShowsOpenGlyph(controls::TUiSpeedButton* button) {
        return button->Glyph() == ui::LoadResourceImage("OPEN").convertToFormat(button->Glyph().format());
    }

    QTemporaryDir tools_;
    ui::testing::RecordingLaunches launches_;
};

// Right-clicking a run button only opens the file dialog and stores the answer. The file answers
// are used in order: the first dialog gets the program, the second the document.
TEST_F(LinkedProgramsTest, RightClickChoosesLeftClickRunsAndTheChoiceOutlivesARestart) {
    const std::string program = MakeFile("organ-tuner", true);
    const std::string document = MakeFile("hymns.txt", false);
    TMainForm& form = StartLedger();
    EXPECT_TRUE(ShowsOpenGlyph(form.RunButtons[1]));

    services_.Dialogs().fileAnswers = {program, document};
    Click(form.RunButtons[1], Qt::RightButton);
    Click(form.RunButtons[2], Qt::RightButton);
    ASSERT_EQ(services_.Dialogs().fileDialogs.size(), 2u);
    EXPECT_EQ(services_.Dialogs().fileDialogs[0].Title, "\xC7\xC1\xB7\xCE\xB1\xD7\xB7\xA5 \xBC\xB3\xC1\xA4");  // 프로그램 설정
    EXPECT_EQ(services_.Dialogs().fileDialogs[0].InitialDir, Home());
    EXPECT_TRUE(Requests().empty());
    // The tooltip shows the file name without its folder.
    EXPECT_EQ(form.RunButtons[1]->toolTip(), "organ-tuner");
    EXPECT_EQ(form.RunButtons[2]->toolTip(), "hymns.txt");
    // The program's file icon must exist for the button to show something other than the OPEN
    // glyph.
    EXPECT_FALSE(QFileIconProvider().icon(QFileInfo(QString::fromStdString(program))).isNull());
    EXPECT_FALSE(ShowsOpenGlyph(form.RunButtons[1]));
    ASSERT_TRUE(controls::testing::SaveShot(form, "main_linked"));

    // A left click starts what the button holds. The launch kind follows the file: the executable
    // is a Program and the text file a Document.
    Click(form.RunButtons[1]);
    Click(form.RunButtons[2]);
    Click(form.RunButtons[0]);  // no program: nothing
    ASSERT_EQ(Requests().size(), 2u);
    EXPECT_EQ(Requests()[0].kind, LaunchRequest::Program);
    EXPECT_EQ(Requests()[0].name, program);
    EXPECT_EQ(Requests()[1].kind, LaunchRequest::Document);
    EXPECT_EQ(Requests()[1].name, document);
    EXPECT_TRUE(Asked().empty());

    // Closing writes the settings. The key suffix is the button index plus one: RunButtons[1] is
    // stored under key 2 and RunButtons[2] under key 3.
    CloseLedger();
    const ui::TIniFile ini(ConfigFileName(Home()));
    EXPECT_EQ(ini.ReadString(Applications, "\xBF\xAC\xB0\xE1\xC7\xC1\xB7\xCE\xB1\xD7\xB7\xA5" "2", ""), program);  // 연결프로그램2
    EXPECT_EQ(ini.ReadString(Applications, "\xBF\xAC\xB0\xE1\xC7\xC1\xB7\xCE\xB1\xD7\xB7\xA5" "3", ""), document);

    // The first instance is destroyed before the second starts, so the second reads the choices
    // back from Config.Ini.
    program_.reset();
    TMainForm& again = StartLedger();
    EXPECT_EQ(again.RunButtons[1]->toolTip(), "organ-tuner");
    EXPECT_EQ(again.RunButtons[2]->toolTip(), "hymns.txt");
    EXPECT_FALSE(ShowsOpenGlyph(again.RunButtons[1]));
    EXPECT_TRUE(ShowsOpenGlyph(again.RunButtons[0]));
    // The folder of the program the button holds is where a new choice starts.
    Click(again.RunButtons[1], Qt::RightButton);  // cancelled
    // The file answers are used up, so this third dialog is cancelled. Its starting folder is the
    // held program's folder with a trailing "/", not Home().
    ASSERT_EQ(services_.Dialogs().fileDialogs.size(), 3u);
    EXPECT_EQ(services_.Dialogs().fileDialogs[2].InitialDir, tools_.path().toStdString() + "/");
    EXPECT_EQ(again.Logic().Settings().LinkedPrograms[1], program);
}

// The setting points to a file that does not exist. The button still shows its name, but keeps the
// OPEN glyph.
TEST_F(LinkedProgramsTest, AProgramThatIsGoneIsToldAndNothingStarts) {
    const std::string gone = tools_.path().toStdString() + "/moved-away";
    WriteSettings([&](TSettings& settings) { settings.LinkedPrograms[3] = gone; });
    TMainForm& form = StartLedger();
    EXPECT_EQ(form.RunButtons[3]->toolTip(), "moved-away");
    EXPECT_TRUE(ShowsOpenGlyph(form.RunButtons[3]));

    Click(form.RunButtons[3]);
    EXPECT_TRUE(Requests().empty());
    ASSERT_EQ(Asked().size(), 1u);
    EXPECT_EQ(Asked()[0].text, ui::MissingProgramMessage(gone));
    EXPECT_EQ(Asked()[0].caption, Notice);
}

// The first run with nothing set shows the notice, then a dialog starting at Home(). The chosen
// program is stored but not started on that same trigger, so Requests() stays empty until the
// second trigger.
TEST_F(LinkedProgramsTest, TheMembershipProgramIsChosenWhenItIsNotThere) {
    const std::string program = MakeFile("members", true);
    TMainForm& form = StartLedger();
    const std::string run = "\xBD\xC7\xC7\xE0\xC7\xCF\xB1\xE2";                       // 실행하기
    const std::string choose = "\xC7\xC1\xB7\xCE\xB1\xD7\xB7\xA5 \xBC\xB3\xC1\xA4";  // 프로그램 설정

    services_.Dialogs().fileAnswers = {program};
    Trigger(form.PopUpProg, run);
    ASSERT_EQ(Asked().size(), 1u);
    // 연결프로그램이 설정되지 않았습니다.
    EXPECT_EQ(Asked()[0].text, "\xBF\xAC\xB0\xE1\xC7\xC1\xB7\xCE\xB1\xD7\xB7\xA5\xC0\xCC \xBC\xB3\xC1\xA4\xB5\xC7\xC1\xF6 "
                               "\xBE\xCA\xBE\xD2\xBD\xC0\xB4\xCF\xB4\xD9.");
    EXPECT_EQ(Asked()[0].caption, Notice);
    ASSERT_EQ(services_.Dialogs().fileDialogs.size(), 1u);
    EXPECT_EQ(services_.Dialogs().fileDialogs[0].InitialDir, Home());
    EXPECT_EQ(form.Logic().Settings().MembershipProgram, program);
    EXPECT_TRUE(Requests().empty());

    Trigger(form.PopUpProg, run);
    ASSERT_EQ(Requests().size(), 1u);
    EXPECT_EQ(Requests()[0].name, program);

    // Deleted: the user is told which file is missing and may choose again.
    fs::remove(program);
    // Clearing lets the next size check count only the message from this trigger.
    Asked().clear();
    Trigger(form.PopUpProg, run);
    ASSERT_EQ(Asked().size(), 1u);
    EXPECT_EQ(Asked()[0].text, ui::MissingProgramMessage(program));
    // The missing-file message is followed by a second dialog. With no answers left it is
    // cancelled, so the old path stays.
    EXPECT_EQ(services_.Dialogs().fileDialogs.size(), 2u);
    EXPECT_EQ(form.Logic().Settings().MembershipProgram, program);  // the dialog was cancelled

    const std::string other = MakeFile("members-2", true);
    services_.Dialogs().fileAnswers = {other};
    // Choosing through the menu entry only stores the new path; the request count stays at 1.
    Trigger(form.PopUpProg, choose);
    EXPECT_EQ(form.Logic().Settings().MembershipProgram, other);
    EXPECT_EQ(Requests().size(), 1u);
}

// The expected order follows startEach: UiSpeedButton12 gives Tessly, then Quenby three times
// through its button and the menu, then Tessly from the menu and from the group icon.
TEST_F(LinkedProgramsTest, TesslyAndQuenbyStartFromTheProgramDirectoryOrAreSaidToBeMissing) {
    TMainForm& form = StartLedger();
    const std::string tessly = Home() + "Tessly.exe", quenby = Home() + "Quenby.exe";
    // Every way in: the two tool buttons, the pop-up menu and the Tessly
    // group's icon (the group has no page of its own).
    const auto startEach = [this, &form] {
        Click(form.UiSpeedButton12);
        Click(form.QuenbyButton);
        Trigger(form.MainPopup, "Quenby");
        Trigger(form.MainPopup, "Tessly(&P)");
        // The Tessly group's button is clicked directly, because OpenGroup would assert a notebook
        // page that this group does not have.
        const ui::TRect button = form.OutLookBar->Group(grTessly).ButtonRect;
        QTest::mouseClick(form.OutLookBar, Qt::LeftButton, {}, button.ToQRect().center());
        ClickIcon(0);
    };
    startEach();
    EXPECT_TRUE(Requests().empty());
    std::vector<std::string> told;
    for (const auto& asked : Asked()) told.push_back(asked.text);
    const std::string noTessly = SiblingMissingMessage("Tessly", tessly);
    const std::string noQuenby = SiblingMissingMessage("Quenby", quenby);
    EXPECT_EQ(told, (std::vector<std::string>{noTessly, noQuenby, noQuenby, noTessly, noTessly}));

    // Once both files exist in the program directory, the same five ways start them in the same
    // order and no message is shown.
    for (const std::string& path : {tessly, quenby}) {
        std::ofstream(path) << "#!/bin/sh\n";
        fs::permissions(path, fs::perms::owner_all);
    }
    Asked().clear();
    startEach();
    EXPECT_TRUE(Asked().empty());
    std::vector<std::string> started;
    for (const LaunchRequest& request : Requests()) started.push_back(request.name);
    EXPECT_EQ(started, (std::vector<std::string>{tessly, quenby, quenby, tessly, tessly}));
}

// The window is put 5 pixels inside the work area's left edge at y+100. Only the horizontal
// position should snap.
TEST_F(LinkedProgramsTest, TheWindowSnapsToTheWorkAreaOnceAMoveHasRested) {
    TMainForm& form = StartLedger();
    const QRect work = form.screen()->availableGeometry();
    form.resize(400, 300);
    form.move(work.left() + 5, work.top() + 100);
    // The snap follows the move once it has rested; bounded wait.
    QElapsedTimer waited;
    waited.start();
    while (form.frameGeometry().left() != work.left() && waited.elapsed() < 5000) QTest::qWait(20);
    EXPECT_EQ(form.frameGeometry().topLeft(), QPoint(work.left(), work.top() + 100));

    // QRect::right() is the last pixel, so right()+1 is the outer edge. This leaves a 30-pixel gap
    // on the right.
    form.move(work.right() + 1 - form.frameGeometry().width() - 30, work.top() + 100);
    EXPECT_FALSE(form.Snapper->SnapToWorkArea());  // 30 from the edge: stays
    // The right gap is 8 pixels and the bottom hangs 4 pixels past the work area. Both edges snap,
    // and the window's bottom-right lands on the work area's bottom-right.
    form.move(work.right() + 1 - form.frameGeometry().width() - 8, work.bottom() + 1 - form.frameGeometry().height() + 4);
    EXPECT_TRUE(form.Snapper->SnapToWorkArea());
    EXPECT_EQ(form.frameGeometry().bottomRight(), work.bottomRight());
}

}  // namespace
}  // namespace orrisel::app::e2e
