#include "engine/sql/SourceReads.h"

#include "engine/base/DbEngineError.h"
#include "engine/index/IndexFile.h"
#include "engine/table/DataFile.h"

namespace orrisel::engine {
namespace {

// Another process changing the table on every single attempt is a fault,
// not a reason to spin for ever.
constexpr int kMaxAttempts = 1000;

}  // namespace

void ReadFramed(TDataFile& table, TReadAttempt attempt) {
    bool again = table.StrictChangeDetection() && table.BeginRead();
    try {
        for (int n = 0;; ++n) {
            if (n >= kMaxAttempts) RaiseEngineError(status::LockFailure, table.FileName());
            if (again) table.IndexFile().Cursor().BuildAllFilterBitmaps();
            if (attempt()) break;
            again = true;
        }
    } catch (...) {
        table.EndRead();
        throw;
    }
    table.EndRead();
}

}  // namespace orrisel::engine
