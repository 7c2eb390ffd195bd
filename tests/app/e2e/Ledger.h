#pragma once
// The ledger started the way the program starts it, on a fresh program
// directory ($ORRISEL_HOME) with the clock fixed on Wednesday 2024-03-06;
// message boxes are answered by the test. Also: entries seeded through the
// engine before the start, and the start-up password prompt answered with
// key input while it is up.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <deque>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/DataUnit.h"
#include "app/InputPass.h"
#include "app/Main.h"
#include "app/Settings.h"
#include "app/Startup.h"
#include "engine/dataset/DbTable.h"
#include "platform/os/Calendar.h"
#include "platform/os/Clock.h"
#include "platform/ui/Answering.h"

namespace orrisel::app::e2e {

inline TDateTime Day(int year, int month, int day) { return os::EncodeDate(year, month, day); }
inline Currency Won(std::int64_t won) { return Currency::FromUnits(won); }

const std::string Income = "\xBC\xF6\xC0\xD4";   // 수입
const std::string Outcome = "\xC1\xF6\xC3\xE2";  // 지출

struct Entry {
    Entry(TDateTime date, std::string kind, std::string item, std::int64_t income = 0, std::int64_t outcome = 0,
          int count = 1, std::string remark = {})
        : date(date), kind(std::move(kind)), item(std::move(item)), income(income), outcome(outcome), count(count),
          remark(std::move(remark)) {}
    TDateTime date;
    std::string kind, item;
    std::int64_t income, outcome;
    int count;
    std::string remark;
};

// What the prompt showed when it came up, and what else was on screen.
struct SeenPrompt {
    std::string caption, comment;
    std::vector<QWidget*> otherWindows;  // visible top-level windows besides the prompt
};

// Answers each start-up password prompt with the next text (nothing:
// Esc), typed into its edit and confirmed with Enter.
class PromptAnswers {
public:
    explicit PromptAnswers(std::deque<std::optional<std::string>> answers) : answers_(std::move(answers)) {
        timer_.setInterval(10);
        timer_.callOnTimeout([this] { Poll(); });
        timer_.start();
        deadline_.start();
    }
    const std::vector<SeenPrompt>& Seen() const { return seen_; }

private:
    void Poll() {
        auto* prompt = dynamic_cast<TInputPassForm*>(QApplication::activeModalWidget());
        if (!prompt || !prompt->isVisible()) {
            if (deadline_.elapsed() > 60000) timer_.stop();
            return;
        }
        SeenPrompt seen{prompt->Caption(), prompt->Comment(), {}};
        for (QWidget* window : QApplication::topLevelWidgets())
            if (window != prompt && window->isVisible()) seen.otherWindows.push_back(window);
        seen_.push_back(seen);
        if (answers_.empty()) {
            ADD_FAILURE() << "the password was asked once too often";
            QTest::keyClick(prompt->edResult, Qt::Key_Escape);
            return;
        }
        const std::optional<std::string> answer = answers_.front();
        answers_.pop_front();
        if (!answer) {
            QTest::keyClick(prompt->edResult, Qt::Key_Escape);
            return;
        }
        prompt->edResult->clear();
        QTest::keyClicks(prompt->edResult, QString::fromStdString(*answer));
        QTest::keyClick(prompt->edResult, Qt::Key_Return);
    }

    std::deque<std::optional<std::string>> answers_;
    std::vector<SeenPrompt> seen_;
    QTimer timer_;
    QElapsedTimer deadline_;
};

class LedgerTest : public ::testing::Test {
protected:
    LedgerTest() : clock_(Day(2024, 3, 6) + 10.0 / 24) {}

    void SetUp() override {
        ASSERT_TRUE(home_.isValid());
        qputenv("ORRISEL_HOME", home_.path().toLocal8Bit());
    }

    void TearDown() override {
        CloseLedger();
        program_.reset();
        qunsetenv("ORRISEL_HOME");
    }

    // The program directory, with its "/".
    std::string Home() const { return home_.path().toStdString() + "/"; }
    std::string DataDir() const { return Home() + "Data/"; }

