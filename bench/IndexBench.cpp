// Index inserts and key lookups: our index file against SQLite's B-tree on
// the same keys (a WITHOUT ROWID table keyed by the same bytes), at 10^5 and
// 10^6 keys. One run; prints the times and `ratio: ours/peer` lines.
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "engine/base/DbSession.h"
#include "engine/index/IndexFile.h"
#include "engine/base/ValueConvert.h"

namespace {

using namespace orrisel::engine;
using Key = std::array<std::uint8_t, 5>;

// A minimal table for the index file. count is reported as the physical record count and is set to
// the number of inserts before the file is built. Only key field number 1 exists; any other number
// is refused.
class TBenchTable : public TIndexTable {
public:
    bool BeginRead() override { return false; }
    bool StrictChangeDetection() const override { return false; }
    std::uint32_t PhysicalRecordCount() const override { return count; }
    std::uint16_t LocaleId() const override { return 0; }
    std::uint16_t SortId() const override { return 0; }
    bool IsEncrypted() const override { return false; }
    bool KeyField(std::uint16_t number, TKeyFieldInfo& info) const override {
        if (number != 1) return false;
        info = {fieldtype::Int32, 4, 9, false};
        return true;
    }
    std::uint32_t count = 0;
};

// Builds a five-byte key: the first byte is 1 and the other four hold the sortable encoding of v.
// Both engines get the same bytes, so they see the same key order.
Key MakeKey(std::uint32_t v) {
    Key key{1};
    EncodeSortableInt32(static_cast<std::int32_t>(v), key.data() + 1);
    return key;
}

// Measures wall time with the steady clock, in seconds.
double Seconds(const std::function<void()>& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

struct Times {
    double insert = 0;
    double lookup = 0;
};

// v is both the key value and its record number. The insert time includes writing the dirty pages
// and the header, so the keys are in the file, which matches the SQLite COMMIT.
Times Ours(const std::string& dir, const std::vector<std::uint32_t>& inserts, const std::vector<std::uint32_t>& lookups) {
    TBenchTable table;
    table.count = static_cast<std::uint32_t>(inserts.size());
    TIndexFile file(table);
    file.SetExclusive(true);
    file.SetFileName(dir + "/Bench.IDX");
    file.CreateFile();
    TIndexDescriptor d;
    d.keySize = 5;
    d.unique = 1;
    d.fieldCount = 1;
    d.fieldNumbers[0] = 1;
    file.DefinePrimaryIndex(d);
    Times t;
    t.insert = Seconds([&] {
        for (std::uint32_t v : inserts) {
            const Key key = MakeKey(v);
            file.InsertKey(key.data(), v);
        }
        file.WriteDirtyPages();
        file.WriteHeader(false);
    });
    std::size_t found = 0;
    t.lookup = Seconds([&] {
        for (std::uint32_t v : lookups) {
            const Key key = MakeKey(v);
            found += file.Tree().FindExact(key.data(), key.size());
        }
    });
    // A shortfall is only reported. The times are still returned.
    if (found != lookups.size()) std::fprintf(stderr, "ours: %zu of %zu keys found\n", found, lookups.size());
    return t;
}

// Failures are printed and the message freed; the run goes on.
void Exec(sqlite3* db, const char* sql) {
    char* error = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
        std::fprintf(stderr, "sqlite: %s\n", error);
        sqlite3_free(error);
    }
}

// Synchronous writes and the journal are off, and all inserts share one transaction, so each
// engine's time is mostly its tree work.
Times Peer(const std::string& dir, const std::vector<std::uint32_t>& inserts, const std::vector<std::uint32_t>& lookups) {
    sqlite3* db = nullptr;
    sqlite3_open((dir + "/bench.sqlite").c_str(), &db);
    Exec(db, "PRAGMA synchronous=OFF; PRAGMA journal_mode=OFF; PRAGMA page_size=4096;");
    Exec(db, "CREATE TABLE k(key BLOB PRIMARY KEY, rec INTEGER) WITHOUT ROWID");
    Times t;
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO k VALUES(?, ?)", -1, &insert, nullptr);
    t.insert = Seconds([&] {
        Exec(db, "BEGIN");
        for (std::uint32_t v : inserts) {
            const Key key = MakeKey(v);
            // SQLITE_STATIC is valid here because key outlives the step and the reset in the same
            // iteration.
            sqlite3_bind_blob(insert, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
            sqlite3_bind_int64(insert, 2, v);
            sqlite3_step(insert);
            sqlite3_reset(insert);
        }
        Exec(db, "COMMIT");
    });
    sqlite3_finalize(insert);
    sqlite3_stmt* select = nullptr;
    sqlite3_prepare_v2(db, "SELECT rec FROM k WHERE key = ?", -1, &select, nullptr);
    std::size_t found = 0;
    t.lookup = Seconds([&] {
        for (std::uint32_t v : lookups) {
            const Key key = MakeKey(v);
            sqlite3_bind_blob(select, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
            // A key counts as found only when step yields a row.
            found += sqlite3_step(select) == SQLITE_ROW;
            sqlite3_reset(select);
        }
    });
    sqlite3_finalize(select);
    sqlite3_close(db);
    if (found != lookups.size()) std::fprintf(stderr, "sqlite: %zu of %zu keys found\n", found, lookups.size());
    return t;
}

}  // namespace

int main() {
    StartEngine();
    // One directory per run: runs side by side must not remove each other's files.
    const std::string dir =
        (std::filesystem::temp_directory_path() / ("orrisel-index-bench-" + std::to_string(::getpid()))).string();
    for (std::uint32_t n : {100000u, 1000000u}) {
        // The directory is emptied before each size, so each size starts from fresh files.
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        std::vector<std::uint32_t> inserts(n);
        std::iota(inserts.begin(), inserts.end(), 1u);
        // The fixed seed 42 gives the same insert order on every run. The second shuffle continues
        // the same generator, so lookups come in a different order from the inserts.
        std::mt19937 random(42);
        std::shuffle(inserts.begin(), inserts.end(), random);
        std::vector<std::uint32_t> lookups = inserts;
        std::shuffle(lookups.begin(), lookups.end(), random);
        const Times ours = Ours(dir, inserts, lookups);
        const Times peer = Peer(dir, inserts, lookups);
        std::printf("%u keys: insert ours %.3f s, sqlite %.3f s; lookup ours %.3f s, sqlite %.3f s\n", n, ours.insert,
                    peer.insert, ours.lookup, peer.lookup);
        // A ratio above 1 means our index took longer than SQLite.
        std::printf("ratio: index insert %u keys %.2f\n", n, ours.insert / peer.insert);
        std::printf("ratio: index lookup %u keys %.2f\n", n, ours.lookup / peer.lookup);
    }
    std::filesystem::remove_all(dir);
    StopEngine();
    return 0;
}
