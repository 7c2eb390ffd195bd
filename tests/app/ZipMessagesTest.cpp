// The zip library's question about an existing file reaches the ledger's
// message box, and the answer given there decides; once the ledger's
// service is gone the library's own default holds again.
#include <gtest/gtest.h>

#include <string>

#include "app/ArchiveTools.h"
#include "app/ZipMessages.h"
#include "platform/FileFixture.h"
#include "platform/ui/Answering.h"
#include "zip/Unzipper.h"

namespace orrisel::app {
namespace {

class ZipMessagesTest : public os::testing::TempDirTest {
protected:
    // Extracts the archive's one entry over the existing file; its content after.
    std::string ExtractOverExisting() {
        WriteText("out/Note.txt", "old");
        zip::TUnzipper unzip;
        unzip.SetZipName(Path("a.zip"));
        unzip.SetDestDir(Path("out"));
        unzip.DoAll = true;
        unzip.UnZip();
        return ReadText("out/Note.txt");
    }

    ui::testing::AnsweringServices services_;
};

TEST_F(ZipMessagesTest, TheReplaceQuestionIsTheLedgersAndItsAnswerDecides) {
    testing::WriteZip(Path("a.zip"), {{"Note.txt", "new"}});
    {
        TLedgerZipMessages messages;
        for (int answer : {ui::IDNO, ui::IDYES}) {
            services_.Messages().answers.push_back(answer);
            EXPECT_EQ(ExtractOverExisting(), answer == ui::IDYES ? "new" : "old");
            ASSERT_FALSE(services_.Messages().asked.empty());
            const ui::testing::AskedMessage& asked = services_.Messages().asked.back();
            EXPECT_EQ(asked.text, "Replace existing file Note.txt?");
            EXPECT_EQ(asked.caption, "File Exists Alert");
            EXPECT_EQ(asked.flags & 0xF, unsigned{ui::MB_YESNO});
        }
    }
    // Without the ledger's service nobody is asked and the file is kept.
    services_.Messages().asked.clear();
    EXPECT_EQ(ExtractOverExisting(), "old");
    EXPECT_TRUE(services_.Messages().asked.empty());
}

}  // namespace
}  // namespace orrisel::app
