// Rows appended to a table whose indexes are built once all are in (a
// statement's temporary result) take one write frame for the whole run.
// Each run is checked against the same rows appended one at a time through
// AppendRecord under TAppendsIndexedAfter, which takes every row's own
// insert: both tables' files must hold the same bytes, whether the rows
// stay in the record cache or outgrow it and go to the file, and whatever
// write fails in the middle.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "../BaseScratchDir.h"
#include "../FaultyDiskIo.h"
#include "../IndexTestSupport.h"
#include "../SelectTestSupport.h"
#include "engine/base/DbEngineError.h"
#include "engine/format/DataFileHeader.h"
#include "engine/index/IndexKey.h"
#include "platform/os/Cp949.h"

namespace orrisel::engine {
namespace {

namespace fs = std::filesystem;
namespace ft = fieldtype;
using testing::TDiskOp;
using testing::TFaultyDiskScope;

// Seq (primary), Name (Korean texts and nulls, an index that repeats its
// keys), a memo-length Note and an Amount with nulls.
const std::vector<testing::TTestColumn> Columns = {
    {"Seq", ft::Int32}, {"Name", ft::String, 20}, {"Note", ft::String, 200}, {"Amount", ft::Float}};

testing::TTestRows MakeRows(std::size_t count, unsigned seed) {
    const char* names[] = {"김철수", "이영희", "박민수", "최지영", "정하늘", "Kim", "lee"};
    std::mt19937 rng(seed);
    std::vector<int> seqs(count);
    for (std::size_t i = 0; i < count; ++i) seqs[i] = static_cast<int>(i) * 3 + 1;
    std::shuffle(seqs.begin(), seqs.end(), rng);
    testing::TTestRows rows;
    for (std::size_t i = 0; i < count; ++i) {
        const std::string name = i % 11 == 0 ? "" : os::Utf8ToCp949(names[rng() % 7]);
        std::string note(i % 5 == 0 ? 199 : rng() % 60, ' ');
        for (char& c : note) c = static_cast<char>('a' + rng() % 26);
        if (i % 7 == 0) note = os::Utf8ToCp949("감사 헌금 ") + note.substr(0, 150);
        const std::string amount = i % 13 == 0 ? "" : std::to_string(static_cast<int>(rng() % 100000) - 500);
        rows.push_back({std::to_string(seqs[i]), name, note, amount});
    }
    return rows;
}

std::string FileBytes(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A data file's bytes with the time of its last write left out: the two
// tables are written moments apart.
std::string Unstamped(const std::string& name) {
    std::string bytes = FileBytes(name);
    DataFileHeaderBytes header{};
    if (bytes.size() < header.size()) return bytes;
    std::copy_n(bytes.begin(), header.size(), header.begin());
    DataFileHeader decoded = DecodeDataFileHeader(header, name);
    decoded.lastWriteStamp = 0;
    header = EncodeDataFileHeader(decoded);
    std::copy(header.begin(), header.end(), bytes.begin());
    return bytes;
}

class HeldAppendTest : public EngineScratchTest<> {
protected:
    // A new table of Columns, its indexes empty, open as a statement's
    // result is: this handle's alone, gone at its close.
    void Open(TDataFile& table, const char* leaf) {
        testing::CreateTestTable(Name(leaf), Columns, {},
                                 {ledger::Index("", {1}, true), ledger::Index("NAME", {2}, false),
                                  ledger::Index("NOTE", {3, 2}, false)});
        table.SetFileName(Name(leaf));
        table.SetExclusive(true);
        table.SetDeleteOnClose(true);
        table.OpenTable();
    }
    static std::vector<std::vector<std::uint8_t>> Records(TDataFile& table, const testing::TTestRows& rows) {
        std::vector<std::vector<std::uint8_t>> records;
        for (const auto& row : rows) {
            std::vector<std::uint8_t>& record = records.emplace_back(table.GetRecordSize(), 0);
            table.Fields().InitRecord(record.data());
            for (std::size_t i = 0; i < row.size(); ++i)
                testing::PutText(table, static_cast<std::uint16_t>(i + 1), record.data(), row[i]);
        }
        return records;
    }
    // The rows in one run; `builtSlot`: that index's keys handed in as a
    // statement builds them (from the row before it has its identity).
    static void AppendAtOnce(TDataFile& table, const testing::TTestRows& rows, bool ascending, int builtSlot) {
        const auto records = Records(table, rows);
        std::vector<const std::uint8_t*> pointers;
        for (const auto& r : records) pointers.push_back(r.data());
        std::vector<std::vector<std::uint8_t>> keys;
        if (builtSlot >= 0) {
            const TKeyLayout* layout = table.IndexFile().SlotLayout(static_cast<std::uint8_t>(builtSlot));
            ASSERT_NE(layout, nullptr);
            for (const auto& r : records) {
                keys.emplace_back(idx::MaxKeySize + 4, 0);
                ASSERT_TRUE(BuildRecordKey(*layout, {r.data(), r.size()}, keys.back().data()));
            }
        }
        const auto built = [&](std::size_t row, std::uint8_t slot) -> const std::uint8_t* {
            return slot == builtSlot ? keys[row].data() : nullptr;
        };
        table.AppendRecordsIndexedAfter(pointers, ascending,
                                        builtSlot >= 0 ? TDataFile::TBuiltKeys(built) : TDataFile::TBuiltKeys{});
    }
    // The general path: each row its own insert, the keys held the same way.
    static void AppendOneByOne(TDataFile& table, const testing::TTestRows& rows) {
        const auto records = Records(table, rows);
        TDataFile::TAppendsIndexedAfter appends(table);
        for (const auto& r : records) table.AppendRecord(r.data());
        appends.Build();
    }
    // Both tables flushed: the same bytes in the data and index files, and
    // the same rows read back in primary order.
    static void ExpectSameTables(TDataFile& atOnce, TDataFile& oneByOne) {
        for (TDataFile* t : {&atOnce, &oneByOne}) t->FlushBuffers(false, true, true);
        EXPECT_EQ(atOnce.CurrentRecordNumber(), oneByOne.CurrentRecordNumber());
        EXPECT_TRUE(Unstamped(atOnce.FileName()) == Unstamped(oneByOne.FileName())) << "data file";
        EXPECT_TRUE(FileBytes(atOnce.IndexFile().FileName()) == FileBytes(oneByOne.IndexFile().FileName()))
            << "index file";
        for (TDataFile* t : {&atOnce, &oneByOne}) {
            t->IndexFile().SetCurrentIndex(idx::PrimarySlot);
            TDataFileCursor(*t).First();
        }
        EXPECT_EQ(testing::RowsText(atOnce), testing::RowsText(oneByOne));
    }
};

TEST_F(HeldAppendTest, RowsAppendedAtOnceLeaveTheFilesOfRowsAppendedOneByOne) {
    struct TCase {
        const char* what;
        std::size_t count;
        bool ascending;  // rows sorted by Seq and said to be
        int builtSlot;   // -1: no key handed in
    };
    // The record cache holds some 500 of these rows: 3000 go to the file
    // while they are appended.
    const TCase cases[] = {
        {"two rows", 2, false, -1},        {"a page's worth", 60, false, -1},
        {"keys handed in", 60, false, 2},  {"ascending", 300, true, 0},
        {"to the file", 3000, false, 1},   {"to the file ascending", 3000, true, 0},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        testing::TTestRows rows = MakeRows(c.count, static_cast<unsigned>(c.count) + 7);
        if (c.ascending)
            std::sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return std::stoi(a[0]) < std::stoi(b[0]); });
        TDataFile atOnce, oneByOne;
        Open(atOnce, "AtOnce");
        Open(oneByOne, "OneByOne");
        AppendAtOnce(atOnce, rows, c.ascending, c.builtSlot);
        AppendOneByOne(oneByOne, rows);
        EXPECT_EQ(atOnce.IndexFile().HeaderRecordCount(), c.count);
        ExpectSameTables(atOnce, oneByOne);
        // A second run finds keys in the indexes: it takes the inserts.
        const testing::TTestRows more = MakeRows(5, 99);
        testing::TTestRows shifted;
        for (auto row : more) {
            row[0] = std::to_string(std::stoi(row[0]) + 100000);
            shifted.push_back(row);
        }
        AppendAtOnce(atOnce, shifted, false, -1);
        for (const auto& r : Records(oneByOne, shifted)) oneByOne.AppendRecord(r.data());
        ExpectSameTables(atOnce, oneByOne);
        atOnce.CloseTable();
        oneByOne.CloseTable();
    }
}

// A write to make room in the record cache fails in the middle of the run:
// the caller is told, and both ways leave the rows before the failed one,
// indexed, and nothing of it, whichever of the data file's writes fails (an
// index write failing in the build damages the table either way).
TEST_F(HeldAppendTest, AFailedWriteInTheMiddleLeavesWhatTheOneByOneAppendsLeave) {
    const testing::TTestRows rows = MakeRows(1500, 11);
    long writes = 0;
    {
        TFaultyDiskScope disk;
        TDataFile table;
        Open(table, "Count");
        disk.plan.Arm(TDiskOp::Write, 0, 0, ".DAT");
        AppendAtOnce(table, rows, false, -1);
        writes = disk.plan.Calls(TDiskOp::Write);
        table.CloseTable();
    }
    ASSERT_GE(writes, 2) << "the rows outgrow the record cache";
    for (long n = 1; n <= writes; ++n) {
        SCOPED_TRACE("write " + std::to_string(n) + " of " + std::to_string(writes));
        TFaultyDiskScope disk;
        TDataFile atOnce, oneByOne;
        Open(atOnce, "AtOnce");
        Open(oneByOne, "OneByOne");
        disk.plan.Arm(TDiskOp::Write, n, 1, ".DAT");
        EXPECT_EQ(StatusOf([&] { AppendAtOnce(atOnce, rows, false, -1); }), status::WriteError);
        disk.plan.Arm(TDiskOp::Write, n, 1, ".DAT");
        EXPECT_EQ(StatusOf([&] { AppendOneByOne(oneByOne, rows); }), status::WriteError);
        disk.plan.Disarm();
        EXPECT_EQ(atOnce.IndexFile().HeaderRecordCount(), oneByOne.IndexFile().HeaderRecordCount());
        EXPECT_LT(atOnce.IndexFile().HeaderRecordCount(), rows.size());
        ExpectSameTables(atOnce, oneByOne);
        atOnce.CloseTable();
        oneByOne.CloseTable();
    }
}

}  // namespace
}  // namespace orrisel::engine
