#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../../tools/LedgerTable.h"
#include "../BaseScratchDir.h"
#include "TableProbeProcess.h"
#include "engine/expr/ExprError.h"
#include "engine/expr/ExprParser.h"
#include "engine/expr/ExprTypeCheck.h"
#include "engine/table/DataFileCursor.h"

namespace orrisel::engine {
namespace {

// A read-only handle keeps the records its filter passed for the walk that
// follows. Here the writer deletes some of those kept records part-way
// through the walk and another process's inserts take their slots again:
// the rest of the walk, once the reader learns of it (a refresh, or at once
// with strict change detection), shows the new records in their place in key
// order and none of the deleted ones.
class KeptRecordsProcessTest : public EngineScratchTest<> {
protected:
    static ExprNodePtr KindIn() {
        TExpressionParser parser;
        parser.SetText("Kind = 'IN'");
        parser.NextToken();
        ExprNodePtr tree = parser.ParseCondition(15, "ctx");
        ExprFieldListBinder binder({{"Kind", ledger::Kind, ExprType::String, 0, 5, 0}});
        CheckExpressionTypes(kSqlErrorCode, "ctx", *tree, binder);
        return tree;
    }
    static std::vector<std::int32_t> Walk(TDataFile& table, bool fromFirst, int most = -1) {
        std::vector<std::int32_t> recNos;
        std::vector<std::uint8_t> buffer(table.GetRecordSize());
        TDataFileCursor cursor(table);
        if (fromFirst) cursor.First();
        while (most-- != 0 && cursor.GetNextRecord(buffer.data()) == status::Ok)
            recNos.push_back(ledger::RecNoOf(table, buffer.data()));
        return recNos;
    }
};

TEST_F(KeptRecordsProcessTest, SlotsAnotherProcessTookAgainShowTheirNewRecords) {
    for (const bool strict : {false, true}) {
        SCOPED_TRACE(strict ? "strict" : "not strict");
        const std::string path = Name(strict ? "EntryStrict" : "Entry");
        {
            TDataFile created;
            ledger::CreateEntryTable(created, path, false);
        }
        TDataFile writer, reader;
        writer.SetFileName(path);
        writer.OpenTable();
        writer.BeginWriteBatch();
        for (std::int32_t recNo = 1; recNo <= 300; ++recNo) writer.InsertRecord(ledger::Entry(writer, recNo).data());
        writer.EndWriteBatch();
        reader.SetFileName(path);
        reader.SetReadOnly(true);
        reader.SetStrictChangeDetection(strict);
        reader.OpenTable();
        ASSERT_TRUE(reader.ReadsPastCache());
        TFilter* handle = nullptr;
        ASSERT_EQ(TDataFileCursor(reader).AddFilter(KindIn(), false, handle), status::Ok);
        ASSERT_EQ(TDataFileCursor(reader).ActivateFilter(handle), status::Ok);
        std::vector<std::int32_t> walked = Walk(reader, true, 50);
        ASSERT_EQ(walked.size(), 50u);

        for (std::int32_t recNo = 100; recNo <= 104; ++recNo) {
            writer.SetCurrentRecord(ledger::FindRecNo(writer, recNo));
            writer.DeleteRecord(true);
        }
        TProbe inserter({"insert", path, "1001", "5"});
        EXPECT_EQ(inserter.Wait(), 0);
        if (!strict) reader.Refresh();

        const std::vector<std::int32_t> rest = Walk(reader, false);
        walked.insert(walked.end(), rest.begin(), rest.end());
        std::vector<std::int32_t> expected;
        for (std::int32_t recNo = 1; recNo <= 300; ++recNo)
            if (recNo < 100 || recNo > 104) expected.push_back(recNo);
        for (std::int32_t recNo = 1001; recNo <= 1005; ++recNo) expected.push_back(recNo);
        EXPECT_EQ(walked, expected);
        EXPECT_EQ(Walk(reader, true), expected);
        EXPECT_EQ(reader.GetPhysicalRecordCount(), 300u);  // the deleted slots were taken again
    }
}

}  // namespace
}  // namespace orrisel::engine
