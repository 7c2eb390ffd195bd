// A table's close leaves its files open with what the session keeps of it,
// their share claims released; the next open takes them back only while
// their names still name the same files. Whatever happened to the files in
// between, the reopen reads them as a fresh session does and shares them as
// a fresh open would.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "../../tools/LedgerTable.h"
#include "../BaseScratchDir.h"
#include "../FaultyDiskIo.h"
#include "../KeptTableSupport.h"
#include "engine/base/DbEngineError.h"

namespace orrisel::engine {
namespace {

namespace fs = std::filesystem;
using testing::TOpenMode;

constexpr int Rows = 300;
constexpr TOpenMode SharedReadOnly{false, true}, SharedWritable{false, false};

void Create(const std::string& path, int count, const std::string& item = "Item") {
    ledger::CreateEntryTable(path, false, [&](TDataFile& table) {
        for (int recNo = 1; recNo <= count; ++recNo)
            table.InsertRecord(ledger::Entry(table, recNo, item + std::to_string(recNo % 7)).data());
    });
}

void Insert(const std::string& path, int first, int count) {
    TDataFile table;
    testing::OpenIn(table, path, SharedWritable);
    for (int recNo = first; recNo < first + count; ++recNo) table.InsertRecord(ledger::Entry(table, recNo, "New").data());
    table.CloseTable();
}

fs::path WithExtension(const std::string& path, const char* extension) {
    return fs::path(path).replace_extension(extension);
}

bool EndsWithNoCase(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() &&
           std::equal(tail.rbegin(), tail.rend(), text.rbegin(),
                      [](char a, char b) { return std::toupper(static_cast<unsigned char>(a)) == std::toupper(static_cast<unsigned char>(b)); });
}

// The status the open of the table at `path` ends with.
TStatus OpenStatus(const std::string& path, TOpenMode mode) {
    try {
        TDataFile table;
        testing::OpenIn(table, path, mode);
        return status::Ok;
    } catch (const EDbEngineError& e) {
        return e.ErrorCode();
    }
}

class KeptOpenFilesTest : public EngineScratchTest<> {
protected:
    void SetUp() override {
        EngineScratchTest::SetUp();
        disk_.emplace();
        path_ = Name("Entry");
        Create(path_, Rows);
    }
    void TearDown() override {
        disk_.reset();
        EngineScratchTest::TearDown();
    }
    // Opens by name of the table's data and index files since the last count.
    long TableFileOpens() const {
        return std::count_if(disk_->plan.opened.begin(), disk_->plan.opened.end(), [](const std::string& name) {
            return EndsWithNoCase(name, ".DAT") || EndsWithNoCase(name, ".IDX");
        });
    }
    void ForgetOpens() { disk_->plan.opened.clear(); }

