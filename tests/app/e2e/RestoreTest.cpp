// The restore from the settings window on a running ledger: the weeks and
// their detail lines come back and stay after a restart; an archive that
// cannot be trusted, or a table another program holds, changes nothing and
// the user is told why; restored settings show at once and survive closing.
#include <QCheckBox>
#include <QPushButton>
#include <algorithm>
#include <filesystem>
#include <map>

#include "Ledger.h"
#include "Modal.h"
#include "app/ArchiveTools.h"
#include "app/Config.h"
#include "controls/UiCombos.h"
#include "engine/multiprocess/TableProbeProcess.h"

namespace orrisel::app::e2e {
namespace {

namespace fs = std::filesystem;
using app::testing::ArchiveEntries;
using app::testing::FilesBelow;

const std::string Sunday = "\xC1\xD6\xC0\xCF\xC7\xE5\xB1\xDD";  // 주일헌금
const std::string Snacks = "\xB0\xA3\xBD\xC4\xBA\xF1";         // 간식비
// 복원이 성공적으로 수행되었습니다.
const std::string RestoreDone =
    "\xBA\xB9\xBF\xF8\xC0\xCC \xBC\xBA\xB0\xF8\xC0\xFB\xC0\xB8\xB7\xCE \xBC\xF6\xC7\xE0\xB5\xC7\xBE\xFA\xBD\xC0\xB4\xCF\xB4\xD9.";
// 복원하지 못했습니다. 데이타는 그대로 있습니다.
const std::string NothingChanged =
    "\xBA\xB9\xBF\xF8\xC7\xCF\xC1\xF6 \xB8\xF8\xC7\xDF\xBD\xC0\xB4\xCF\xB4\xD9. \xB5\xA5\xC0\xCC\xC5\xB8\xB4\xC2 \xB1\xD7\xB4\xEB\xB7\xCE \xC0\xD6\xBD\xC0\xB4\xCF\xB4\xD9.";
// 다른 프로그램이 사용 중인 테이블
const std::string HeldElsewhere =
    "\xB4\xD9\xB8\xA5 \xC7\xC1\xB7\xCE\xB1\xD7\xB7\xA5\xC0\xCC \xBB\xE7\xBF\xEB \xC1\xDF\xC0\xCE \xC5\xD7\xC0\xCC\xBA\xED";
const TBackupTargets All{true, true, true, true};

struct WeekFigures {
    Currency carried, income, outcome;
    friend bool operator==(const WeekFigures&, const WeekFigures&) = default;
};

class RestoreTest : public LedgerTest {
protected:
    void SetUp() override {
        LedgerTest::SetUp();
        // Two weeks, each with an entry carrying detail lines.
        const int first = SeedEntry({Day(2024, 3, 3), Income, Sunday, 30000, 0, 2});
        SeedDetail(first, "\xB1\xE8\xC3\xB6\xBC\xF6", 10000);  // 김철수
        SeedDetail(first, "\xC0\xCC\xBF\xB5\xC8\xF1", 20000);  // 이영희
        SeedEntry({Day(2024, 3, 3), Outcome, Snacks, 0, 5000});
        const int second = SeedEntry({Day(2024, 3, 10), Income, Sunday, 45000, 0, 3});
        SeedDetail(second, "\xB9\xDA\xBF\xB5\xBC\xF6", 45000);  // 박영수
        StartLedger();
    }

    std::string Archive() const { return Home() + "Backup.Zip"; }

    // Runs `step` inside the settings window opened by its tool button.
    void InSettings(std::function<void(TConfigForm&)> step) {
        OnModal<TConfigForm>(std::move(step));
        QTest::mouseClick(Form().UiSpeedButton10, Qt::LeftButton);
    }
    void Run(const TBackupTargets& targets, bool restore) {
        InSettings([targets, restore](TConfigForm& form) {
            for (std::size_t i = 0; i < targets.size(); ++i) form.BCheckBoxes[i]->setChecked(targets[i]);
            restore ? form.ExtractZipClick() : form.AddZipClick();
            form.BitBtn2->click();
        });
    }
    std::string LastMessage() {
        const auto& asked = services_.Messages().asked;
        return asked.empty() ? std::string() : asked.back().text;
    }

