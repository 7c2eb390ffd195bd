// The settings window on a running ledger: "확인" applies and keeps the
// changes, "취소" drops them; the backup writes an archive of exactly the
// checked targets' files, or keeps the old archive and names what failed.
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

#include "Ledger.h"
#include "Modal.h"
#include "app/ArchiveTools.h"
#include "app/Config.h"
#include "controls/Shots.h"
#include "controls/ToolEdit.h"
#include "controls/UiCombos.h"
#include "controls/UiSpeedButton.h"
#include "platform/os/File.h"
#include "platform/ui/Dialogs.h"

namespace orrisel::app::e2e {
namespace {

namespace fs = std::filesystem;

const std::string Notice = "\xBE\xCB\xB8\xB2";  // 알림
// 백업이 성공적으로 수행되었습니다.
const std::string BackupDone =
    "\xB9\xE9\xBE\xF7\xC0\xCC \xBC\xBA\xB0\xF8\xC0\xFB\xC0\xB8\xB7\xCE \xBC\xF6\xC7\xE0\xB5\xC7\xBE\xFA\xBD\xC0\xB4\xCF\xB4\xD9.";

using app::testing::Bytes;
using app::testing::RunCommand;

class ConfigTest : public LedgerTest {
protected:
    void SetUp() override {
        LedgerTest::SetUp();
        StartLedger();
    }

    // Runs `step` inside the settings window opened by its tool button.
    void InSettings(std::function<void(TConfigForm&)> step) {
        OnModal<TConfigForm>(std::move(step));
        QTest::mouseClick(Form().UiSpeedButton10, Qt::LeftButton);
    }

    std::string Archive() const { return Home() + "Backup.Zip"; }

    // The entry names Python's zipfile reads from the archive.
    std::set<std::string> Entries() const {
        auto [out, status] =
            RunCommand("python3 -c 'import sys,zipfile; [print(n) for n in zipfile.ZipFile(sys.argv[1]).namelist()]' '" +
                Archive() + "'");
        EXPECT_EQ(status, 0) << out;
        std::set<std::string> names;
        std::size_t start = 0;
        for (std::size_t end; (end = out.find('\n', start)) != std::string::npos; start = end + 1)
            names.insert(out.substr(start, end - start));
        return names;
    }

    // The program directory's files under `folder` (recursively) whose
    // extension is one of the table files', as paths relative to it.
    std::set<std::string> TableFiles(const std::string& folder) const {
        std::set<std::string> names;
        if (!fs::exists(Home() + folder)) return names;
        for (const auto& file : fs::recursive_directory_iterator(Home() + folder)) {
            std::string ext = file.path().extension().string();
            std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
            if (file.is_regular_file() && (ext == ".dat" || ext == ".idx" || ext == ".blb"))
                names.insert(fs::relative(file.path(), Home()).generic_string());
        }
        return names;
    }