    // This session's disk, which counts the opens.
    std::optional<testing::TFaultyDiskScope> disk_;
    std::string path_;
};

// What happens to the files between the close and the reopen, and how many
// of the data and index files the reopen opens by name: none while both
// names still name the files the last close left open. A change that opens
// the table for writing here leaves its own writable files kept, which a
// read-only reopen does not take (`readOnlyOpens`, when it differs).
struct ChangeCase {
    const char* name;
    std::function<void(const std::string& path, const fs::path& dir)> change;
    long opens;
    bool rowsChange = true;
    long readOnlyOpens = -1;
};

struct ChangeModeCase {
    ChangeCase change;
    TOpenMode mode;
    const char* modeName;
};

class KeptOpenFilesChangeTest : public KeptOpenFilesTest, public ::testing::WithParamInterface<ChangeModeCase> {};

TEST_P(KeptOpenFilesChangeTest, TheReopenReadsTheFilesAsTheyAreNow) {
    const TOpenMode mode = GetParam().mode;
    const testing::TTableRead before = testing::ReadWhole(path_, mode);
    ASSERT_EQ(GetEngineSession().KeptTables().Count(), 1u);
    GetParam().change.change(path_, dir_);
    ForgetOpens();
    const testing::TTableRead after = testing::ReadWhole(path_, mode);
    const ChangeCase& change = GetParam().change;
    EXPECT_EQ(TableFileOpens(), mode.readOnly && change.readOnlyOpens >= 0 ? change.readOnlyOpens : change.opens);
    EXPECT_EQ(after.rows, testing::ReadInFreshSession(path_, mode).rows);
    if (GetParam().change.rowsChange) {
        EXPECT_NE(after.rows, before.rows);
    }
    // And again, from what this reopen left.
    ForgetOpens();
    EXPECT_EQ(testing::ReadWhole(path_, mode).rows, after.rows);
    EXPECT_EQ(TableFileOpens(), 0);
}

// Another copy of the table, with other rows, under `name` beside it.
std::string OtherCopy(const fs::path& dir, const char* name) {
    const std::string other = (dir / name).string();
    testing::InFreshSession([&] { Create(other, Rows / 2, "Other"); });
    return other;
}

const ChangeCase Changes[] = {
    {"Untouched", [](const std::string&, const fs::path&) {}, 0, false},
    // In place: the same files, the kept ones are the ones to read.
    {"InsertedByAnotherSession",
     [](const std::string& path, const fs::path&) { testing::InFreshSession([&] { Insert(path, Rows + 1, 4); }); }, 0},
    {"EmptiedHere",
     [](const std::string& path, const fs::path&) {
         TDataFile table;
         testing::OpenIn(table, path, {true, false});
         table.EmptyTable();
         table.CloseTable();
     },
     0, true, 2},
    // Other files under the same names.
    {"BothRenamedOver",
     [](const std::string& path, const fs::path& dir) {
         const std::string other = OtherCopy(dir, "Other");
         fs::rename(WithExtension(other, ".DAT"), WithExtension(path, ".DAT"));
         fs::rename(WithExtension(other, ".IDX"), WithExtension(path, ".IDX"));
     },
     2},
    {"DeletedHereAndMadeAgainElsewhere",
     [](const std::string& path, const fs::path&) {
         TDataFile table;
         table.SetFileName(path);
         table.DeleteTable();
         testing::InFreshSession([&] { Create(path, Rows / 3, "Made again"); });
     },
     2},
    {"RenamedHereAndAnotherMadeUnderTheName",
     [](const std::string& path, const fs::path& dir) {
         TDataFile table;
         table.SetFileName(path);
         table.RenameTable((dir / "Moved").string());
         testing::InFreshSession([&] { Create(path, Rows / 4, "Made again"); });
     },
     2},
    {"Restructured",
     [](const std::string& path, const fs::path&) {
         TDataFile table;
         table.SetFileName(path);
         ledger::RebuildEntryTable(table);
     },
     0, true, 2},
};

std::vector<ChangeModeCase> ChangesInModes() {
    std::vector<ChangeModeCase> cases;
    for (const ChangeCase& change : Changes) {
        cases.push_back({change, SharedReadOnly, "SharedReadOnly"});
        cases.push_back({change, SharedWritable, "SharedWritable"});
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Changes, KeptOpenFilesChangeTest, ::testing::ValuesIn(ChangesInModes()), [](const auto& info) {
    return std::string(info.param.change.name) + "_" + info.param.modeName;
});

// The files the close left open claim nothing: an exclusive open in another
// session right after it goes through, and while that one holds the files
// the reopen here is refused as a fresh session's open is.
TEST_F(KeptOpenFilesTest, AnExclusiveOpenElsewhereIsFreeAfterTheCloseAndRefusesTheReopen) {
    const testing::TTableRead before = testing::ReadWhole(path_, SharedReadOnly);
    TFileSession& here = GetEngineSession();
    TStatus held = status::Ok, heldFresh = status::Ok;
    testing::InFreshSession([&] {
        TDataFile exclusive;
        testing::OpenIn(exclusive, path_, {true, false});
        TFileSession* elsewhere = CurrentEngineSession();
        SetEngineSession(&here);
        held = OpenStatus(path_, SharedReadOnly);
        SetEngineSession(elsewhere);
        testing::InFreshSession([&] { heldFresh = OpenStatus(path_, SharedReadOnly); });
        exclusive.CloseTable();
    });
    EXPECT_NE(heldFresh, status::Ok);
    EXPECT_EQ(held, heldFresh);
    EXPECT_EQ(testing::ReadWhole(path_, SharedReadOnly).rows, before.rows);
}

// How an open took the table: read-only as asked or as found on disk.
struct State {
    bool readOnly = false;
    bool byAttribute = false;
    friend bool operator==(const State&, const State&) = default;
};

// Whether a file may be written is asked again when its permissions
// changed since the close: the reopen answers as a fresh session's open.
TEST_F(KeptOpenFilesTest, AReopenAfterTheFileWasMadeReadOnlyAnswersAsAFreshOpen) {
    const fs::path data = WithExtension(path_, ".DAT");
    const auto stateOf = [&](TOpenMode mode) {
        TDataFile table;
        testing::OpenIn(table, path_, mode);
        (void)testing::ReadWhole(table);
        State state{table.ReadOnly(), table.ReadOnlyByAttribute()};
        table.CloseTable();
        return state;
    };
    for (const TOpenMode mode : {SharedReadOnly, SharedWritable}) {
        SCOPED_TRACE(mode.readOnly ? "read-only" : "writable");
        for (const fs::perms perms : {fs::perms(0444), fs::perms(0644), fs::perms(0444), fs::perms(0644)}) {
            SCOPED_TRACE(static_cast<int>(perms));
            (void)stateOf(mode);  // the close keeps the files open
            fs::permissions(data, perms);
            const State reopened = stateOf(mode);
            State fresh{};
            testing::InFreshSession([&] { fresh = stateOf(mode); });
            EXPECT_EQ(reopened, fresh);
            EXPECT_EQ(reopened.byAttribute, perms == fs::perms(0444));
        }
    }
}

// A disk whose first read of a data file's header runs `before` first: a
// writer elsewhere that adds rows between the open's look at the file and
// its read of the header.
class TWriterBeforeHeaderRead final : public TDiskIo {
public:
    explicit TWriterBeforeHeaderRead(std::function<void()> before) : before_(std::move(before)) {}

    std::unique_ptr<TDiskFile> Open(const std::string& path, os::FileAccess access, os::ShareMode share) override {
        return std::make_unique<TFile>(*this, PosixDiskIo()->Open(path, access, share), EndsWithNoCase(path, ".DAT"));
    }
    std::unique_ptr<TDiskFile> Create(const std::string& path) override { return PosixDiskIo()->Create(path); }
    void Pause(std::uint32_t ms) override { PosixDiskIo()->Pause(ms); }

private:
    class TFile final : public TDiskFile {
    public:
        TFile(TWriterBeforeHeaderRead& io, std::unique_ptr<TDiskFile> inner, bool data)
            : io_(io), inner_(std::move(inner)), data_(data) {}
        std::size_t ReadAt(void* buffer, std::size_t count, std::int64_t position) override {
            if (data_ && position == 0 && io_.before_) std::exchange(io_.before_, nullptr)();
            return inner_->ReadAt(buffer, count, position);
        }
        void WriteAt(const void* buffer, std::size_t count, std::int64_t position) override {
            inner_->WriteAt(buffer, count, position);
        }
        void Flush() override { inner_->Flush(); }
        std::int64_t Size() override { return inner_->Size(); }
        std::optional<os::FileStamp> Stamp() override { return inner_->Stamp(); }
        std::optional<os::FileStamp> OpenStamp() override { return inner_->OpenStamp(); }
        bool ReadOnlyOnDisk() override { return inner_->ReadOnlyOnDisk(); }
        void Truncate(std::int64_t size) override { inner_->Truncate(size); }
        bool LockRange(std::uint64_t offset, std::uint64_t length) override { return inner_->LockRange(offset, length); }
        bool UnlockRange(std::uint64_t offset, std::uint64_t length) override {
            return inner_->UnlockRange(offset, length);
        }

    private:
        TWriterBeforeHeaderRead& io_;
        std::unique_ptr<TDiskFile> inner_;
        bool data_;
    };

    std::function<void()> before_;
};

// The open's look at the data file, taken before its header is read, is
// shorter than the records that header counts: the open goes on with the
// file's length as it is then.
TEST_F(KeptOpenFilesTest, RowsAddedBetweenTheOpensLookAndItsHeaderReadAreRead) {
    for (const TOpenMode mode : {SharedReadOnly, SharedWritable}) {
        SCOPED_TRACE(mode.readOnly ? "read-only" : "writable");
        GetEngineSession().KeptTables().Clear();
        const std::string path = Name(mode.readOnly ? "ReadOnly" : "Writable");
        Create(path, Rows);
        const auto grown = fs::file_size(WithExtension(path, ".DAT"));
        TScopedDiskIo writer(std::make_shared<TWriterBeforeHeaderRead>(
            [&] { testing::InFreshSession([&] { Insert(path, Rows + 1, 40); }); }));
        TDataFile table;
        ASSERT_NO_THROW(testing::OpenIn(table, path, mode));
        ASSERT_GT(fs::file_size(WithExtension(path, ".DAT")), grown);
        EXPECT_EQ(testing::ReadWhole(table).rows, testing::ReadInFreshSession(path, mode).rows);
        EXPECT_NE(ledger::FindRecNo(table, Rows + 40), 0u);
    }
}

}  // namespace
}  // namespace orrisel::engine
