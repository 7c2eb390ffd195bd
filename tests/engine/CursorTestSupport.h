/*
 * Callers build a table from MemberTable, fill it with MemberRecord through Insert, and read it
 * back through Walk, whose Ids come from IdOf. Create makes the file inside the test's scratch
 * directory, so each test starts with a new file. MemberCondition type-checks text against the
 * same three field numbers the records use. The fixture's format settings scope is built when the
 * fixture is constructed and lasts through every helper call of the test.
 */
#pragma once
// A small member table (Id primary, Name and Amount with secondary indexes)
// for the cursor and record filter tests, and helpers that walk a cursor.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "BaseScratchDir.h"
#include "ExprTestSupport.h"
#include "engine/table/DataFile.h"
#include "engine/table/DataFileCursor.h"
#include "engine/base/DbEngineError.h"
#include "engine/base/EngineFormatSettings.h"
#include "engine/index/IndexFile.h"
#include "engine/format/RecordSlot.h"
#include "engine/format/StoredBytes.h"
#include "engine/base/ValueConvert.h"
#include "engine/expr/ExprError.h"
#include "engine/expr/ExprTypeCheck.h"

namespace orrisel::engine::testing {

// Records are read and written through StoredFields()[number - 1], so these numbers must follow
// the order of args.fields in MemberTable.
enum : std::uint16_t { MemberId = 1, MemberName, MemberAmount };
// These are positions in args.indexes: 0 holds the primary index on Id, then NAME, NAMECI and
// AMOUNT in that order.
enum : int { IdxName = 1, IdxNameCi = 2, IdxAmount = 3 };

// Only the first key field is set, so every index built here covers a single column.
inline TIndexDescriptor MemberIndex(const char* name, std::uint16_t field, bool unique, bool caseInsensitive) {
    TIndexDescriptor d;
    d.name = name;
    d.unique = unique ? 1 : 0;
    d.caseInsensitive = caseInsensitive ? 1 : 0;
    d.fieldNumbers[0] = field;
    return d;
}

inline TTableCreateArgs MemberTable(std::uint16_t localeId = 0, bool primary = true) {
    namespace ft = fieldtype;
    auto field = [](std::uint16_t n, const char* name, std::uint16_t type, std::uint8_t size) {
        EngineFieldDescriptor f;
        f.fieldNumber = n;
        f.name = name;
        f.fieldType = static_cast<std::uint8_t>(type);
        f.size = size;
        return f;
    };
    TTableCreateArgs args;
    args.format.localeId = localeId;
    args.fields = {field(MemberId, "Id", ft::Int32, 0), field(MemberName, "Name", ft::String, 30),
                   field(MemberAmount, "Amount", ft::Int32, 0)};
    // The primary index is the unique one with an empty name; the other three allow duplicate
    // keys.
    args.indexes = {MemberIndex("", MemberId, true, false), MemberIndex("NAME", MemberName, false, false),
                    MemberIndex("NAMECI", MemberName, false, true),
                    MemberIndex("AMOUNT", MemberAmount, false, false)};
    // Without a primary key, the three secondary indexes are dropped and the single remaining
    // entry is reset to a default descriptor.
    if (!primary) {
        args.noPrimaryIndex = true;
        args.indexes.resize(1);
        args.indexes[0] = TIndexDescriptor{};
    }
    return args;
}

struct Member {
    std::int32_t id;
    std::optional<std::string> name;
    std::optional<std::int32_t> amount;
};

// The record starts zero-filled, so a Member whose name or amount is empty leaves those field
// bytes as zeros.
inline std::vector<std::uint8_t> MemberRecord(TDataFile& table, const Member& m) {
    std::vector<std::uint8_t> record(table.GetRecordSize(), 0);
    std::uint8_t value[256] = {};
    StoreU32(value, static_cast<std::uint32_t>(m.id));
    StoreSlotField(record.data(), table.StoredFields()[MemberId - 1], value);
    if (m.name) {
        // Clearing the buffer zero-pads short names, and the copy stops at the field size of 30
        // bytes; "Kim" stores 3 bytes followed by zeros.
        std::memset(value, 0, sizeof value);
        std::memcpy(value, m.name->data(), std::min<std::size_t>(m.name->size(), 30));
        StoreSlotField(record.data(), table.StoredFields()[MemberName - 1], value);
    }
    if (m.amount) {
        StoreU32(value, static_cast<std::uint32_t>(*m.amount));
        StoreSlotField(record.data(), table.StoredFields()[MemberAmount - 1], value);
    }
    return record;
}

// A condition on the member table's columns, its types checked.
inline ExprNodePtr MemberCondition(const std::string& text) {
    ExprNodePtr tree = ParseText(text);
    // Field numbers match MemberId, MemberName and MemberAmount, so a checked condition reads the
    // same columns that MemberRecord writes.
    ExprFieldListBinder binder({{"Id", MemberId, ExprType::Int32, 0, 4, 0},
                                {"Name", MemberName, ExprType::String, 0, 31, 0},
                                {"Amount", MemberAmount, ExprType::Int32, 0, 4, 0}});
    CheckExpressionTypes(kSqlErrorCode, "ctx", *tree, binder);
    return tree;
}

inline std::int32_t IdOf(const TDataFile& table, const std::uint8_t* record) {
    return static_cast<std::int32_t>(LoadU32(SlotFieldValue(record, table.StoredFields()[MemberId - 1])));
}

class CursorTest : public EngineScratchTest<::testing::Test> {
protected:
    // The table is created with exclusive access, which is switched off before OpenTable, so the
    // table is opened shared; change detection is set before the open.
    void Create(TDataFile& table, const TTableCreateArgs& args, const char* name = "Member", bool strict = false) {
        table.SetFileName(Name(name));
        table.SetExclusive(true);
        table.CreateTable(args);
        table.SetExclusive(false);
        table.SetStrictChangeDetection(strict);
        table.OpenTable();
    }
    void Insert(TDataFile& table, const Member& m) { table.InsertRecord(MemberRecord(table, m).data()); }
    // The Ids from First to the end of the table, or from Last to its start.
    std::vector<std::int32_t> Walk(TDataFile& table, bool forward) {
        std::vector<std::int32_t> ids;
        std::vector<std::uint8_t> buffer(table.GetRecordSize());
        TDataFileCursor cursor(table);
        if (forward) cursor.First();
        else cursor.Last();
        // Any status other than Ok ends the walk, so the end of the table and a read error both
        // stop it.
        while ((forward ? cursor.GetNextRecord(buffer.data()) : cursor.GetPriorRecord(buffer.data())) == status::Ok)
            ids.push_back(IdOf(table, buffer.data()));
        return ids;
    }
    std::vector<std::int32_t> Forward(TDataFile& table) { return Walk(table, true); }
    std::vector<std::int32_t> Backward(TDataFile& table) { return Walk(table, false); }
    // Status of a raised engine error.
    template <typename F>
    static TStatus Raised(F&& work) {
        // Only engine errors are turned into a status; a call that raises nothing gives Ok, and
        // any other exception propagates to the test.
        try {
            work();
        } catch (const EDbEngineError& e) {
            return e.ErrorCode();
        }
        return status::Ok;
    }

    TFormatSettingsScope settings_{BuildFormatSettings(false, 0, 0)};
};

}  // namespace orrisel::engine::testing
