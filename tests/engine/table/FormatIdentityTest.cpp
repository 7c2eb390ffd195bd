// The bytes a fixed run of table work leaves in the three files must never
// change: files written by earlier versions and by other processes are read
// as they stand. Each case runs the same work and compares a digest of every
// file with the one recorded when the format was last known good. The work
// is large enough that records and index pages leave their caches and are
// read back many times over.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "../../tools/LedgerTable.h"
#include "../BaseScratchDir.h"
#include "../DataFileTestSupport.h"
#include "engine/format/RecordLayout.h"
#include "engine/format/RecordSlot.h"
#include "engine/table/TableRestructure.h"
#include "platform/os/Clock.h"

namespace orrisel::engine {
namespace {

using ledger::FieldOf;

constexpr int kInserts = 3000;

using testing::Digest;

struct TFileDigest {
    const char* extension;
    std::uintmax_t size;
    std::uint64_t digest;
};

struct TFormatCase {
    const char* name;
    bool exclusive;
    bool encrypted;
    std::vector<TFileDigest> expected;
    bool createdOpen = false;  // created and left open instead of opened after
    // Inserted in key order, items in runs: keys arrive in order at the end
    // of each index and in the middle of the item index.
    bool inOrder = false;
};

class FormatIdentityTest : public EngineScratchTest<::testing::TestWithParam<TFormatCase>> {
protected:
    TTableCreateArgs Definition() const {
        TTableCreateArgs args = ledger::EntryTable(true);
        args.indexes[1].compression = 3;  // ITEM
        args.indexes[2].compression = 2;  // DATE
        TIndexDescriptor bigo = ledger::Index("BIGO", {ledger::Bigo}, false);
        bigo.compression = 1;
        TIndexDescriptor account = ledger::Index("ACCOUNT", {ledger::Account, ledger::Income}, false);
        account.caseInsensitive = 1;
        account.descending = 1;
        args.indexes.push_back(bigo);
        args.indexes.push_back(account);
        if (GetParam().encrypted) {
            args.format.encrypted = true;
            args.format.password = "Guard";
        }
        return args;
    }

    void Open() {
        table_.SetExclusive(GetParam().exclusive);
        table_.OpenTable();
    }

    static void PutText(TDataFile& table, std::vector<std::uint8_t>& record, std::uint16_t field, const std::string& text) {
        std::uint8_t value[256] = {};
        text.copy(reinterpret_cast<char*>(value), text.size());
        StoreSlotField(record.data(), FieldOf(table, field), value);
    }

    std::vector<std::uint8_t> Record(int recNo, int version) {
        const int item = GetParam().inOrder ? recNo / 30 % 17 : (recNo * 31 + version) % 97;
        std::vector<std::uint8_t> record =
            ledger::Entry(table_, recNo, "Item" + std::to_string(item), recNo * 1.25 + version);
        PutText(table_, record, ledger::Bigo, "Note " + std::to_string(recNo * 7919 % 10007) + " of " +
                                                 std::string(static_cast<std::size_t>(recNo % 23), 'x'));
        PutText(table_, record, ledger::Account, (recNo % 2 ? "acct-" : "ACCT-") + std::to_string(recNo % 41));
        return record;
    }

    void PutMemo(std::vector<std::uint8_t>& record, std::size_t length, char fill) {
        const std::string memo(length, fill);
        ASSERT_EQ(table_.Fields().OpenBlob(TFieldList::Stored, ledger::Memo, record.data(), TBlobOpenMode::Write),
                  status::Ok);
        ASSERT_EQ(table_.Fields().TruncateBlob(TFieldList::Stored, ledger::Memo, record.data(), 0), status::Ok);
        ASSERT_EQ(table_.Fields().WriteBlob(TFieldList::Stored, ledger::Memo, record.data(), 0,
                                            static_cast<std::uint32_t>(memo.size()), memo.data()),
                  status::Ok);
    }

    void Insert(int recNo, int version) {
        std::vector<std::uint8_t> record = Record(recNo, version);
        if (recNo % 3 == 0) PutMemo(record, static_cast<std::size_t>(40 + recNo * 37 % 2500), char('a' + recNo % 26));
        table_.InsertRecord(record.data());
        table_.Fields().FreeBlobBuffers();
    }

    void Modify(int recNo, int version) {
        table_.SetCurrentRecord(ledger::FindRecNo(table_, recNo));
        const std::uint8_t* current = table_.CurrentRecordBuffer();
        ASSERT_NE(current, nullptr) << recNo;
        std::vector<std::uint8_t> record = Record(recNo, version);
        // The record's number and its memo reference stay; some memos change length.
        std::copy(current, current + RecordFieldsOffset, record.begin());
        const EngineFieldDescriptor& memo = FieldOf(table_, ledger::Memo);
        std::copy(current + memo.offset, current + memo.offset + memo.physicalSize + 1, record.begin() + memo.offset);
        if (recNo % 2 == 0) PutMemo(record, static_cast<std::size_t>(recNo * 13 % 1800), char('A' + recNo % 26));
        table_.ModifyRecord(record.data(), false, true);
        table_.Fields().FreeBlobBuffers();
    }