    WeekFigures Week(TDateTime sunday) {
        TMainForm& form = Form();
        form.Calendar1->SetCalendarDate(sunday);
        return {form.PrevMoneyEdit->Value(), form.WIncomeEdit->Value(), form.WOutcomeEdit->Value()};
    }
    // Every detail line as "entry|name|amount", read apart from the ledger.
    std::vector<std::string> DetailLines() {
        engine::TDbTable table;
        table.SetDatabaseName(DataDir());
        table.SetTableName("Detail.Dat");
        table.Open();
        std::vector<std::string> lines;
        for (; !table.Eof(); table.Next())
            lines.push_back(table.FieldByName("MasterIndex").AsString() + "|" + table.FieldByName("Name").AsString() +
                            "|" + table.FieldByName("Money").AsString());
        std::sort(lines.begin(), lines.end());
        return lines;
    }
    // The program folder's files but the archive.
    std::map<std::string, std::string> Files() const {
        auto files = FilesBelow(Home());
        files.erase("Backup.Zip");
        return files;
    }
};

TEST_F(RestoreTest, TheWeeksAndTheirDetailLinesComeBackAndStayAfterARestart) {
    const WeekFigures first = Week(Day(2024, 3, 3)), second = Week(Day(2024, 3, 10));
    ASSERT_EQ(second.income, Won(45000));
    const std::vector<std::string> lines = DetailLines();
    ASSERT_EQ(lines.size(), 3u);
    Run(All, false);
    const auto saved = ArchiveEntries(Archive());

    // The second week's entry goes, and its detail line with it.
    Week(Day(2024, 3, 10));
    Form().Data().MainTable->Delete();
    ASSERT_EQ(Week(Day(2024, 3, 10)).income, Won(0));
    ASSERT_EQ(DetailLines().size(), 2u);

    services_.Messages().asked.clear();
    Run(All, true);
    EXPECT_EQ(LastMessage().rfind(RestoreDone, 0), 0u) << LastMessage();
    EXPECT_NE(LastMessage().find("Data/MainDb.Dat"), std::string::npos) << LastMessage();
    // One question before the existing files were replaced.
    const auto& asked = services_.Messages().asked;
    ASSERT_EQ(std::count_if(asked.begin(), asked.end(), [](const auto& m) { return m.caption == "File Exists Alert"; }), 1);
    EXPECT_NE(std::find_if(asked.begin(), asked.end(), [](const auto& m) {
                  return m.text.starts_with("Replace existing file ") && m.text.find("Data/MainDb.Dat") != std::string::npos;
              }), asked.end());
    // The main window shows the restored data at once.
    EXPECT_EQ(Week(Day(2024, 3, 3)), first);
    EXPECT_EQ(Week(Day(2024, 3, 10)), second);
    EXPECT_EQ(DetailLines(), lines);
    CloseLedger();
    for (const auto& [name, bytes] : saved) {
        if (name != "Config.Ini") {
            EXPECT_EQ(app::testing::Bytes(Home() + name), bytes) << name;
        }
    }

    StartLedger();
    EXPECT_EQ(Week(Day(2024, 3, 3)), first);
    EXPECT_EQ(Week(Day(2024, 3, 10)), second);
    EXPECT_EQ(DetailLines(), lines);
}

TEST_F(RestoreTest, ATableAnotherProgramHoldsStopsTheRestoreAndChangesNothing) {
    Run(All, false);
    Week(Day(2024, 3, 10));
    Form().Data().MainTable->Delete();
    const auto before = Files();

    engine::TProbe holder({"lock", DataDir() + "MainDb", "1", "60000"});
    ASSERT_EQ(holder.Line(), "locked");
    Run(All, true);
    EXPECT_EQ(LastMessage().rfind(NothingChanged, 0), 0u) << LastMessage();
    EXPECT_NE(LastMessage().find(HeldElsewhere), std::string::npos) << LastMessage();
    EXPECT_NE(LastMessage().find("Data/MainDb.Dat"), std::string::npos) << LastMessage();
    EXPECT_EQ(Files(), before);
    EXPECT_TRUE(Form().Data().MainTable->Active());
    EXPECT_EQ(Week(Day(2024, 3, 10)).income, Won(0));
}

TEST_F(RestoreTest, AnArchiveThatCannotBeTrustedChangesNothingAndIsNamed) {
    std::vector<std::pair<std::string, std::string>> tables;
    for (const auto& [name, bytes] : Files())
        if (name.starts_with("Data/") && !name.ends_with(".JNL")) tables.emplace_back(name, bytes);
    struct Case {
        std::string extra;    // an entry added to the tables ("" none)
        std::string damaged;  // the entry whose data is changed ("" none)
        std::string named;    // what the message must name
    };
    const std::vector<Case> cases{
        {"Data/../../Escaped.dat", "", "Data/../../Escaped.dat"},
        {"/tmp/Absolute.dat", "", "/tmp/Absolute.dat"},
        {"", "Data/MainDb.Dat", "Data/MainDb.Dat"},
        {"Data/Lonely.Idx", "", "Data/Lonely.Idx"},  // an index without its table
        {"", "", "Incomplete Zip File"},             // not an archive at all
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.named);
        auto entries = tables;
        if (!c.extra.empty()) entries.emplace_back(c.extra, "not a table");
        if (c.extra.empty() && c.damaged.empty())
            app::testing::WriteBytes(Archive(), "not a zip archive");
        else
            app::testing::WriteZip(Archive(), entries, c.damaged);
        const auto before = Files();
        Run(All, true);
        EXPECT_EQ(LastMessage().rfind(NothingChanged, 0), 0u) << LastMessage();
        EXPECT_NE(LastMessage().find(c.named), std::string::npos) << LastMessage();
        EXPECT_EQ(Files(), before);
        // The tables are open again and show the same data.
        EXPECT_TRUE(Form().Data().MainTable->Active());
    }
    EXPECT_FALSE(fs::exists(fs::path(Home()).parent_path().parent_path() / "Escaped.dat"));
    EXPECT_EQ(Week(Day(2024, 3, 10)).income, Won(45000));
}

TEST_F(RestoreTest, RestoredSettingsShowAtOnceAndSurviveClosing) {
    auto choose = [this](ui::TColor color) {
        InSettings([color](TConfigForm& form) {
            form.ColorComboBox2->SetColorValue(color);
            form.BitBtn1->click();
        });
    };
    choose(ui::clRed);
    Run({false, false, false, true}, false);  // the backup writes the settings first
    choose(ui::clBlue);

    InSettings([](TConfigForm& form) {
        form.ExtractZipClick();
        EXPECT_EQ(form.ColorComboBox2->ColorValue(), ui::clRed);
        form.BitBtn1->click();  // "확인" keeps the restored values
    });
    EXPECT_EQ(LastMessage().rfind(RestoreDone, 0), 0u) << LastMessage();
    EXPECT_EQ(Form().Logic().Settings().IncomeColor, ui::clRed);
    CloseLedger();
    EXPECT_EQ(LoadSettings(ConfigFileName(Home()), {}, Home()).IncomeColor, ui::clRed);
}

}  // namespace
}  // namespace orrisel::app::e2e