    void Backup(const TBackupTargets& targets) {
        InSettings([targets](TConfigForm& form) {
            for (std::size_t i = 0; i < targets.size(); ++i) form.BCheckBoxes[i]->setChecked(targets[i]);
            form.AddZipClick();
            form.BitBtn2->click();
        });
    }
    bool SaidDone() {
        const auto& asked = services_.Messages().asked;
        return std::any_of(asked.begin(), asked.end(), [](const auto& m) { return m.text == BackupDone; });
    }
};

TEST_F(ConfigTest, OkAppliesAndKeepsTheSettingsCancelDropsThem) {
    InSettings([this](TConfigForm& form) {
        EXPECT_EQ(form.PageControl1->currentWidget(), form.TabSheet4);
        for (QWidget* page : {form.TabSheet4, form.TabSheet1, form.TabSheet2}) {
            form.PageControl1->setCurrentWidget(page);
            controls::testing::SaveShot(form, ("config_page" + std::to_string(form.PageControl1->currentIndex() + 1)).c_str());
        }
        form.ColorComboBox2->SetColorValue(ui::clRed);
        form.CheckPassword->setChecked(true);
        form.EditPassword->setText("1234");
        form.ZeroViewCheck->setChecked(true);
        form.BitBtn1->click();
    });
    const TSettings& shown = Form().Logic().Settings();
    EXPECT_EQ(shown.IncomeColor, ui::clRed);
    EXPECT_TRUE(shown.PasswordOn);
    EXPECT_EQ(shown.Password, "1234");
    EXPECT_TRUE(shown.ShowZero);
    // The stored font is kept though this desktop may lack it.
    EXPECT_EQ(shown.FontName, DefaultSettings({}, Home()).FontName);

    const TSettings before = shown;
    InSettings([](TConfigForm& form) {
        EXPECT_EQ(form.ColorComboBox2->ColorValue(), ui::clRed);
        EXPECT_TRUE(form.CheckPassword->isChecked());
        form.ColorComboBox2->SetColorValue(ui::clBlue);
        form.CheckPassword->setChecked(false);
        form.BitBtn2->click();
    });
    EXPECT_EQ(Form().Logic().Settings(), before);

    CloseLedger();
    const TSettings stored = LoadSettings(ConfigFileName(Home()), {}, Home());
    EXPECT_EQ(stored.IncomeColor, ui::clRed);
    EXPECT_TRUE(stored.PasswordOn);
    EXPECT_EQ(stored.Password, "1234");
}

TEST_F(ConfigTest, TheArchiveHoldsExactlyTheCheckedTargetsFiles) {
    fs::create_directories(Home() + "Tessly/Old");
    std::ofstream(Home() + "Tessly/Members.DAT") << "members";
    std::ofstream(Home() + "Tessly/Old/Past.idx") << "index";
    std::ofstream(Home() + "Tessly/Notes.txt") << "not a table";
    const std::set<std::string> data = [&] {
        std::set<std::string> names = TableFiles("Data");
        names.merge(TableFiles("Memo"));
        return names;
    }();
    ASSERT_FALSE(data.empty());
    const std::set<std::string> tessly = TableFiles("Tessly");
    ASSERT_EQ(tessly.size(), 2u);
    const std::string config = "Config.Ini";

    fs::create_directories(Home() + "Quenby");
    std::ofstream(Home() + "Quenby/Songs.Blb") << "songs";
    const std::set<std::string> quenby = TableFiles("Quenby");
    ASSERT_EQ(quenby.size(), 1u);
    const std::array<std::set<std::string>, 4> byTarget{data, tessly, quenby, {config}};

    // Every combination of the four boxes; with none the archive is empty.
    for (int mask = 0; mask < 16; ++mask) {
        SCOPED_TRACE(mask);
        TBackupTargets targets{};
        std::set<std::string> expected;
        for (std::size_t box = 0; box < targets.size(); ++box) {
            targets[box] = mask & (1 << box);
            if (targets[box]) expected.insert(byTarget[box].begin(), byTarget[box].end());
        }
        services_.Messages().asked.clear();
        Backup(targets);
        EXPECT_TRUE(SaidDone());
        EXPECT_EQ(Entries(), expected);
        if (!expected.empty()) {
            auto [out, status] = RunCommand("unzip -tq '" + Archive() + "'");
            EXPECT_EQ(status, 0) << out;
        }
    }
    // A sibling program's missing folder adds nothing and is no error.
    fs::remove_all(Home() + "Quenby");
    services_.Messages().asked.clear();
    Backup({false, true, true, false});
    EXPECT_TRUE(SaidDone());
    EXPECT_EQ(Entries(), tessly);
    // The settings file in the archive is the one written for the backup.
    Backup({false, false, false, true});
    EXPECT_EQ(RunCommand("unzip -p '" + Archive() + "' Config.Ini").first, Bytes(Home() + config));
    // The tables are open again.
    EXPECT_TRUE(Form().Data().MainTable->Active());
}

TEST_F(ConfigTest, AFileThatCannotBeReadFailsTheBackupAndKeepsTheOldArchive) {
    Backup({true, false, false, true});
    ASSERT_TRUE(SaidDone());
    const std::string old = Bytes(Archive());

    // Another program holds one of Tessly's tables.
    fs::create_directories(Home() + "Tessly");
    std::ofstream(Home() + "Tessly/Held.dat") << "held";
    os::File holder = os::File::Open(Home() + "Tessly/Held.dat", os::FileAccess::ReadWrite, os::ShareMode::Exclusive);
    services_.Messages().asked.clear();
    Backup({true, true, true, true});
    EXPECT_FALSE(SaidDone());
    const auto& asked = services_.Messages().asked;
    ASSERT_FALSE(asked.empty());
    EXPECT_NE(asked.back().text.find("Held.dat"), std::string::npos) << asked.back().text;
    EXPECT_EQ(Bytes(Archive()), old);
    EXPECT_FALSE(fs::exists(Archive() + ".new"));
    EXPECT_TRUE(Form().Data().MainTable->Active());
}

// Each program edit's dialog shows every file by default (the executable
// filter stays on offer), and a chosen file of any name is kept on "확인".
TEST_F(ConfigTest, ProgramDialogsShowAllFilesAndKeepAnyChosenFile) {
    const std::string tool = Home() + "tools/backup-notes.sh";
    app::testing::WriteBytes(tool, "#!/bin/sh\n");
    InSettings([&](TConfigForm& form) {
        std::vector<controls::TFilenameEdit*> edits{form.GyoJukFilenameEdit};
        edits.insert(edits.end(), form.FilenameEdits.begin(), form.FilenameEdits.end());
        for (controls::TFilenameEdit* edit : edits) {
            services_.Dialogs().fileDialogs.clear();
            services_.Dialogs().fileAnswers = {tool};
            edit->DoButtonClick();
            ASSERT_EQ(services_.Dialogs().fileDialogs.size(), 1u);
            const ui::TFileDialogOptions& shown = services_.Dialogs().fileDialogs[0];
            EXPECT_EQ(shown.Filter, "\xBD\xC7\xC7\xE0 \xC7\xC1\xB7\xCE\xB1\xD7\xB7\xA5(*.exe)|*.exe|"
                                    "\xB8\xF0\xB5\xE7 \xC8\xAD\xC0\xCF\xB5\xE9(*.*)|*.*");  // 실행 프로그램 .. 모든 화일들
            // The filter the dialog starts with, as Qt is given it.
            const QStringList filters = ui::QtFileFilter(shown.Filter).split(QStringLiteral(";;"));
            ASSERT_GE(shown.FilterIndex, 1);
            ASSERT_LE(shown.FilterIndex, filters.size());
            EXPECT_EQ(filters[shown.FilterIndex - 1], QStringLiteral("모든 화일들(*.*) (*)"));
            EXPECT_EQ(edit->FileName(), tool);
        }
        form.BitBtn1->click();
    });
    const TSettings& settings = Form().Logic().Settings();
    EXPECT_EQ(settings.MembershipProgram, tool);
    for (const std::string& program : settings.LinkedPrograms) EXPECT_EQ(program, tool);
}

}  // namespace
}  // namespace orrisel::app::e2e
