// The main window's calculator and help buttons, with the launch service's
// stand-in recording what would have been started.
#include <QLabel>
#include <QTemporaryDir>
#include <filesystem>
#include <fstream>

#include "Ledger.h"
#include "app/CalcForm.h"
#include "controls/Shots.h"
#include "controls/UiCalc.h"
#include "platform/ui/Launching.h"

namespace orrisel::app::e2e {
namespace {

using ui::testing::LaunchRequest;

// Each test replaces PATH with one empty temporary folder, so only programs put there by Install
// can be found. The ledger starts after the swap. The old PATH is saved first and restored in
// TearDown before the base teardown runs.
class ToolButtonsTest : public LedgerTest {
protected:
    void SetUp() override {
        LedgerTest::SetUp();
        // If the folder could not be made, the test stops here, before PATH is touched.
        ASSERT_TRUE(bin_.isValid());
        path_ = qgetenv("PATH");
        qputenv("PATH", bin_.path().toLocal8Bit());
        StartLedger();
    }
    void TearDown() override {
        qputenv("PATH", path_);
        LedgerTest::TearDown();
    }

    // An executable of that name in the only folder on PATH.
    void Install(const std::string& program) {
        // Writes a shell script and sets its permissions to owner read, write and execute only,
        // replacing whatever bits it had.
        const std::filesystem::path file = bin_.path().toStdString() + "/" + program;
        std::ofstream(file) << "#!/bin/sh\n";
        std::filesystem::permissions(file, std::filesystem::perms::owner_all);
    }
    // Counts only visible calculator windows; findChildren also returns hidden ones, which the
    // single-window check relies on.
    std::vector<TCalcForm*> CalcWindows() const {
        std::vector<TCalcForm*> shown;
        for (TCalcForm* calc : Form().findChildren<TCalcForm*>())
            if (calc->isVisible()) shown.push_back(calc);
        return shown;
    }
    void Click(QWidget* widget) { QTest::mouseClick(widget, Qt::LeftButton); }

    QTemporaryDir bin_;
    QByteArray path_;
    // Records each launch request instead of starting anything. Its answer decides whether a
    // launch counts as started.
    ui::testing::RecordingLaunches launches_;
};

// With both names on PATH, exactly one request must name kcalc. No library calculator may open and
// no message may be shown.
TEST_F(ToolButtonsTest, TheDesktopsCalculatorIsStartedWhenOneIsOnPath) {
    Install("galculator");
    Install("kcalc");  // looked for before galculator
    Click(Form().UiSpeedButton2);
    const std::vector<LaunchRequest>& requests = launches_.Launcher().requests;
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].kind, LaunchRequest::Program);
    EXPECT_EQ(requests[0].name, "kcalc");
    EXPECT_TRUE(CalcWindows().empty());
    EXPECT_TRUE(services_.Messages().asked.empty());
}

// "calc" is on PATH but unused: no launch request is made and the library window opens. "12+30="
// shows 42, a second click reuses that one window, and Escape clears the display to "0".
TEST_F(ToolButtonsTest, WithoutADesktopCalculatorTheLibrarysOpensOnce) {
    Install("calc");  // not a name the ledger looks for
    Click(Form().UiSpeedButton2);
    EXPECT_TRUE(launches_.Launcher().requests.empty());
    ASSERT_EQ(CalcWindows().size(), 1u);
    TCalcForm& calc = *CalcWindows()[0];
    QTest::keyClicks(calc.Panel, "12+30=");
    EXPECT_EQ(calc.Display->text(), "42");
    controls::testing::SaveShot(calc, "calc_form");

    Click(Form().UiSpeedButton2);  // the same window again
    EXPECT_EQ(Form().findChildren<TCalcForm*>().size(), 1u);
    QTest::keyClick(calc.Panel, Qt::Key_Escape);
    EXPECT_EQ(calc.Display->text(), "0");
}

// The launcher refuses the start, so the single request is still recorded and the library window
// opens after it.
TEST_F(ToolButtonsTest, ACalculatorTheDesktopCannotStartFallsBackToTheLibrarys) {
    Install("gnome-calculator");
    launches_.Launcher().answer = false;
    Click(Form().UiSpeedButton2);
    EXPECT_EQ(launches_.Launcher().requests.size(), 1u);
    EXPECT_EQ(CalcWindows().size(), 1u);
}

// With no shipped folders and no help file in the home, the user gets one message and nothing is
// launched. Once Lumbra.hlp is written there, a click opens it as a document by full path, with no
// message.
TEST_F(ToolButtonsTest, HelpOpensTheHelpFileOrSaysThereIsNone) {
    Form().ShippedFolders.clear();  // a program installed without its help
    Click(Form().HelpButton);
    ASSERT_EQ(services_.Messages().asked.size(), 1u);
    // 도움말 파일이 설치되어 있지 않습니다.
    EXPECT_EQ(services_.Messages().asked[0].text,
              "\xB5\xB5\xBF\xF2\xB8\xBB \xC6\xC4\xC0\xCF\xC0\xCC \xBC\xB3\xC4\xA1\xB5\xC7\xBE\xEE "
              "\xC0\xD6\xC1\xF6 \xBE\xCA\xBD\xC0\xB4\xCF\xB4\xD9.");
    EXPECT_EQ(services_.Messages().asked[0].caption, "\xB5\xB5\xBF\xF2\xB8\xBB");  // 도움말
    EXPECT_TRUE(launches_.Launcher().requests.empty());

    services_.Messages().asked.clear();
    std::ofstream(Home() + "Lumbra.hlp") << "help";
    Click(Form().HelpButton);
    EXPECT_TRUE(services_.Messages().asked.empty());
    const std::vector<LaunchRequest>& requests = launches_.Launcher().requests;
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].kind, LaunchRequest::Document);
    EXPECT_EQ(requests[0].name, Home() + "Lumbra.hlp");
}

TEST_F(ToolButtonsTest, HelpOpensTheDocumentShippedWithTheProgram) {
    // Run from the build folder, the program finds the document there.
    Click(Form().HelpButton);
    EXPECT_TRUE(services_.Messages().asked.empty());
    const std::vector<LaunchRequest>& requests = launches_.Launcher().requests;
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].kind, LaunchRequest::Document);
    EXPECT_EQ(std::filesystem::path(requests[0].name).filename(), "Lumbra.html");
    EXPECT_TRUE(std::filesystem::exists(requests[0].name));

    // A help file put into the ledger's own folder comes first.
    std::ofstream(Home() + "Lumbra.hlp") << "help";
    Click(Form().HelpButton);
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].name, Home() + "Lumbra.hlp");
}

}  // namespace
}  // namespace orrisel::app::e2e
