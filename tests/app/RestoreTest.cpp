// The restore on a program folder of real ledger tables: the checked
// targets' tables replaced whole by the archive's copies, other entries left
// and named, the user's No keeping everything, and a failure while the files
// are being replaced putting every old file back.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/ArchiveTools.h"
#include "app/MainData.h"
#include "app/Restore.h"
#include "app/StartDirectories.h"
#include "engine/base/DbSession.h"
#include "engine/dataset/DbSessionComponent.h"
#include "engine/dataset/DbSessionList.h"
#include "platform/FileFixture.h"
#include "platform/os/Calendar.h"
#include "platform/os/File.h"

namespace orrisel::app {
namespace {

namespace fs = std::filesystem;
using testing::FilesBelow;

const std::string Income = "\xBC\xF6\xC0\xD4";  // 수입

class RestoreTest : public os::testing::TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        engine::Session().SetActive(true);
        home_ = dir_ + "/";
        dirs_ = MakeStartDirectories(dir_);
        module_ = std::make_unique<TMainDataModule>();
        module_->OpenDataFiles(dirs_);
        AddEntry("kept");
        module_->CloseAllTables();
    }
    void TearDown() override {
        module_.reset();
        engine::Session().SetActive(false);
        fs::remove(Snapshot());
        TempDirTest::TearDown();
    }

    void AddEntry(const std::string& item) {
        module_->MainTable->Append();
        module_->MainTable->FieldByName("Date").SetAsDateTime(os::EncodeDate(2024, 3, 3));
        module_->MainTable->FieldByName("Kind").SetAsString(Income);
        module_->MainTable->FieldByName("Item").SetAsString(item);
        module_->MainTable->Post();
    }
    // The items of the entry table, in order.
    std::vector<std::string> Items() {
        module_->OpenDataFiles(dirs_);
        std::vector<std::string> items;
        for (module_->MainTable->First(); !module_->MainTable->Eof(); module_->MainTable->Next())
            items.push_back(module_->MainTable->FieldByName("Item").AsString());
        module_->CloseAllTables();
        return items;
    }
    std::string Snapshot() const { return dir_ + "-snapshot.zip"; }
    // An archive of the program folder's tables as they are now, plus `extra`.
    std::string TakeSnapshot(std::vector<std::pair<std::string, std::string>> extra = {}) {
        for (const auto& [name, bytes] : FilesBelow(dir_))
            if (!name.ends_with(".JNL")) extra.emplace_back(name, bytes);
        testing::WriteZip(Snapshot(), extra);
        return Snapshot();
    }

    std::string home_;
    TStartDirectories dirs_;
    std::unique_ptr<TMainDataModule> module_;
};

TEST_F(RestoreTest, TheCheckedTargetsTablesComeBackWholeAfterOneQuestion) {
    const std::string archive = TakeSnapshot({{"Tessly/Members.Dat", "theirs"}});
    const std::map<std::string, std::string> saved = testing::ArchiveEntries(archive);
    module_->OpenDataFiles(dirs_);
    AddEntry("added later");
    module_->CloseAllTables();
    const auto before = FilesBelow(dir_);

    for (bool yes : {false, true}) {
        std::vector<std::vector<std::string>> asked;
        const TRestoreResult result =
            RestoreFiles(archive, home_, {true, false, false, false}, [&](const std::vector<std::string>& existing) {
                asked.push_back(existing);
                return yes;
            });
        ASSERT_EQ(asked.size(), 1u);
        EXPECT_NE(std::find(asked[0].begin(), asked[0].end(), "Data/MainDb.Dat"), asked[0].end());
        EXPECT_EQ(result.restored, yes);
        EXPECT_EQ(result.cancelled, !yes);
        if (!yes) {
            EXPECT_EQ(FilesBelow(dir_), before);
            continue;
        }
        EXPECT_EQ(result.ignored, (std::vector<std::string>{"Tessly/Members.Dat"}));
        EXPECT_FALSE(result.settingsRestored);
        const auto after = FilesBelow(dir_);
        for (const std::string& name : result.files) EXPECT_EQ(after.at(name), saved.at(name)) << name;
        EXPECT_NE(std::find(result.files.begin(), result.files.end(), "Memo/WeekMemo.Dat"), result.files.end());
        EXPECT_FALSE(fs::exists(dir_ + "/Tessly"));
    }
    EXPECT_EQ(Items(), std::vector<std::string>{"kept"});
    // Nothing of the staging folder is left.
    for (const auto& [name, bytes] : FilesBelow(dir_)) EXPECT_EQ(name.find(".restore"), std::string::npos) << name;
}

TEST_F(RestoreTest, AFailureWhileReplacingPutsEveryOldFileBack) {
    const std::string archive = TakeSnapshot();
    module_->OpenDataFiles(dirs_);
    AddEntry("added later");
    module_->CloseAllTables();
    // The last table's journal is held by another program: its old files
    // cannot be moved aside, after every table before it was replaced.
    WriteText("Memo/YesaMemo.JNL", "");
    const auto before = FilesBelow(dir_);
    os::File holder = os::File::Open(Path("Memo/YesaMemo.JNL"), os::FileAccess::ReadWrite, os::ShareMode::Exclusive);

    const TRestoreResult result = RestoreFiles(archive, home_, {true, true, true, true}, {});
    EXPECT_FALSE(result.restored);
    EXPECT_NE(result.error.find("YesaMemo.JNL"), std::string::npos) << result.error;
    EXPECT_TRUE(result.notPutBack.empty());
    EXPECT_TRUE(result.files.empty());
    EXPECT_EQ(FilesBelow(dir_), before);
    holder.Close();
    EXPECT_EQ(Items(), (std::vector<std::string>{"kept", "added later"}));
}

}  // namespace
}  // namespace orrisel::app
