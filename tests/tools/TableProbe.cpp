// A second process on a ledger-shaped table, for the sharing tests:
//   TableProbe lock <table> <record number> <hold ms>  prints "locked", holds, exits
//   TableProbe insert <table> <first RecNo> <count>     prints "ok <RecNo>" after each insert
//   TableProbe find <table> <RecNo>                     prints the record number (0 when absent)
//   TableProbe exclusive <table>                        opens it exclusively, prints "ok"
// Engine failures print "error <status>" and exit with 1.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "LedgerTable.h"
#include "engine/base/DbEngineError.h"
#include "engine/base/DbSession.h"

namespace {

using namespace orrisel::engine;

int Run(int argc, char** argv) {
    if (argc < 3) return 2;
    const std::string command = argv[1];
    TDataFile table;
    table.SetFileName(argv[2]);
    table.SetExclusive(command == "exclusive");
    table.OpenTable();
    if (command == "exclusive") {
        std::printf("ok\n");
        table.CloseTable();
        return 0;
    }
    if (argc < 4) return 2;
    if (command == "lock") {
        table.LockRecord(static_cast<std::uint32_t>(std::atol(argv[3])));
        std::printf("locked\n");
        std::fflush(stdout);
        ::usleep(static_cast<useconds_t>(std::atol(argc > 4 ? argv[4] : "0")) * 1000);
    } else if (command == "insert") {
        const std::int32_t first = std::atoi(argv[3]);
        const std::int32_t count = argc > 4 ? std::atoi(argv[4]) : 1;
        for (std::int32_t recNo = first; recNo < first + count; ++recNo) {
            table.InsertRecord(ledger::Entry(table, recNo, "Item" + std::to_string(recNo % 13)).data());
            std::printf("ok %d\n", recNo);
            std::fflush(stdout);
        }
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
