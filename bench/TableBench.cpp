// The engine's tables against SQLite on a table shaped like the ledger's
// entry table: single-row inserts, key lookups, scans in physical and index
// order, and memo values of 1 KB and 64 KB. One run; prints `ratio:` lines
// (our time / SQLite's time, below 1 is faster).
#include <sqlite3.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "../tests/tools/LedgerTable.h"
#include "engine/base/DbEngineError.h"
#include "engine/blob/BlobFields.h"
#include "engine/blob/BlobFile.h"
#include "engine/table/DataFileCursor.h"
#include "engine/base/DbSession.h"
#include "engine/index/IndexFile.h"

namespace {

using namespace orrisel::engine;
namespace fs = std::filesystem;

// Row count for every table and database; lookup keys are drawn from [0, Rows).
constexpr int Rows = 100000;
constexpr int Lookups = 100000;

// Wall time of one call to work on the steady clock; there is no warm-up and no repetition.
double Seconds(const std::function<void()>& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The ratio line divides our time by SQLite's: 2.0 s against 4.0 s prints 0.500.
void Report(const char* what, double ours, double peer) {
    std::printf("%-34s ours %8.3f s  sqlite %8.3f s\n", what, ours, peer);
    std::printf("ratio: %s %.3f\n", what, ours / peer);
}

// Item names cycle through 97 values: i = 1 gives 7919 % 97 = 62, so "Item62", and i = 2 gives
// "Item27". The product stays below 2^31 for every i under Rows.
std::string ItemOf(int i) { return "Item" + std::to_string((i * 7919) % 97); }

class Sqlite {
public:
    explicit Sqlite(const std::string& path) {
        sqlite3_open(path.c_str(), &db_);
        // With synchronous writes off, SQLite does not sync the database file after writes.
        Exec("PRAGMA synchronous=OFF");
        Exec("CREATE TABLE Entry (RecNo INTEGER PRIMARY KEY, Date INTEGER, Kind TEXT, Item TEXT, Income REAL,"
             " Outcome REAL, Account TEXT, Bigo TEXT, Memo BLOB)");
        Exec("CREATE INDEX ITEM ON Entry (Item)");
        Exec("CREATE INDEX DATE ON Entry (Date)");
    }
    ~Sqlite() { sqlite3_close(db_); }
    void Exec(const char* sql) { sqlite3_exec(db_, sql, nullptr, nullptr, nullptr); }
    sqlite3_stmt* Prepare(const char* sql) {
        sqlite3_stmt* s = nullptr;
        sqlite3_prepare_v2(db_, sql, -1, &s, nullptr);
        return s;
    }
    // One prepared statement serves all rows. Date runs from 45000 to 45364 by i % 365, Kind and
    // Income are constants, and the other money and text columns stay NULL.
    void Insert(int from, int to, const std::vector<std::uint8_t>* memo = nullptr) {
        sqlite3_stmt* s = Prepare("INSERT INTO Entry VALUES (?, ?, 'IN', ?, 1000, NULL, NULL, NULL, ?)");
        for (int i = from; i < to; ++i) {
            const std::string item = ItemOf(i);
            sqlite3_bind_int(s, 1, i);
            sqlite3_bind_int(s, 2, 45000 + i % 365);
            // SQLITE_TRANSIENT makes SQLite copy the item, which dies at the end of the iteration;
            // the memo outlives the statement, so SQLITE_STATIC lets SQLite use it in place.
            sqlite3_bind_text(s, 3, item.c_str(), -1, SQLITE_TRANSIENT);
            if (memo) sqlite3_bind_blob(s, 4, memo->data(), static_cast<int>(memo->size()), SQLITE_STATIC);
            else sqlite3_bind_null(s, 4);
            // Reset is needed before the statement can step again; every parameter is bound again
            // on the next pass.
            sqlite3_step(s);
            sqlite3_reset(s);
        }
        sqlite3_finalize(s);
    }
    // Adds column 0 as a double and the byte length of column 1 over all rows, so the second
    // column is read too. A bind below zero leaves the statement without a parameter.
    double Sum(const char* sql, int bind = -1) {
        sqlite3_stmt* s = Prepare(sql);
        if (bind >= 0) sqlite3_bind_int(s, 1, bind);
        double sum = 0;
        while (sqlite3_step(s) == SQLITE_ROW) sum += sqlite3_column_double(s, 0) + sqlite3_column_bytes(s, 1);
        sqlite3_finalize(s);
        return sum;
    }

private:
    sqlite3* db_ = nullptr;
};

class Ours {
public:
    // CreateTable always runs with the exclusive switch on; the requested mode applies only from
    // OpenTable on.
    Ours(const std::string& name, bool exclusive, bool memo) {
        table_.SetFileName(name);
        table_.SetExclusive(true);
        table_.CreateTable(ledger::EntryTable(memo));
        table_.SetExclusive(exclusive);
        table_.OpenTable();
    }
    ~Ours() { table_.CloseTable(); }
    TDataFile& Table() { return table_; }
    // Each record comes from ledger::Entry with key i and ItemOf(i), the same values the SQLite
    // side binds.
    void Insert(int from, int to, const std::vector<std::uint8_t>* memo = nullptr) {
        for (int i = from; i < to; ++i) {
            std::vector<std::uint8_t> record = ledger::Entry(table_, i, ItemOf(i));
            if (memo) {
                const EngineFieldDescriptor& f = ledger::FieldOf(table_, ledger::Memo);
                // The memo is opened and written against the record buffer before InsertRecord and
                // closed only after it, so the record is inserted while the blob field is still
                // open.
                CheckEngineStatus(OpenBlobField(table_.BlobFile(), f, record.data(), TBlobOpenMode::Write));
                CheckEngineStatus(WriteBlobField(table_.BlobFile(), f, record.data(), 0, static_cast<std::uint32_t>(memo->size()), memo->data()));
                table_.InsertRecord(record.data());
                CheckEngineStatus(CloseBlobField(table_.BlobFile(), f, record.data()));
            } else {
                table_.InsertRecord(record.data());
            }
        }
    }
    // A scan reads ahead; a lookup reads its one record.
    double Income(std::uint32_t n, bool indexOrder, std::vector<std::uint8_t>* memo = nullptr, bool scan = true) {
        TRecord* r = nullptr;
        // FetchRecord is called again until it reports success, leaving r on the fetched record.
        while (!table_.FetchRecord(n, scan, indexOrder, TDataFile::Forward, r)) {
        }
        double income = 0;
        std::memcpy(&income, SlotFieldValue(r->Buffer(), ledger::FieldOf(table_, ledger::Income)), 8);
        if (memo) {
            // The blob calls work on a copy of the record buffer, and r is released only after
            // they finish.
            std::vector<std::uint8_t> record(r->Buffer(), r->Buffer() + r->Size());
            const EngineFieldDescriptor& f = ledger::FieldOf(table_, ledger::Memo);
            CheckEngineStatus(OpenBlobField(table_.BlobFile(), f, record.data(), TBlobOpenMode::Read));
            std::uint32_t count = 0;
            CheckEngineStatus(ReadBlobField(table_.BlobFile(), f, record.data(), 0, memo->data(), static_cast<std::uint32_t>(memo->size()), count));
            CheckEngineStatus(CloseBlobField(table_.BlobFile(), f, record.data()));
            income += count;
        }
        table_.ReleaseRecord(r);
        return income;
    }

private:
    TDataFile table_;
};

void InsertBenchmarks(const fs::path& dir) {
    // Each timing includes creating and opening the table or database, not only the inserts, and
    // each run writes its own file.
    double ours = Seconds([&] { Ours t((dir / "Shared").string(), false, false); t.Insert(0, Rows); });
    double peer = Seconds([&] { Sqlite s((dir / "autocommit.db").string()); s.Insert(0, Rows); });
    Report("insert shared vs autocommit", ours, peer);
    // The exclusive table is compared with one SQLite transaction around all rows; the shared one
    // was compared with SQLite committing each insert alone.
    ours = Seconds([&] { Ours t((dir / "Exclusive").string(), true, false); t.Insert(0, Rows); });
    peer = Seconds([&] {
        Sqlite s((dir / "transaction.db").string());
        s.Exec("BEGIN");
        s.Insert(0, Rows);
        s.Exec("COMMIT");
    });
    Report("insert exclusive vs transaction", ours, peer);
}

void ReadBenchmarks(const fs::path& dir) {
    // The "R" suffix keeps this table apart from the one the insert group creates under
    // "Exclusive".
    Ours t((dir / "Exclusive").string() + "R", true, false);
    t.Insert(0, Rows);
    Sqlite s((dir / "read.db").string());
    s.Exec("BEGIN");
    s.Insert(0, Rows);
    s.Exec("COMMIT");
    // A fixed seed gives the same key list, repeats included, on every run.
    std::mt19937 random(1112);
    std::vector<int> keys(Lookups);
    for (int& k : keys) k = static_cast<int>(random() % Rows);
    // Each result is written to a volatile, so the compiler cannot drop the reads.
    volatile double sink = 0;
    double ours = Seconds([&] {
        // FindRecNo turns the key into a record number, and scan false reads only that record.
        for (int k : keys) sink = sink + t.Income(ledger::FindRecNo(t.Table(), k), false, nullptr, false);
    });
    sqlite3_stmt* lookup = s.Prepare("SELECT Income, Item FROM Entry WHERE RecNo = ?");
    double peer = Seconds([&] {
        for (int k : keys) {
            sqlite3_bind_int(lookup, 1, k);
            while (sqlite3_step(lookup) == SQLITE_ROW) sink = sink + sqlite3_column_double(lookup, 0) + sqlite3_column_bytes(lookup, 1);
            sqlite3_reset(lookup);
        }
    });
    Report("key lookup", ours, peer);

    // The same lookups through the cursor's search, which fetches the one record found.
    std::vector<std::uint8_t> out(t.Table().GetRecordSize());
    ours = Seconds([&] {
        for (int k : keys) {
            // A record carrying key k is built for each search, and a new cursor is made per
            // lookup, so both are inside the timing.
            const std::vector<std::uint8_t> record = ledger::Entry(t.Table(), k);
            TDataFileCursor(t.Table()).FindKey(false, record.data(), 0, false, 0, out.data());
            double income = 0;
            std::memcpy(&income, SlotFieldValue(out.data(), ledger::FieldOf(t.Table(), ledger::Income)), sizeof income);
            sink = sink + income;
        }
    });
    // This SQLite pass reads only Income, as the cursor pass does.
    peer = Seconds([&] {
        for (int k : keys) {
            sqlite3_bind_int(lookup, 1, k);
            while (sqlite3_step(lookup) == SQLITE_ROW) sink = sink + sqlite3_column_double(lookup, 0);
            sqlite3_reset(lookup);
        }
    });
    sqlite3_finalize(lookup);
    Report("cursor key lookup", ours, peer);

    ours = Seconds([&] {
        // Record numbers start at 1, and the count is read again on each iteration.
        for (std::uint32_t n = 1; n <= t.Table().GetPhysicalRecordCount(); ++n) sink = sink + t.Income(n, false);
    });
    peer = Seconds([&] { sink = sink + s.Sum("SELECT Income, Item FROM Entry"); });
    Report("scan physical order", ours, peer);

    ours = Seconds([&] {
        TIndexFile& index = t.Table().IndexFile();
        // Walks index 1 from first to last and fetches each record with indexOrder set; SQLite's
        // side is ORDER BY Item.
        index.SetCurrentIndex(1);
        for (index.First(); !index.Eof(); index.Skip(1)) sink = sink + t.Income(index.GetCurrentRecordNumber(), true);
    });
    peer = Seconds([&] { sink = sink + s.Sum("SELECT Income, Item FROM Entry ORDER BY Item"); });
    Report("scan index order", ours, peer);
}

void MemoBenchmarks(const fs::path& dir, std::size_t size, int count) {
    std::vector<std::uint8_t> memo(size);
    // The memo repeats a to z, so every row in both stores holds the same bytes.
    for (std::size_t i = 0; i < size; ++i) memo[i] = static_cast<std::uint8_t>('a' + i % 26);
    // 1024 gives "1 KB memo" and 65536 gives "64 KB memo".
    const std::string tag = std::to_string(size / 1024) + " KB memo";
    // File names carry the size, so the 1 KB and 64 KB runs use separate files.
    Ours t((dir / ("Memo" + std::to_string(size))).string(), true, true);
    Sqlite s((dir / ("memo" + std::to_string(size) + ".db")).string());
    double ours = Seconds([&] { t.Insert(0, count, &memo); });
    double peer = Seconds([&] {
        s.Exec("BEGIN");
        s.Insert(0, count, &memo);
        s.Exec("COMMIT");
    });
    Report((tag + " writes").c_str(), ours, peer);
    std::vector<std::uint8_t> back(size);
    volatile double sink = 0;
    ours = Seconds([&] {
        // Reads each memo back whole into back, which has the size the memos were written with.
        for (std::uint32_t n = 1; n <= static_cast<std::uint32_t>(count); ++n) sink = sink + t.Income(n, false, &back);
    });
    peer = Seconds([&] { sink = sink + s.Sum("SELECT Income, Memo FROM Entry"); });
    Report((tag + " reads").c_str(), ours, peer);
}

}  // namespace

// With an argument, only that group runs (inserts, reads or memos), so a
// profile shows one kind of work.
int main(int argc, char** argv) {
    // With no argument every group runs; a name other than inserts, reads or memos runs none.
    const std::string only = argc > 1 ? argv[1] : "";
    const auto wanted = [&](const char* group) { return only.empty() || only == group; };
    // The engine is started before any table is made and stopped after every table is gone.
    StartEngine();
    // The process id keeps concurrent runs in separate directories.
    const fs::path dir = fs::temp_directory_path() / ("orrisel-tablebench-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    try {
        if (wanted("inserts")) InsertBenchmarks(dir);
        if (wanted("reads")) ReadBenchmarks(dir);
        if (wanted("memos")) {
            MemoBenchmarks(dir, 1024, 20000);
            MemoBenchmarks(dir, 65536, 2000);
        }
    } catch (const std::exception& e) {
        // After a failure is printed, the directory is still removed and the engine stopped, and
        // the program returns 0 either way.
        std::printf("failed: %s\n", e.what());
    }
    // Every table and database lives inside its group function, so each is closed before the
    // directory is removed.
    fs::remove_all(dir);
    StopEngine();
    return 0;
}
