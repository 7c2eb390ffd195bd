// The ledger's start on an empty program directory: what the user sees
// first, the tables it leaves on disk, the settings it writes on close, and
// the start-up password.
#include <QProcess>
#include <fstream>

#include "Ledger.h"
#include "app/PasswordTexts.h"
#include "engine/table/DataFile.h"
#include "engine/dataset/DbFieldTypes.h"
#include "engine/index/IndexFile.h"
#include "platform/ui/IniFile.h"
#include "platform/ui/QtText.h"
#include "platform/ui/Resources.h"

namespace orrisel::app::e2e {
namespace {

// Maps the field types these tables use to the short names the expected layout strings spell out.
// Any other type becomes "?", so an unexpected type shows up as a mismatch in the layout instead
// of passing unnoticed.
const char* TypeName(data::TFieldType type) {
    switch (type) {
        case data::ftAutoInc: return "AutoInc";
        case data::ftDate: return "Date";
        case data::ftString: return "String";
        case data::ftCurrency: return "Currency";
        case data::ftInteger: return "Integer";
        case data::ftMemo: return "Memo";
        default: return "?";
    }
}

// A table as the engine reads it back: description, locale, then one part
// per field ("name type(size) required =default >=minimum") and per index
// ("#name fields unique").
std::string Layout(const std::string& path) {
    // Opens the table file directly through the engine, not through the ledger's datasets. The
    // text is built from what is stored on disk, whatever the ledger shows.
    engine::TDataFile file;
    file.SetFileName(path);
    file.OpenTable();
    // The header's description and locale id open the text. Every table the start creates is
    // expected to carry 1042 right after its description.
    std::string text = file.Header().description + " " + std::to_string(file.GetLocaleId());
    for (const engine::EngineFieldDescriptor& field : file.StoredFields()) {
        const engine::TDbFieldType type = engine::PlatformFieldType(field);
        // Each field part begins with its stored field number, so a reordered field changes the
        // text even when names and types still match.
        text += " | " + std::to_string(field.fieldNumber) + " " + field.name + " " + TypeName(type.type);
        // Only string fields show a size, as in "Kind String(4)". The size of any other type is
        // left out.
        if (type.type == data::ftString) text += "(" + std::to_string(type.size) + ")";
        if (field.required) text += " required";
        if (!field.defaultValue.empty()) text += " =" + field.defaultValue;
        if (!field.minimum.empty()) text += " >=" + field.minimum;
        // Maximums and field descriptions are not spelled out; either one only adds "(more)". None
        // of the expected layouts contains it, so none of the created fields may carry them.
        if (!field.maximum.empty() || !field.description.empty()) text += " (more)";
    }
    engine::TIndexFile& indexes = file.IndexFile();
    // The loop runs from 0 through the secondary count inclusive, so a table with one secondary
    // index yields two parts. In the expected layouts the first part is the unnamed unique RecNo
    // index.
    for (int slot = 0; slot <= indexes.GetSecondaryIndexCount(); ++slot) {
        const engine::TIndexDescriptor index = indexes.GetIndexDescriptor(slot);
        text += " | #" + index.name;
        // Index field numbers count from 1, so each is shifted by one to find its stored field.
        // `at` throws instead of reading past the list when a number is out of range.
        for (int k = 0; k < index.fieldCount; ++k) text += " " + file.StoredFields().at(index.fieldNumbers[k] - 1).name;
        if (index.unique) text += " unique";
        // Descending, case-insensitive and compressed indexes all collapse into one "(options)"
        // marker, which no expected layout contains.
        if (index.descending || index.caseInsensitive || index.compression) text += " (options)";
    }
    // The table is closed before the text is returned, so each call leaves no file open for the
    // next one.
    file.CloseTable();
    return text;
}

// The four memo tables share one shape and differ only in their description and the name of their
// ten-character required key. The text ends with the unnamed unique RecNo index and no secondary
// index.
std::string MemoLayout(const std::string& description, const std::string& key) {
    return description + " 1042 | 1 RecNo AutoInc | 2 " + key + " String(10) required | 3 AMemo Memo | # RecNo unique";
}

const std::string YearMemo = "\xB3\xE2\xB0\xA3\xB8\xDE\xB8\xF0\xC8\xAD\xC0\xCF";  // 년간메모화일

using StartupTest = LedgerTest;

TEST_F(StartupTest, AFirstStartShowsTheComingSundayAndCreatesTheTables) {
    TMainForm& form = StartLedger();
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Orrisel Ver 1.3P"));
    EXPECT_EQ(ui::Application().Title(), "Orrisel Ver 1.3P");
    // The week page and its sidebar button must both be selected on a first start. The calendar
    // must sit on 2024-03-10, with the year and month labels to match.
    EXPECT_EQ(form.Notebook1->currentIndex(), grWeek);
    EXPECT_EQ(form.OutLookBar->SelectedButton(), grWeek);
    EXPECT_EQ(form.Calendar1->CalendarDate(), Day(2024, 3, 10));
    EXPECT_EQ(form.Year1Label->Caption(), "2024");
    EXPECT_EQ(form.Month1Label->Caption(), " 3");
    ASSERT_EQ(form.ComboBox1->count(), 5);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(form.ComboBox1->itemText(i), QString::number(i + 1));
    EXPECT_EQ(form.ComboBox1->currentText(), QStringLiteral("2"));
    EXPECT_EQ(form.WIncomeEdit->Value(), Won(0));
    // The save dialog must start in the data folder.
    EXPECT_EQ(form.SaveDialog1.InitialDir, DataDir());
    // A first start must ask the user nothing.
    EXPECT_TRUE(services_.Messages().asked.empty());
    // The ledger is closed first, so the layouts below are read from what it leaves on disk.
    CloseLedger();

    // The engine keeps a secondary index's name upper-cased.
    EXPECT_EQ(Layout(DataDir() + "MainDb.Dat"),
              "Orrisel 1042 | 1 RecNo AutoInc | 2 Date Date required | 3 Kind String(4) required"
              " | 4 Item String(30) | 5 Income Currency =0 >=0 | 6 Outcome Currency =0 >=0"
              " | 7 Account Integer =1 >=1 | 8 Bigo String(200) | # RecNo unique | #DATE Date");
    // 상세내역 데이타 화일
    EXPECT_EQ(Layout(DataDir() + "Detail.Dat"),
              "\xBB\xF3\xBC\xBC\xB3\xBB\xBF\xAA \xB5\xA5\xC0\xCC\xC5\xB8 \xC8\xAD\xC0\xCF 1042 | 1 RecNo AutoInc"
              " | 2 MasterIndex Integer required | 3 Name String(30) | 4 Money Currency =0 >=0"
              " | 5 Bigo String(200) | # RecNo unique | #MASTERINDEX MasterIndex");
    // 최근데이타화일
    EXPECT_EQ(Layout(DataDir() + "PrDetail.Dat"),
              "\xC3\xD6\xB1\xD9\xB5\xA5\xC0\xCC\xC5\xB8\xC8\xAD\xC0\xCF 1042 | 1 RecNo AutoInc"
              " | 2 Item String(30) required | 3 Name String(30) required | 4 Money Currency =0 | # RecNo unique");
    // The memo tables sit in their own folder under the program home, beside the data folder.
    const std::string memo = Home() + "Memo/";
    EXPECT_EQ(Layout(memo + "WeekMemo.Dat"),
              MemoLayout("\xC1\xD6\xB0\xA3\xB8\xDE\xB8\xF0\xC8\xAD\xC0\xCF", "AWeekDate"));  // 주간메모화일
    EXPECT_EQ(Layout(memo + "MonMemo.Dat"),
              MemoLayout("\xBF\xF9\xB0\xA3\xB8\xDE\xB8\xF0\xC8\xAD\xC0\xCF", "AMonthDate"));  // 월간메모화일
    // The year and the other memo table are expected with the same description and key, so both
    // compare against one constant.
    EXPECT_EQ(Layout(memo + "YearMemo.Dat"), MemoLayout(YearMemo, "AYearDate"));
    EXPECT_EQ(Layout(memo + "YesaMemo.Dat"), MemoLayout(YearMemo, "AYearDate"));
    // The budget table is the budget window's to create.
    EXPECT_FALSE(std::filesystem::exists(DataDir() + "Yesan.Dat"));
}

// The window is resized before closing, so the stored width and height are known numbers, 820 by
// 610. Top and left are compared against whatever the window reported.
TEST_F(StartupTest, ClosingWritesTheWindowAndFontIntoConfigIni) {
    TMainForm& form = StartLedger();
    form.resize(820, 610);
    const TWindowBounds shown = form.Bounds();
    CloseLedger();

    // Each key is read with -1 as its default, so a missing key fails the comparison instead of
    // matching a zero position.
    const ui::TIniFile ini(ConfigFileName(Home()));
    const std::string window = "\xC6\xFB", env = "\xC8\xAF\xB0\xE6";  // 폼, 환경
    EXPECT_EQ(ini.ReadInteger(window, "\xC0\xA7", -1), shown.Top);            // 위
    EXPECT_EQ(ini.ReadInteger(window, "\xC1\xC2\xC3\xF8", -1), shown.Left);   // 좌측
    EXPECT_EQ(ini.ReadInteger(window, "\xB3\xCA\xBA\xF1", -1), 820);          // 너비
    EXPECT_EQ(ini.ReadInteger(window, "\xB3\xF4\xC0\xCC", -1), 610);          // 높이
    EXPECT_EQ(ini.ReadString(env, "\xB1\xE2\xBA\xBB\xB1\xDB\xB2\xC3", ""), "\xB1\xBC\xB8\xB2\xC3\xBC");  // 기본글꼴 굴림체

    // The next start puts the window where it was.
    TMainForm& again = StartLedger();
    // A second start in the same test, after the close, must give back exactly the bounds seen
    // before.
    EXPECT_EQ(again.Bounds(), shown);
}

// Only slot 1 gets a program. Slot 0 stays empty and must show no tooltip and the "OPEN" resource
// image.
TEST_F(StartupTest, LinkedProgramButtonsShowTheirProgramsFromTheSettings) {
    const std::string program = Home() + "hymns.sh";
    std::ofstream(program) << "#!/bin/sh\n";
    WriteSettings([&](TSettings& s) { s.LinkedPrograms[1] = program; });
    TMainForm& form = StartLedger();
    // Both images are converted to one pixel format, so the comparison is of pixels and not of how
    // each image stores them.
    const auto pixels = [](const QImage& image) { return image.convertToFormat(QImage::Format_ARGB32); };
    const QImage open = pixels(ui::LoadResourceImage("OPEN"));
    EXPECT_TRUE(form.RunButtons[0]->toolTip().isEmpty());
    EXPECT_EQ(pixels(form.RunButtons[0]->Glyph()), open);
    EXPECT_EQ(form.RunButtons[1]->toolTip(), QStringLiteral("hymns.sh"));
    // The program's own icon where the desktop has one, else "OPEN".
    const QImage own = pixels(form.RunButtons[1]->Glyph());
    // Either glyph is accepted because it depends on the desktop's icons. A program icon must be
    // 30 by 30.
    EXPECT_TRUE(own == open || own.size() == QSize(30, 30));
}

// An entry and its detail line are seeded, then all three detail files are removed. The start must
// create an empty detail table while the week still shows the 70000 read from the main table.
TEST_F(StartupTest, AMissingDetailTableIsCreatedAgainAndTheEntriesStay) {
    const int entry = SeedEntry({Day(2024, 3, 10), Income, "\xBD\xCA\xC0\xCF\xC1\xB6", 70000});  // 십일조
    SeedDetail(entry, "\xB1\xE8\xC3\xB6\xBC\xF6", 70000);  // 김철수
    for (const char* ext : {".Dat", ".Idx", ".Blb"}) std::filesystem::remove(DataDir() + "Detail" + ext);

    TMainForm& form = StartLedger();
    EXPECT_EQ(form.WIncomeEdit->Value(), Won(70000));
    EXPECT_EQ(form.Data().DetailTable->RecordCount(), 0);
    EXPECT_TRUE(std::filesystem::exists(DataDir() + "Detail.Dat"));
}

// --- The start-up password ---

using namespace testing;

// Records every main window that is shown.
class ShownMainWindows : public QObject {
public:
    // The filter sits on the whole application, so every Show event in the process passes through
    // it. It is removed on destruction, so it never outlives its test.
    ShownMainWindows() { qApp->installEventFilter(this); }
    ~ShownMainWindows() override { qApp->removeEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Only shows of main windows are counted. Returning false lets every event go on to its
        // target unchanged.
        if (event->type() == QEvent::Show && dynamic_cast<TMainForm*>(watched)) ++count;
        return false;
    }
};

class PasswordTest : public LedgerTest {
protected:
    void SetUp() override {
        LedgerTest::SetUp();
        // The seeded income of 50000 lets the tests see the ledger's data once the password is
        // accepted.
        SeedEntry({Day(2024, 3, 10), Income, "\xBD\xCA\xC0\xCF\xC1\xB6", 50000});  // 십일조
        WriteSettings([](TSettings& s) {
            s.PasswordOn = true;
            s.Password = "Amen7";
        });
    }
    // Reads the messages told to the user, taken from the recorded message service through the
    // shared helper.
    std::vector<std::string> Told() { return testing::Told(services_.Messages()); }
};

// Answers are fed in order. The first differs from the stored password only in case, is rejected
// and tells Wrong once; the second matches. Neither prompt may appear with another window on
// screen.
TEST_F(PasswordTest, AskedBeforeAnyWindowUntilItMatches) {
    PromptAnswers answers({"amen7", "Amen7"});
    TMainForm& form = StartLedger();
    ASSERT_EQ(answers.Seen().size(), 2u);
    for (const SeenPrompt& seen : answers.Seen()) {
        EXPECT_EQ(seen.caption, AskCaption);
        EXPECT_EQ(seen.comment, AskPrompt);
        EXPECT_TRUE(seen.otherWindows.empty()) << "a window was on screen behind the prompt";
    }
    EXPECT_EQ(Told(), std::vector<std::string>{Wrong});
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(form.WIncomeEdit->Value(), Won(50000));
}

// A wrong answer followed by a cancel must end the run with code 0, telling Wrong then Cancelled.
// No main window may ever receive a Show event, and no top-level window may be left visible.
TEST_F(PasswordTest, CancelEndsTheProgramWithoutShowingTheLedger) {
    ShownMainWindows shown;
    PromptAnswers answers({"wrong", std::nullopt});
    EXPECT_EQ(RunOrrisel(), 0);
    EXPECT_EQ(answers.Seen().size(), 2u);
    EXPECT_EQ(Told(), (std::vector<std::string>{Wrong, Cancelled}));
    EXPECT_EQ(shown.count, 0);
    for (QWidget* window : QApplication::topLevelWidgets()) EXPECT_FALSE(window->isVisible());
}

TEST_F(PasswordTest, SwitchedOnButEmptyIsNotAsked) {
    // The settings are written again with only PasswordOn set. With that, the start must show no
    // prompt, no message and the main window.
    WriteSettings([](TSettings& s) { s.PasswordOn = true; });
    PromptAnswers answers({});
    TMainForm& form = StartLedger();
    EXPECT_TRUE(answers.Seen().empty());
    EXPECT_TRUE(services_.Messages().asked.empty());
    EXPECT_TRUE(form.isVisible());
}

// --- The real program ---

TEST(Program, StartsOffscreenCreatesItsTablesAndEndsWhenTerminated) {
    // The built program runs with a fresh temporary home passed in ORRISEL_HOME and with Qt's
    // offscreen platform. It needs no display and uses no data outside that folder.
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("ORRISEL_HOME"), home.path());
    program.setProcessEnvironment(environment);
    program.start(QStringLiteral(ORRISEL_BIN_DIR "/orrisel"), {});
    ASSERT_TRUE(program.waitForStarted(10000)) << program.errorString().toStdString();

    const QString table = home.path() + QStringLiteral("/Data/MainDb.Dat");
    QElapsedTimer waited;
    waited.start();
    // Polls in 100 ms steps until the main table exists, the program stops or 60 seconds pass.
    // waitForFinished serves as the pause and returns early if the program ends.
    while (!QFile::exists(table) && program.state() == QProcess::Running && waited.elapsed() < 60000)
        program.waitForFinished(100);
    EXPECT_TRUE(QFile::exists(table));
    EXPECT_EQ(program.state(), QProcess::Running) << program.readAllStandardError().toStdString();

    // A terminate closes the window as the user would: settings written.
    program.terminate();
    // Waits up to 30 seconds for the terminate to take effect. Otherwise the program is killed so
    // no process outlives the test, while `ended` still records the failure.
    const bool ended = program.waitForFinished(30000);
    if (!ended) {
        program.kill();
        program.waitForFinished(10000);
    }
    EXPECT_TRUE(ended);
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0) << program.readAllStandardError().toStdString();
    // Config.Ini is checked only after the terminate, so its presence shows the closing path ran
    // in the real process.
    EXPECT_TRUE(QFile::exists(home.path() + QStringLiteral("/Config.Ini")));
}

}  // namespace
}  // namespace orrisel::app::e2e
