#pragma once
// What a table shows when read whole, for the tests of the state its close
// leaves to the next open in the session: every row in every order (physical
// and each index), with the key or slot the cursor stands on, and the same
// read in a session of its own, which has kept nothing.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/DbSession.h"
#include "engine/base/DbStatus.h"
#include "engine/format/IndexFormat.h"
#include "engine/index/IndexFile.h"
#include "engine/table/DataFile.h"
#include "engine/table/DataFileCursor.h"

namespace orrisel::engine::testing {

struct TOpenMode {
    bool exclusive = false;
    bool readOnly = false;
};

struct TTableRead {
    // One line per row and order: the order, the bookmark, the record bytes.
    std::vector<std::string> rows;
    // Index pages the open read from its file.
    std::uint32_t pagesRead = 0;
    // Runs of record slots it read from its data file.
    std::uint32_t slotReads = 0;
};

inline void OpenIn(TDataFile& table, const std::string& path, TOpenMode mode) {
    table.SetFileName(path);
    table.SetExclusive(mode.exclusive);
    table.SetReadOnly(mode.readOnly);
    table.OpenTable();
}

// Reads the open table whole.
inline TTableRead ReadWhole(TDataFile& table) {
    TTableRead read;
    TDataFileCursor cursor(table);
    std::vector<int> orders{idx::NoIndex};
    for (int n = 0; n <= cursor.GetSecondaryIndexCount(); ++n) orders.push_back(n);
    std::vector<std::uint8_t> record(table.GetRecordSize());
    for (int order : orders) {
        cursor.SwitchToIndexNumber(order);
        cursor.First();
        while (cursor.GetNextRecord(record.data()) == status::Ok) {
            const std::vector<std::uint8_t> mark = cursor.GetBookmark();
            std::string line = std::to_string(order) + ":";
            line.append(mark.begin(), mark.end());
            line += '|';
            line.append(record.begin(), record.begin() + table.Header().recordSize);
            read.rows.push_back(std::move(line));
        }
    }
    read.pagesRead = table.IndexFile().PagesRead();
    read.slotReads = table.SlotReads();
    return read;
}

inline TTableRead ReadWhole(const std::string& path, TOpenMode mode) {
    TDataFile table;
    OpenIn(table, path, mode);
    TTableRead read = ReadWhole(table);
    table.CloseTable();
    return read;
}

// Runs `work` in a session of its own, which has kept nothing (as another
// program would); the current session and what it kept stay.
inline void InFreshSession(const std::function<void()>& work) {
    TFileSession* current = CurrentEngineSession();
    std::unique_ptr<TFileSession> fresh = CreateEngineSession();
    SetEngineSession(fresh.get());
    try {
        work();
    } catch (...) {
        SetEngineSession(current);
        throw;
    }
    SetEngineSession(current);
    FreeEngineSession(fresh);
}

inline TTableRead ReadInFreshSession(const std::string& path, TOpenMode mode) {
    TTableRead read;
    InFreshSession([&] { read = ReadWhole(path, mode); });
    return read;
}

}  // namespace orrisel::engine::testing
