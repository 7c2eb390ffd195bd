#include <gtest/gtest.h>

#include <filesystem>

#include "../CursorTestSupport.h"
#include "../DataFileTestSupport.h"
#include "engine/base/BufferPool.h"
#include "engine/base/DbSession.h"

namespace orrisel::engine {
namespace {

using namespace testing;
using Bytes = std::vector<std::uint8_t>;

// The buffers a session lends come back holding their last user's bytes.
// Tables that take them (record runs, the read-only cursor's run and kept
// records, the journal's record) must write every byte they then read or
// store: the same writes and reads with a pool full of buffers of marker
// bytes and with an empty pool leave the same files and show the same records.
class SessionBufferTest : public CursorTest {
protected:
    // As many buffers as the pool keeps, each as large as its bound allows.
    static void FillPool(bool marked) {
        TBufferPool& pool = GetEngineSession().Buffers();
        pool.Clear();
        if (!marked) return;
        for (std::size_t i = 0; i < TBufferPool::MaxBuffers; ++i) {
            TBufferPool::TBuffer buffer(TBufferPool::DefaultBound / TBufferPool::MaxBuffers, 0xA5);
            pool.Give(buffer);
        }
    }
    // Every record a walk hands out, whole.
    static std::vector<Bytes> Records(TDataFile& table, bool forward) {
        std::vector<Bytes> records;
        Bytes buffer(table.GetRecordSize());
        TDataFileCursor cursor(table);
        if (forward) cursor.First();
        else cursor.Last();
        while ((forward ? cursor.GetNextRecord(buffer.data()) : cursor.GetPriorRecord(buffer.data())) == status::Ok)
            records.push_back(buffer);
        return records;
    }

    struct TOutcome {
        std::vector<std::vector<Bytes>> walks;
        Bytes data, index;
    };
    // A shared table written in a batch and record by record, with deletes,
    // changes and slots taken again; then read by a read-only handle through
    // a filter that keeps its records, in key and physical order.
    TOutcome Run(const char* name, bool marked) {
        TOutcome out;
        {
            FillPool(marked);
            TDataFile writer;
            Create(writer, MemberTable(), name);
            writer.BeginWriteBatch();
            for (std::int32_t id = 1; id <= 300; ++id) Insert(writer, {id, "N" + std::to_string(id), id % 10});
            writer.EndWriteBatch();
            for (std::int32_t id = 301; id <= 320; ++id) Insert(writer, {id, {}, id});
            for (std::int32_t id = 7; id <= 320; id += 7) {
                writer.SetCurrentRecord(static_cast<std::uint32_t>(id));
                writer.DeleteRecord(true);
            }
            for (std::int32_t id = 5; id <= 320; id += 5) {
                if (id % 7 == 0) continue;
                writer.SetCurrentRecord(static_cast<std::uint32_t>(id));
                writer.ModifyRecord(MemberRecord(writer, {id, "M" + std::to_string(id), {}}).data(), false, true);
            }
            for (std::int32_t id = 401; id <= 410; ++id) Insert(writer, {id, "R", id});
            writer.CloseTable();
        }
        {
            FillPool(marked);
            TDataFile reader;
            reader.SetFileName(Name(name));
            reader.SetReadOnly(true);
            reader.OpenTable();
            EXPECT_TRUE(reader.ReadsPastCache());
            TFilter* handle = nullptr;
            EXPECT_EQ(TDataFileCursor(reader).AddFilter(MemberCondition("NOT (Name LIKE '%3%')"), false, handle), status::Ok);
            EXPECT_EQ(TDataFileCursor(reader).ActivateFilter(handle), status::Ok);
            out.walks.push_back(Records(reader, true));
            out.walks.push_back(Records(reader, false));
            TDataFileCursor(reader).SwitchToIndexNumber(idx::NoIndex);
            out.walks.push_back(Records(reader, true));
            EXPECT_EQ(TDataFileCursor(reader).DeactivateFilter(nullptr), status::Ok);
            out.walks.push_back(Records(reader, false));
            reader.CloseTable();
        }
        out.data = FileBytes(Name(name) + ".DAT");
        // The header's stamp of the last write (8 bytes at 27) differs from run to run.
        if (out.data.size() >= 35) std::fill(out.data.begin() + 27, out.data.begin() + 35, std::uint8_t{0});
        out.index = FileBytes(Name(name) + ".IDX");
        return out;
    }
};

TEST_F(SessionBufferTest, BuffersFullOfAnotherUsersBytesChangeNothingWrittenOrRead) {
    const TOutcome clean = Run("Clean", false);
    const TOutcome marked = Run("Marked", true);
    ASSERT_FALSE(clean.walks.front().empty());
    ASSERT_FALSE(clean.data.empty());
    EXPECT_EQ(marked.walks, clean.walks);
    EXPECT_EQ(marked.data, clean.data);
    EXPECT_EQ(marked.index, clean.index);
}

}  // namespace
}  // namespace orrisel::engine