    // The start-up road up to the shown main window.
    TMainForm& StartLedger() {
        program_ = std::make_unique<TOrrisel>();
        EXPECT_TRUE(program_->Start());
        program_->Show();
        QApplication::processEvents();
        return *program_->MainForm();
    }
    TMainForm& Form() const { return *program_->MainForm(); }

    // Closes the main window as the user would; the settings are written.
    void CloseLedger() {
        if (program_ && program_->MainForm() && program_->MainForm()->isVisible()) {
            program_->MainForm()->close();
            QApplication::processEvents();
        }
    }

    // The settings file as the program would write it, changed by `change`.
    template <class Change>
    void WriteSettings(Change&& change) {
        TSettings settings = DefaultSettings({40, 30, 800, 600}, Home());
        change(settings);
        SaveSettings(ConfigFileName(Home()), settings);
    }

    // Entries and their detail lines written through the engine before the start.
    int SeedEntry(const Entry& entry) {
        engine::TDbTable& table = OpenSeedTable("MainDb.Dat", CreateMainDbTable);
        table.Append();
        table.FieldByName("Date").SetAsDateTime(entry.date);
        table.FieldByName("Kind").SetAsString(entry.kind);
        table.FieldByName("Item").SetAsString(entry.item);
        table.FieldByName("Income").SetAsCurrency(Won(entry.income));
        table.FieldByName("Outcome").SetAsCurrency(Won(entry.outcome));
        table.FieldByName("Account").SetAsInteger(entry.count);
        table.FieldByName("Bigo").SetAsString(entry.remark);
        table.Post();
        const int recNo = table.FieldByName("RecNo").AsInteger();
        table.Close();
        return recNo;
    }
    void SeedDetail(int master, const std::string& name, std::int64_t money) {
        engine::TDbTable& table = OpenSeedTable("Detail.Dat", CreateDetailTable);
        table.Append();
        table.FieldByName("MasterIndex").SetAsInteger(master);
        table.FieldByName("Name").SetAsString(name);
        table.FieldByName("Money").SetAsCurrency(Won(money));
        table.Post();
        table.Close();
    }

    // The outlook bar's group `group`, and an icon of the open group, clicked.
    void OpenGroup(int group) {
        TMainForm& form = Form();
        const ui::TRect button = form.OutLookBar->Group(group).ButtonRect;
        QTest::mouseClick(form.OutLookBar, Qt::LeftButton, {}, button.ToQRect().center());
        ASSERT_EQ(form.Notebook1->currentIndex(), group);
    }

    void ClickIcon(int icon) {
        TMainForm& form = Form();
        // The group's icons below the bar's bottom come up with its down arrow.
        for (int step = 0; step < 10 && CurrentIconFrame(icon).ToQRect().isEmpty(); ++step) {
            QTest::mouseClick(form.OutLookBar, Qt::LeftButton, {}, form.OutLookBar->DownArrowRect().ToQRect().center());
            form.OutLookBar->repaint();
        }
        const ui::TRect frame = CurrentIconFrame(icon);
        ASSERT_FALSE(frame.ToQRect().isEmpty()) << "icon " << icon << " is not shown";
        QTest::mouseClick(form.OutLookBar, Qt::LeftButton, {}, frame.ToQRect().center());
    }

    ui::TRect CurrentIconFrame(int icon) {
        TMainForm& form = Form();
        form.OutLookBar->repaint();
        return form.OutLookBar->Group(form.OutLookBar->SelectedButton()).Item(icon).FrameRect;
    }

    os::ClockOverride clock_;
    ui::testing::AnsweringServices services_;
    std::unique_ptr<TOrrisel> program_;

private:
    engine::TDbTable& OpenSeedTable(const std::string& file, void (*create)(const std::string&)) {
        std::filesystem::create_directories(DataDir());
        if (!std::filesystem::exists(DataDir() + file)) create(DataDir() + file);
        seed_ = std::make_unique<engine::TDbTable>();
        seed_->SetDatabaseName(DataDir());
        seed_->SetTableName(file);
        seed_->Open();
        return *seed_;
    }

    QTemporaryDir home_;
    std::unique_ptr<engine::TDbTable> seed_;
};

}  // namespace orrisel::app::e2e
