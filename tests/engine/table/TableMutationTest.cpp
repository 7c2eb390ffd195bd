// Seeded mutations of a ledger table's three files, each case run in a child
// process: opening, walking, reading memos, searching, inserting and deleting
// on the damaged table gives engine errors at worst, never a crash, a hang,
// a sanitizer report or a walk that does not end.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "../../tools/LedgerTable.h"
#include "../BaseScratchDir.h"
#include "../DataFileTestSupport.h"
#include "engine/base/DbEngineError.h"
#include "engine/table/DataFileCursor.h"
#include "support/ByteMutation.h"
#include "support/ChildCases.h"

namespace orrisel::engine {
namespace {

using testing::FileBytes;
using testing::PutFileBytes;
using Bytes = std::vector<std::uint8_t>;

const std::array<const char*, 3> Extensions = {".DAT", ".IDX", ".BLB"};

class TableMutationTest : public EngineScratchTest<> {
protected:
    // Entries with memos of one to several BLOB blocks, a few deleted so
    // the deleted-record chain and the free BLOB blocks are in use.
    void SetUp() override {
        EngineScratchTest::SetUp();
        TDataFile table;
        ledger::CreateEntryTable(table, Name("Entry"));
        for (std::int32_t recNo = 1; recNo <= 60; ++recNo) {
            Bytes record = ledger::Entry(table, recNo, "Item" + std::to_string(recNo % 7));
            const std::string memo(static_cast<std::size_t>(recNo * 37 % 1500), static_cast<char>('a' + recNo % 26));
            if (!memo.empty()) {
                EXPECT_EQ(table.Fields().OpenBlob(TFieldList::Stored, ledger::Memo, record.data(), TBlobOpenMode::Write),
                          status::Ok);
                EXPECT_EQ(table.Fields().WriteBlob(TFieldList::Stored, ledger::Memo, record.data(), 0,
                                                   static_cast<std::uint32_t>(memo.size()), memo.data()),
                          status::Ok);
            }
            table.InsertRecord(record.data());
            table.Fields().FreeBlobBuffers();
        }
        for (std::int32_t recNo : {5, 17, 18, 40}) {
            table.SetCurrentRecord(ledger::FindRecNo(table, recNo));
            table.DeleteRecord(true);
        }
        table.CloseTable();
        for (std::size_t i = 0; i < Extensions.size(); ++i) good_[i] = FileBytes(Path(i));
    }
    std::filesystem::path Path(std::size_t file) const { return dir_ / (std::string("Entry") + Extensions[file]); }

    // Everything a reader and a writer do with a table; "" unless a walk
    // does not end.
    std::string Exercise(bool exclusive) {
        TDataFile table;
        table.SetFileName(Name("Entry"));
        table.SetExclusive(exclusive);
        try {
            table.OpenTable();
            const std::uint32_t physical = table.GetPhysicalRecordCount();
            Bytes record(table.GetRecordSize());
            TDataFileCursor cursor(table);
            for (int index : {0, 1, 2}) {
                cursor.SwitchToIndexNumber(index);
                cursor.First();
                std::uint32_t steps = 0;
                while (cursor.GetNextRecord(record.data()) == status::Ok) {
                    if (++steps > physical + 1) return "the walk over index " + std::to_string(index) + " does not end";
                    ReadMemo(table, record);
                }
                cursor.Last();
                for (int back = 0; back < 5 && cursor.GetPriorRecord(record.data()) == status::Ok; ++back) {
                }
            }
            ledger::FindRecNo(table, 30);
            table.InsertRecord(ledger::Entry(table, 1000).data());
            cursor.First();
            if (cursor.GetNextRecord(record.data()) == status::Ok) table.DeleteRecord(true);
            table.CloseTable();
        } catch (const EDbEngineError&) {
            // Refusing a damaged table is what it should do.
        }
        return {};
    }

    static void ReadMemo(TDataFile& table, Bytes& record) {
        TDataFileFields& fields = table.Fields();
        if (fields.OpenBlob(TFieldList::Stored, ledger::Memo, record.data(), TBlobOpenMode::Read) != status::Ok) return;
        std::uint32_t length = 0;
        if (fields.GetBlobSize(TFieldList::Stored, ledger::Memo, record.data(), length) == status::Ok) {
            Bytes value(std::min<std::uint32_t>(length, 1 << 16));
            std::uint32_t count = 0;
            // A damaged memo may refuse to be read; only a crash or a hang fails the case.
            (void)fields.ReadBlob(TFieldList::Stored, ledger::Memo, record.data(), 0, value.data(),
                                  static_cast<std::uint32_t>(value.size()), count);
        }
        (void)fields.CloseBlob(TFieldList::Stored, ledger::Memo, record.data());
    }

    std::array<Bytes, 3> good_;
};

TEST_F(TableMutationTest, DamagedFilesNeverCrashHangOrDrawASanitizerReport) {
    const std::string failure = orrisel::testing::RunCasesInChildren(600, 10, [this](int i) {
        std::mt19937 rng(19000u + static_cast<unsigned>(i));
        std::array<Bytes, 3> files = good_;
        const unsigned pick = rng() % 10;
        const std::size_t target = pick < 4 ? 0 : pick < 8 ? 1 : 2;
        files[target] = orrisel::testing::MutateBytes(files[target], rng, 4096);
        if (rng() % 4 == 0) files[(target + 1) % 3] = orrisel::testing::MutateBytes(files[(target + 1) % 3], rng, 4096);
        for (std::size_t f = 0; f < files.size(); ++f) PutFileBytes(Path(f), files[f]);
        std::filesystem::remove(dir_ / "Entry.JNL");
        return Exercise(i % 2 == 0);
    });
    EXPECT_EQ(failure, "");
}

}  // namespace
}  // namespace orrisel::engine
