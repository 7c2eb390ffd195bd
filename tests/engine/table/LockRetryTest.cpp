// Every lock region of a shared table is tried exactly as often as its rule
// says: once, then once more after each pause up to the retry count. The
// attempts are counted through the disk seam, whose pauses do not sleep, so
// a rule that gives up one attempt early (or late) shows at once.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "../../tools/LedgerTable.h"
#include "../BaseScratchDir.h"
#include "../FaultyDiskIo.h"
#include "../IndexTestSupport.h"
#include "engine/base/DbEngineError.h"
#include "engine/base/LockRetry.h"

namespace orrisel::engine {
namespace {

using testing::TDiskOp;
using testing::TFaultyDiskScope;

constexpr std::uint8_t TableRetries = 3;

struct LockRuleCase {
    const char* what;
    const char* extension;  // the file whose lock attempts are refused
    long attempts;          // retries + 1
    TStatus refused;
    std::function<void(TDataFile&)> take;
    std::function<void(TDataFile&)> release;
};

class LockRetryTest : public EngineScratchTest<> {
protected:
    void SetUp() override {
        EngineScratchTest<>::SetUp();
        ledger::CreateEntryTable(Name("Entry"), true, [](TDataFile& t) { t.InsertRecord(ledger::Entry(t, 1).data()); });
    }
    void OpenShared(TDataFile& table) {
        table.SetFileName(Name("Entry"));
        table.SetExclusive(false);
        table.SetLockRetryCount(TableRetries);
        table.OpenTable();
    }
};

TEST_F(LockRetryTest, EveryRegionIsTriedOnceThenOnceAfterEachPause) {
    const long sharing = SharingLockRetry.retries + 1;
    const std::vector<LockRuleCase> cases = {
        {"record lock", ".DAT", TableRetries + 1, status::RecordLocked, [](TDataFile& t) { t.LockRecord(1); },
         [](TDataFile& t) { t.UnlockRecord(1); }},
        {"table lock", ".DAT", TableRetries + 1, status::TableLocked, [](TDataFile& t) { t.LockTable(); },
         [](TDataFile& t) { t.UnlockTable(); }},
        {"write semaphore", ".DAT", sharing, status::LockFailure, [](TDataFile& t) { t.BeginWrite(); },
         [](TDataFile& t) { t.EndWrite(); }},
        {"index writer lock", ".IDX", sharing, status::LockFailure, [](TDataFile& t) { t.BeginWrite(); },
         [](TDataFile& t) { t.EndWrite(); }},
        {"BLOB writer lock", ".BLB", sharing, status::LockFailure, [](TDataFile& t) { t.BeginWrite(); },
         [](TDataFile& t) { t.EndWrite(); }},
        {"index reader slot", ".IDX", sharing, status::LockFailure, [](TDataFile& t) { t.BeginRead(); },
         [](TDataFile& t) { t.EndRead(); }},
        {"BLOB reader slot", ".BLB", sharing, status::LockFailure, [](TDataFile& t) { t.BeginRead(); },
         [](TDataFile& t) { t.EndRead(); }},
    };
    for (const LockRuleCase& c : cases) {
        SCOPED_TRACE(c.what);
        TFaultyDiskScope disk;
        TDataFile table;
        OpenShared(table);

        // Refused on every attempt but the last one the rule allows: taken.
        disk.plan.Arm(TDiskOp::Lock, 1, c.attempts - 1, c.extension);
        EXPECT_EQ(StatusOf([&] { c.take(table); }), status::Ok);
        EXPECT_EQ(disk.plan.Calls(TDiskOp::Lock), c.attempts);
        EXPECT_EQ(disk.plan.pauses, c.attempts - 1);
        c.release(table);

        // Refused on every attempt: the rule's status, after exactly its attempts.
        disk.plan.Arm(TDiskOp::Lock, 1, c.attempts + 1, c.extension);
        EXPECT_EQ(StatusOf([&] { c.take(table); }), c.refused);
        EXPECT_EQ(disk.plan.Calls(TDiskOp::Lock), c.attempts);
        disk.plan.Disarm();
        c.release(table);
        table.CloseTable();
    }
}

}  // namespace
}  // namespace orrisel::engine
