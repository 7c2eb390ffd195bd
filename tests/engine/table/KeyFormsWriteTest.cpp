#include <gtest/gtest.h>

#include <set>

#include "../CursorTestSupport.h"
#include "../IndexTestSupport.h"

namespace orrisel::engine {
namespace {

using namespace testing;

// Rows written through a table land their keys by the insert plan, which
// goes after the last insert's leaf where the key falls there, and changes
// replace keys next to the last delete's. On every key compression, with
// and without a locale, over indexes that are not unique (a name's keys
// differ only in their identity), case-insensitive, descending and with a
// descending field: after inserts of a few names in turn, deletes, changes
// and inserts into the freed slots, every index keeps every rule of a tree
// and holds exactly the live records.
class KeyFormsWriteTest : public CursorTest {};

TEST_F(KeyFormsWriteTest, EveryIndexHoldsTheLiveRecordsInOrder) {
    const std::vector<std::string> names = {"kim",  "Kim",  "\xB9\xDA", "lee",      "LEE", "co-op",
                                            "coop", "\xB1\xE8", "a",    "\xB1\xE8\xB9\xDA", "zz"};
    for (const std::uint16_t locale : {std::uint16_t{0}, std::uint16_t{1042}}) {
        for (const std::uint8_t compression : {0, 1, 2, 3}) {
            SCOPED_TRACE("locale " + std::to_string(locale) + ", compression " + std::to_string(compression));
            TTableCreateArgs args = MemberTable(locale);
            TIndexDescriptor descending = MemberIndex("NAMEDESC", MemberName, false, true);
            descending.descending = 1;
            TIndexDescriptor fieldDescending = MemberIndex("AMOUNTDESC", MemberAmount, false, false);
            fieldDescending.fieldDescending[0] = 1;
            args.indexes.push_back(descending);
            args.indexes.push_back(fieldDescending);
            for (TIndexDescriptor& d : args.indexes) d.compression = compression;
            TDataFile table;
            table.SetFileName(Name(("Forms" + std::to_string(locale) + "-" + std::to_string(compression)).c_str()));
            table.SetExclusive(true);
            table.CreateTable(args);
            table.OpenTable();
            std::set<std::uint32_t> live;
            const auto insert = [&](std::int32_t id) {
                Insert(table, {id, names[static_cast<std::size_t>(id) % names.size()], (id * 7) % 50});
                live.insert(table.CurrentRecordNumber());
            };
            for (std::int32_t id = 1; id <= 1200; ++id) insert(id);
            for (std::uint32_t number = 9; number <= 1200; number += 9) {
                table.SetCurrentRecord(number);
                table.DeleteRecord(true);
                live.erase(number);
            }
            for (std::uint32_t number = 4; number <= 1200; number += 4) {
                if (live.count(number) == 0) continue;
                table.SetCurrentRecord(number);
                const auto id = static_cast<std::int32_t>(number);
                table.ModifyRecord(MemberRecord(table, {id, names[(number / 4) % names.size()], id % 3}).data(), false, true);
            }
            for (std::int32_t id = 2001; id <= 2200; ++id) insert(id);
            ASSERT_EQ(table.GetPhysicalRecordCount(), 1200u + 200u - 1200u / 9);
            TIndexFile& index = table.IndexFile();
            for (int slot = 0; slot <= index.GetSecondaryIndexCount(); ++slot) {
                SCOPED_TRACE("index " + std::to_string(slot));
                index.SetCurrentIndex(static_cast<std::uint8_t>(slot));
                const TTreeShape shape = CheckTree(index);
                std::set<std::uint32_t> held;
                for (const auto& entry : shape.entries) held.insert(entry.second);
                EXPECT_EQ(shape.entries.size(), live.size());
                EXPECT_EQ(held, live);
            }
        }
    }
}

}  // namespace
}  // namespace orrisel::engine
