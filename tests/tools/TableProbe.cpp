// A second process on a ledger-shaped table, for the sharing tests:
//   TableProbe lock <table> <record number> <hold ms>  prints "locked", holds, exits
//   TableProbe insert <table> <first RecNo> <count>     prints "ok <RecNo>" after each insert
//   TableProbe find <table> <RecNo>                     prints the record number (0 when absent)
//   TableProbe exclusive <table> [hold ms]              opens it exclusively, prints "ok", holds it
//   TableProbe replace <table> <other table>            renames the other table's .DAT and .IDX
//                                                       over the table's, prints "ok"
//   TableProbe income <table> <value>                   sets every row's Income in place, prints "ok"
//   TableProbe pending <table> <first RecNo> <count>    inserts as insert does, then one more that
//                                                       stops with its journal written and its files
//                                                       not, prints "pending" and waits to be killed
// Engine failures print "error <status>" and exit with 1.
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "LedgerTable.h"
#include "engine/base/DbEngineError.h"
#include "engine/base/DbSession.h"

namespace {

using namespace orrisel::engine;

void InsertRows(TDataFile& table, std::int32_t first, std::int32_t count) {
    for (std::int32_t recNo = first; recNo < first + count; ++recNo) {
        table.InsertRecord(ledger::Entry(table, recNo, "Item" + std::to_string(recNo % 13)).data());
        std::printf("ok %d\n", recNo);
        std::fflush(stdout);
    }
}

extern "C" void StopHere(int) {
    const char line[] = "pending\n";
    if (::write(1, line, sizeof line - 1) < 0) ::_exit(3);
    for (;;) ::pause();
}

// The next write that would grow the data file stops the process instead.
// An insert's flush writes its journal first (smaller than the data file),
// then the new record at the end of the data file: the stop lands between.
void StopWhenTheDataFileGrows(const std::string& dataFile) {
    struct stat st {};
    if (::stat(dataFile.c_str(), &st) != 0) return;
    ::signal(SIGXFSZ, StopHere);
    const rlimit limit{static_cast<rlim_t>(st.st_size), static_cast<rlim_t>(st.st_size)};
    ::setrlimit(RLIMIT_FSIZE, &limit);
}

int ReplaceFiles(int argc, char** argv) {
    if (argc < 4) return 2;
    for (const char* extension : {".DAT", ".IDX"}) {
        const std::string from = std::string(argv[3]) + extension, to = std::string(argv[2]) + extension;
        if (std::rename(from.c_str(), to.c_str()) != 0) {
            std::printf("error rename %s\n", from.c_str());
            return 1;
        }
    }
    std::printf("ok\n");
    return 0;
}

int Run(int argc, char** argv) {
    if (argc < 3) return 2;
    const std::string command = argv[1];
    if (command == "replace") return ReplaceFiles(argc, argv);
    TDataFile table;
    table.SetFileName(argv[2]);
    table.SetExclusive(command == "exclusive");
    table.OpenTable();
    if (command == "exclusive") {
        std::printf("ok\n");
        std::fflush(stdout);
        if (argc > 3) ::usleep(static_cast<useconds_t>(std::atol(argv[3])) * 1000);
        table.CloseTable();
        return 0;
    }
    if (argc < 4) return 2;
    if (command == "lock") {
        table.LockRecord(static_cast<std::uint32_t>(std::atol(argv[3])));
        std::printf("locked\n");
        std::fflush(stdout);
        ::usleep(static_cast<useconds_t>(std::atol(argc > 4 ? argv[4] : "0")) * 1000);
    } else if (command == "insert" || command == "pending") {
        const std::int32_t first = std::atoi(argv[3]);
        const std::int32_t count = argc > 4 ? std::atoi(argv[4]) : 1;
        InsertRows(table, first, count);
        if (command == "pending") {
            StopWhenTheDataFileGrows(table.FileName());
            InsertRows(table, first + count, 1);
            std::printf("not stopped\n");
        }
    } else if (command == "income") {
        ledger::SetEveryIncome(table, std::atof(argv[3]));
        std::printf("ok\n");
    } else if (command == "find") {
        std::printf("%u\n", ledger::FindRecNo(table, std::atoi(argv[3])));
    } else {
        return 2;
    }
    table.CloseTable();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    StartEngine();
    int result = 0;
    try {
        result = Run(argc, argv);
    } catch (const EDbEngineError& e) {
        std::printf("error %u\n", static_cast<unsigned>(e.ErrorCode()));
        result = 1;
    }
    StopEngine();
    return result;
}