    void Delete(int recNo) {
        table_.SetCurrentRecord(ledger::FindRecNo(table_, recNo));
        table_.DeleteRecord(true);
    }

    // Inserts in a shuffled order, changes, deletes and inserts that reuse
    // the deleted slots, a restructure that rebuilds everything, then more
    // writes on the rebuilt table.
    void RunWork() {
        if (GetParam().encrypted) GetEngineSession().AddPassword("Guard");
        table_.SetFileName(Name("Guard"));
        table_.SetExclusive(true);
        table_.CreateTable(Definition(), GetParam().createdOpen);
        if (!GetParam().createdOpen) Open();
        std::vector<int> order(kInserts);
        for (int i = 0; i < kInserts; ++i) order[static_cast<std::size_t>(i)] = i + 1;
        std::mt19937 random(1612);
        if (!GetParam().inOrder)
            for (std::size_t i = order.size(); i > 1; --i) std::swap(order[i - 1], order[random() % i]);
        for (int recNo : order) Insert(recNo, 0);
        for (int recNo = 5; recNo <= kInserts; recNo += 5) Modify(recNo, 1);
        for (int recNo = 7; recNo <= kInserts; recNo += 7) Delete(recNo);
        for (int recNo = kInserts + 1; recNo <= kInserts + 200; ++recNo) Insert(recNo, 2);
        table_.CloseTable();

        TRestructureArgs restructure;
        restructure.table = Definition();
        restructure.table.fields.push_back(ledger::Field(40, "Extra", fieldtype::String, 12));
        restructure.table.indexes.erase(restructure.table.indexes.begin() + 2);  // DATE
        restructure.keepNoBackups = true;
        table_.SetExclusive(true);
        RestructureTable(table_, restructure);

        Open();
        for (int recNo = 11; recNo <= kInserts; recNo += 11) {
            if (recNo % 7 != 0) Modify(recNo, 3);
        }
        for (int recNo = 13; recNo <= kInserts; recNo += 13) {
            if (recNo % 7 != 0 && recNo % 11 != 0) Delete(recNo);
        }
        for (int recNo = kInserts + 201; recNo <= kInserts + 300; ++recNo) Insert(recNo, 4);
        table_.CloseTable();
    }

    TDataFile table_;
};

TEST_P(FormatIdentityTest, FilesAreByteForByteAsBefore) {
    // The header's last-write stamp comes from the clock.
    os::ClockOverride clock(46000.5);
    RunWork();
    for (const TFileDigest& file : GetParam().expected) {
        const std::vector<std::uint8_t> bytes = testing::FileBytes(dir_ / (std::string("Guard") + file.extension));
        EXPECT_EQ(bytes.size(), file.size) << file.extension;
        EXPECT_EQ(Digest(bytes), file.digest) << file.extension;
        if (bytes.size() != file.size || Digest(bytes) != file.digest) {
            std::printf("now: {\"%s\", %zu, 0x%016llxull}\n", file.extension, bytes.size(),
                        static_cast<unsigned long long>(Digest(bytes)));
        }
    }
}

// A table created and left open must hold the same bytes as one opened after
// its creation.
const std::vector<TFileDigest> kExclusiveFiles = {{".DAT", 501223, 0x71fac448845a5691ull},
                                                  {".IDX", 565248, 0xd782a140ca92bbe9ull},
                                                  {".BLB", 1696256, 0x940d603559af7d90ull}};

INSTANTIATE_TEST_SUITE_P(
    Modes, FormatIdentityTest,
    ::testing::Values(TFormatCase{"Exclusive",
                                  true,
                                  false,
                                  kExclusiveFiles},
                      TFormatCase{"ExclusiveCreatedOpen",
                                  true,
                                  false,
                                  kExclusiveFiles,
                                  true},
                      TFormatCase{"ExclusiveInOrder",
                                  true,
                                  false,
                                  {{".DAT", 501223, 0x9af4fef213388d69ull},
                                   {".IDX", 610304, 0x24657798aa6b4bd8ull},
                                   {".BLB", 1696256, 0x42e2215ed4953d76ull}},
                                  false,
                                  true},
                      TFormatCase{"Shared",
                                  false,
                                  false,
                                  {{".DAT", 501223, 0x87b6abf5b11bee2eull},
                                   {".IDX", 565248, 0x6f1d7a642d5a5ca6ull},
                                   {".BLB", 1696256, 0x8fb3207626a3a1c1ull}}},
                      TFormatCase{"SharedEnciphered",
                                  false,
                                  true,
                                  {{".DAT", 501223, 0xb8508b1640e369b5ull},
                                   {".IDX", 565248, 0x6e7664bef03596d6ull},
                                   {".BLB", 1696256, 0x4403c036cbcb8e45ull}}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace orrisel::engine
