/*
 * Helpers shared by the full rebuild and the index rebuild. TDataLost forwards data-loss reasons
 * to a callback that can stop the work or stop further questions. The other helpers report
 * progress as a percentage, read one physical record slot, name a table's three files, and compare
 * two index definitions.
 */
#include "engine/table/RestructureSupport.h"

#include <cmath>

#include "engine/base/DbSession.h"
#include "engine/format/RecordSlot.h"
#include "engine/base/TableFileName.h"

namespace orrisel::engine {

void TDataLost::Report(std::uint8_t reason, const std::string& text) {
    // Once the callback sets stopAsking_, nothing more is reported, and continue_ keeps the last
    // answer it gave.
    if (callback_ && !stopAsking_) callback_(reason, text, continue_, stopAsking_);
}

void TDataLost::ReportFailure(const EDbEngineError& error) {
    const TErrorContext& context = GetEngineSession().Context();
    switch (error.ErrorCode()) {
        // Error codes map to loss reasons. The index or field name comes from the session's error
        // context, so BelowMinimum, for example, is reported as RuleFailed with the field name.
        case status::DuplicateKey: Report(datalost::DuplicateKey, context.indexName); break;
        case status::BelowMinimum:
        case status::AboveMaximum:
        case status::ValueRequired: Report(datalost::RuleFailed, context.fieldName); break;
        default: Report(datalost::InsertFailed, {});
    }
}

void ReportRestructureProgress(const TDataFile& table, std::uint32_t slot, std::uint32_t slots) {
    const auto& progress = table.RestructureProgressCallback();
    // The percentage is rounded, so slot 1 of 3 gives 33. Callers pass slot at most slots, and
    // only when there is at least one slot.
    if (progress) progress(slot, static_cast<int>(std::lround(slot * 100.0 / slots)));
}

bool ReadLiveSlot(TDataFile& table, std::uint32_t number, std::vector<std::uint8_t>& bytes) {
    TRecord* record = nullptr;
    // FetchRecord is retried until it returns true.
    while (!table.FetchRecord(number, true, false, TDataFile::Forward, record)) {
    }
    bytes.assign(record->Buffer(), record->Buffer() + record->Size());
    // The copy is resized to the table's record size, which pads with zeros or trims.
    bytes.resize(table.GetRecordSize());
    // Only a slot whose status is SlotInUse counts as live. The bytes are copied either way.
    const bool live = record->Status() == SlotInUse;
    table.ReleaseRecord(record);
    table.EndRead();
    return live;
}

std::array<std::string, 3> TableFiles(const std::string& name, const char* dat, const char* idx, const char* blb) {
    return {ForceFileExtension(name, dat), ForceFileExtension(name, idx), ForceFileExtension(name, blb)};
}

bool SameIndexDefinition(const TIndexDescriptor& a, const TIndexDescriptor& b) {
    // Key size, order, case, uniqueness, compression and each key field's number and direction
    // must all match. Index names are not compared.
    if (a.keySize != b.keySize || a.fieldCount != b.fieldCount || a.descending != b.descending ||
        a.caseInsensitive != b.caseInsensitive || a.unique != b.unique || a.compression != b.compression)
        return false;
    for (int i = 0; i < a.fieldCount; ++i) {
        if (a.fieldNumbers[i] != b.fieldNumbers[i] || a.fieldDescending[i] != b.fieldDescending[i]) return false;
    }
    return true;
}

// The primary index counts as present unless it is switched off or the first index descriptor has
// no fields. indexes must not be empty here.
bool HasPrimaryIndex(const TTableCreateArgs& args) { return !args.noPrimaryIndex && args.indexes.front().fieldCount != 0; }

}  // namespace orrisel::engine
