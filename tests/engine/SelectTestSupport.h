/*
 * Builds small tables on disk for SELECT tests and reads query results back as text.
 * CreateTestTable turns each TTestColumn into a field numbered by its position, opens the new
 * table exclusively and hands the rows to AppendTestRows, which writes each cell through PutText.
 * RowsText walks the rows from the table's current position and renders each field with FieldText.
 * TParams builds a parameter record separately, laying each field out as a null byte followed by
 * its value bytes.
 */
#pragma once
// Small tables for SELECT tests: fields of a few types, rows given as text
// ("" for null), and a result read back as text.
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "../tools/LedgerTable.h"
#include "BaseScratchDir.h"
#include "engine/sql/DataQuery.h"
#include "engine/base/DbSession.h"
#include "engine/base/ValueConvert.h"
#include "engine/table/DataFileCursor.h"

namespace orrisel::engine::testing {

struct TTestColumn {
    const char* name;
    std::uint8_t type;  // fieldtype Int32, Float, String or Date
    std::uint8_t size = 0;
    std::uint8_t subType = 0;
};

using TTestRows = std::vector<std::vector<std::string>>;

// One field's value written from text: integers, floats, strings and dates
// as day numbers.
inline void PutText(TDataFile& table, std::uint16_t n, std::uint8_t* record, const std::string& text) {
    // An empty cell always becomes null, so these helpers cannot store an empty string.
    if (text.empty()) {
        table.Fields().PutField(TFieldList::Stored, n, record, nullptr, true);
        return;
    }
    // Strings are cut at 255 bytes, so the zeroed last byte of this buffer always ends them.
    std::uint8_t value[256] = {};
    // Field numbers start at 1, so field n is entry n - 1 of the stored fields.
    const EngineFieldDescriptor& field = table.StoredFields()[n - 1];
    if (field.fieldType == fieldtype::Float) {
        const double d = std::stod(text);
        std::memcpy(value, &d, sizeof d);
    } else if (field.fieldType == fieldtype::String) {
        std::memcpy(value, text.data(), std::min<std::size_t>(text.size(), 255));
    } else {
        const std::int32_t i = std::stoi(text);
        std::memcpy(value, &i, sizeof i);
    }
    table.Fields().PutField(TFieldList::Stored, n, record, value, true);
}

inline void AppendTestRows(TDataFile& table, const TTestRows& rows) {
    std::vector<std::uint8_t> record(table.GetRecordSize());
    for (const auto& row : rows) {
        // The buffer is zeroed for every row, so bytes of the previous row cannot remain in it.
        std::fill(record.begin(), record.end(), 0);
        table.Fields().InitRecord(record.data());
        // Cells go to fields 1, 2, ... in order; a row shorter than the columns leaves the
        // remaining fields as InitRecord set them.
        for (std::size_t i = 0; i < row.size(); ++i) PutText(table, static_cast<std::uint16_t>(i + 1), record.data(), row[i]);
        table.InsertRecord(record.data());
    }
}

inline void CreateTestTable(const std::string& file, const std::vector<TTestColumn>& columns, const TTestRows& rows,
                            std::vector<TIndexDescriptor> indexes = {}) {
    TTableCreateArgs args;
    for (std::size_t i = 0; i < columns.size(); ++i) {
        args.fields.push_back(ledger::Field(static_cast<std::uint16_t>(i + 1), columns[i].name, columns[i].type,
                                            columns[i].size, columns[i].subType));
    }
    args.indexes = std::move(indexes);
    // With no indexes given, the table is marked as having no primary index, but one unnamed index
    // with no fields is still passed in.
    args.noPrimaryIndex = args.indexes.empty();
    if (args.noPrimaryIndex) args.indexes.push_back(ledger::Index("", {}, false));
    TDataFile table;
    table.SetFileName(file);
    table.SetExclusive(true);
    table.CreateTable(args);
    table.OpenTable();
    AppendTestRows(table, rows);
}

inline std::string FieldText(TDataFile& table, std::uint16_t n, const std::uint8_t* record) {
    EngineFieldDescriptor field;
    table.Fields().GetFieldDescriptor(TFieldList::Logical, n, field);
    std::uint8_t value[256] = {};
    bool isNull = true;
    table.Fields().GetField(TFieldList::Logical, n, record, value, isNull);
    // Output uses "NULL" for null, while input rows use "" for it.
    if (isNull) return "NULL";
    char text[64];
    switch (field.fieldType) {
        case fieldtype::String: return reinterpret_cast<const char*>(value);
        case fieldtype::Float: {
            double d = 0;
            std::memcpy(&d, value, sizeof d);
            // %g keeps six significant digits, so 3.14159265 shows as "3.14159" and 1e20 as
            // "1e+20".
            std::snprintf(text, sizeof text, "%g", d);
            return text;
        }
        case fieldtype::Bcd: {
            std::int64_t b = 0;
            std::memcpy(&b, value, sizeof b);
            std::snprintf(text, sizeof text, "%g", BcdValueToFloat(b));
            return text;
        }
        case fieldtype::Int16: {
            std::int16_t i = 0;
            std::memcpy(&i, value, sizeof i);
            return std::to_string(i);
        }
        // Int32, Date and any other type not named above are read as a 32-bit integer.
        default: {
            std::int32_t i = 0;
            std::memcpy(&i, value, sizeof i);
            return std::to_string(i);
        }
    }
}

// A parameter record as the query component hands it over: each field's
// null byte, then its bytes.
struct TParams {
    std::vector<EngineFieldDescriptor> fields;
    std::vector<std::uint8_t> record;

    // nullptr: a null value.
    void Add(std::uint8_t type, std::uint8_t size, const void* value) {
        EngineFieldDescriptor f;
        f.fieldType = type;
        f.physicalSize = size;
        // The offset is the field's null byte, and its value follows at offset + 1: a first Add of
        // size 4 fills bytes 0 to 4, and the next field starts at offset 5.
        f.offset = static_cast<std::uint16_t>(record.size());
        record.resize(record.size() + 1 + size, 0);
        if (value != nullptr) {
            // A present value sets its flag to 1; a null leaves both the flag and the value bytes
            // zero.
            record[f.offset] = 1;
            std::memcpy(record.data() + f.offset + 1, value, size);
        }
        fields.push_back(f);
    }
    // A string with its terminating zero.
    void AddText(const std::string& text) {
        Add(fieldtype::String, static_cast<std::uint8_t>(text.size() + 1), text.c_str());
    }
};

// The rows from the table's current position on, "a|b" each, "; " between.
inline std::string RowsText(TDataFile& table) {
    std::vector<std::uint8_t> record(table.GetRecordSize());
    std::string out;
    const std::uint16_t fields = table.Fields().GetFieldCount();
    // A fresh cursor is built for every row, so the reading position must advance through the
    // table itself.
    while (TDataFileCursor(table).GetNextRecord(record.data()) == status::Ok) {
        if (!out.empty()) out += "; ";
        // Fields are joined by "|" and rows by "; ", as in "1|abc; 2|NULL".
        for (std::uint16_t n = 1; n <= fields; ++n) out += (n > 1 ? "|" : "") + FieldText(table, n, record.data());
    }
    return out;
}

}  // namespace orrisel::engine::testing
