/*
 * Tests the memo BLOB stream against a real entry table, with TableHost standing in for the
 * dataset. TableHost holds a copy of the current record, the dataset state, the set of modified
 * field numbers and the names of fields reported as changed. Each test starts from one entry
 * created in SetUp and sets the host's state to dsEdit before opening a writing stream. Post
 * writes the record buffer back to the table and fetches it again. ReadAll opens its own read-mode
 * stream, so it sees whatever the host's record and any open BLOB hold at that moment.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "../../tools/LedgerTable.h"
#include "../BaseScratchDir.h"
#include "engine/table/DataFile.h"
#include "engine/dataset/DbBlobStream.h"
#include "engine/base/DbEngineError.h"
#include "platform/data/DatabaseError.h"

namespace orrisel::engine {
namespace {

// The dataset's side of the stream over a real entry table with a memo: one
// record buffer edited the way the dataset edits its active record.
class TableHost : public TDbBlobHost {
public:
    explicit TableHost(TDataFile& table) : table_(table) {}

    TDataFileFields& BlobTableFields() override { return table_.Fields(); }
    // An empty buffer is handed out as null; WithoutARecordTheStreamIsClosed clears record to get
    // a stream that never opens.
    std::uint8_t* BlobRecordBuffer() override { return record.empty() ? nullptr : record.data(); }
    data::TDataSetState BlobDataSetState() const override { return state; }
    bool BlobModified(std::uint16_t fieldNo) const override { return modified.count(fieldNo) != 0; }
    void SetBlobModified(std::uint16_t fieldNo) override { modified.insert(fieldNo); }
    void BlobFieldChanged(data::TField& field) override { changes.push_back(field.FieldName()); }

    // Copies the table's current record into the host buffer and returns to browse, as the dataset
    // does when it refreshes its active record.
    void Fetch() {
        const std::uint8_t* current = table_.CurrentRecordBuffer();
        record.assign(current, current + table_.GetRecordSize());
        state = data::dsBrowse;
    }
    void Post() {
        // Writes the edited buffer back, forgets the modified fields, then fetches again so the
        // buffer holds what the table actually stored.
        table_.ModifyRecord(record.data(), false, true);
        modified.clear();
        Fetch();
    }

    std::vector<std::uint8_t> record;
    data::TDataSetState state = data::dsBrowse;
    std::set<std::uint16_t> modified;
    std::vector<std::string> changes;

private:
    TDataFile& table_;
};

class DbBlobStreamTest : public EngineScratchTest<> {
protected:
    void SetUp() override {
        EngineScratchTest<>::SetUp();
        table_.SetFileName(Name("Entry"));
        table_.SetExclusive(true);
        table_.CreateTable(ledger::EntryTable(true));
        table_.OpenTable();
        table_.InsertRecord(ledger::Entry(table_, 1).data());
        // The entry with RecNo 1 must be current before Fetch copies its bytes.
        table_.SetCurrentRecord(ledger::FindRecNo(table_, 1));
        host_.Fetch();
        memo_.SetFieldName("Memo");
        memo_.SetFieldNo(ledger::Memo);
    }
    void TearDown() override {
        table_.CloseTable();
        EngineScratchTest<>::TearDown();
    }
    std::string ReadAll() {
        TDbBlobStream stream(memo_, data::bmRead, host_);
        // Asks for up to 64 bytes and cuts the string to the count Read returns, so an empty memo
        // gives "".
        std::string text(64, '\0');
        text.resize(static_cast<std::size_t>(stream.Read(text.data(), 64)));
        return text;
    }
    static void Put(TDbBlobStream& stream, const std::string& text) {
        // A write counts as whole only when Write reports every byte of the text.
        EXPECT_EQ(stream.Write(text.data(), static_cast<std::int32_t>(text.size())), static_cast<std::int32_t>(text.size()));
    }

    TDataFile table_;
    TableHost host_{table_};
    data::TMemoField memo_{nullptr};
};

TEST_F(DbBlobStreamTest, AnEmptyMemoReadsNothingAndWritingNeedsAnEditableField) {
    EXPECT_EQ(ReadAll(), "");
    auto message = [&](data::TBlobStreamMode mode) {
        try {
            // Only constructing the stream is checked; the lambda gives "" when the mode is
            // accepted.
            TDbBlobStream stream(memo_, mode, host_);
        } catch (const data::EDatabaseError& e) {
            return std::string(e.what());
        }
        return std::string();
    };
    EXPECT_EQ(message(data::bmWrite), "Dataset not in edit or insert mode");
    EXPECT_EQ(message(data::bmReadWrite), "Dataset not in edit or insert mode");
    host_.state = data::dsEdit;
    memo_.SetReadOnly(true);
    EXPECT_EQ(message(data::bmWrite), "Field 'Memo' cannot be modified");
    memo_.SetReadOnly(false);
    // None of the refused opens reported a field change.
    EXPECT_TRUE(host_.changes.empty());
}

TEST_F(DbBlobStreamTest, WritesStayOpenAcrossStreamsUntilThePost) {
    host_.state = data::dsEdit;
    {
        TDbBlobStream stream(memo_, data::bmWrite, host_);
        Put(stream, "Thanksgiving offering");
    }
    EXPECT_TRUE(host_.BlobModified(ledger::Memo));
    EXPECT_EQ(host_.changes, std::vector<std::string>{"Memo"});
    // A second stream of the same edit uses the BLOB still open.
    EXPECT_EQ(ReadAll(), "Thanksgiving offering");
    {
        TDbBlobStream stream(memo_, data::bmWrite, host_);
        // The BLOB held 21 bytes from the first stream, yet the end is at 0 here.
        EXPECT_EQ(stream.Seek(0, data::soFromEnd), 0) << "write mode empties the BLOB first";
        Put(stream, "Tithe");
        EXPECT_EQ(stream.Seek(0, data::soFromEnd), 5);
    }
    host_.Post();
    EXPECT_EQ(ReadAll(), "Tithe");
    // One change per writing stream; the ReadAll streams add none.
    EXPECT_EQ(host_.changes.size(), 2u) << "a read-only stream sends no change";
}

TEST_F(DbBlobStreamTest, ReadWriteSeeksAndTruncates) {
    host_.state = data::dsEdit;
    {
        TDbBlobStream stream(memo_, data::bmWrite, host_);
        Put(stream, "0123456789");
    }
    host_.Post();
    host_.state = data::dsEdit;
    {
        TDbBlobStream stream(memo_, data::bmReadWrite, host_);
        EXPECT_EQ(stream.Seek(0, data::soFromEnd), 10) << "read-write keeps the contents";
        // 10 - 6 = 4, so "ab" overwrites bytes 4 and 5; the reads then return "67" and "89" and
        // reach the end at 10.
        EXPECT_EQ(stream.Seek(-6, data::soFromCurrent), 4);
        Put(stream, "ab");
        char two[2];
        EXPECT_EQ(stream.Read(two, 2), 2);
        EXPECT_EQ(std::string(two, 2), "67");
        EXPECT_EQ(stream.Read(two, 2), 2);
        char rest[8];
        EXPECT_EQ(stream.Read(rest, 8), 0) << "at the end";
        // Cuts off "89"; from position 2, a read of 8 finds only 6 bytes and stops at 8.
        stream.SetSize(8);
        EXPECT_EQ(stream.Seek(0, data::soFromEnd), 8);
        stream.SetPosition(2);
        EXPECT_EQ(stream.Read(rest, 8), 6) << "the end comes early";
        EXPECT_EQ(stream.Position(), 8);
        // From a negative position, reads return 0 and a write throws BadBlobOffset.
        stream.SetPosition(-3);
        EXPECT_EQ(stream.Read(rest, 8), 0);
        try {
            stream.Write("x", 1);
            ADD_FAILURE() << "a write before the start";
        } catch (const EDbEngineError& e) {
            EXPECT_EQ(e.ErrorCode(), status::BadBlobOffset);
        }
    }
    host_.Post();
    // "0123" is kept, "ab" is written over "45", "67" is kept, and "89" is cut away.
    EXPECT_EQ(ReadAll(), "0123ab67");
}

TEST_F(DbBlobStreamTest, WithoutARecordTheStreamIsClosed) {
    // With an empty record BlobRecordBuffer returns null, so the stream stays closed: every
    // operation returns 0 and nothing is marked modified.
    host_.record.clear();
    host_.state = data::dsEdit;
    TDbBlobStream stream(memo_, data::bmWrite, host_);
    EXPECT_FALSE(stream.Opened());
    EXPECT_EQ(stream.Write("x", 1), 0);
    char c;
    EXPECT_EQ(stream.Read(&c, 1), 0);
    EXPECT_EQ(stream.Seek(0, data::soFromEnd), 0);
    EXPECT_FALSE(stream.Modified());
}

}  // namespace
}  // namespace orrisel::engine
