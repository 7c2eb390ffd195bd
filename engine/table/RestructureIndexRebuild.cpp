/*
 * Rebuilds a table's changed indexes in place. The index file is first copied aside. Index slots
 * that are new or whose definition differs are redefined and marked, and then each live record's
 * keys go into the marked indexes. Records whose key collides are collected and deleted only after
 * the whole pass ends without a stop. On an exception or a stop, the copy is put back over the
 * index file.
 */
#include "engine/table/RestructureIndexRebuild.h"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "engine/base/DbEngineError.h"
#include "engine/index/IndexFile.h"
#include "engine/index/IndexKey.h"
#include "engine/table/RestructureSupport.h"
#include "platform/os/FileSystem.h"

namespace orrisel::engine {
namespace {

using TKeyBytes = std::array<std::uint8_t, idx::MaxKeySize + 4>;

class TIndexRebuild {
public:
    TIndexRebuild(TDataFile& table, const TTableCreateArgs& args)
        : table_(table), args_(args), lost_(table.DataLostCallback()), marked_(idx::SlotCount, false) {}

    void Run() {
        // files[0] is the .IDX name and files[1] is the .IBK name. The third entry repeats .IBK
        // and is not used.
        const auto files = TableFiles(table_.FileName(), ".IDX", ".IBK", ".IBK");
        // The open index file is not shared even with a copy.
        table_.CloseTable();
        os::CopyFile(files[0], files[1], false);
        table_.SetRestructureMode(true);
        table_.OpenTable();
        try {
            Define();
            Build();
        } catch (...) {
            Restore(files[1], files[0]);
            throw;
        }
        if (!lost_.Continue()) {
            Restore(files[1], files[0]);
            return;
        }
        // Left out of every index being built, they go only now, so a stop
        // asked later would have found them untouched.
        for (std::uint32_t number : duplicates_) {
            table_.SetCurrentRecord(number);
            table_.DeleteRecord(false);
        }
        table_.SetIndexesBuilding({});
        table_.SetRestructureMode(false);
    }

private:
    void Define() {
        TIndexFile& index = table_.IndexFile();
        const int oldCount = index.GetSecondaryIndexCount();
        const int newCount = static_cast<int>(args_.indexes.size()) - 1;
        // Surplus secondary indexes beyond the new count are deleted, starting from the highest
        // slot.
        for (int slot = oldCount; slot > newCount; --slot) table_.DeleteIndexByNumber(slot, true);
        for (int slot = 0; slot <= std::min(oldCount, newCount); ++slot) {
            // The primary slot is left alone when the new definition has no primary index.
            if (slot == idx::PrimarySlot && !HasPrimaryIndex(args_)) continue;
            // An index whose descriptor matches the new definition keeps its keys and is not
            // rebuilt.
            if (SameIndexDefinition(index.GetIndexDescriptor(slot), args_.indexes[slot])) continue;
            table_.DeleteIndexByNumber(slot, false);
            index.SetIndexDescriptor(slot, args_.indexes[slot]);
            marked_[slot] = true;
        }
        index.SetSecondaryIndexCount(newCount);
        // Slots past the old count are new indexes and are always marked.
        for (int slot = oldCount + 1; slot <= newCount; ++slot) {
            index.SetIndexDescriptor(slot, args_.indexes[slot]);
            marked_[slot] = true;
        }
    }

    void Build() {
        // When nothing is marked, no record is read at all.
        if (std::find(marked_.begin(), marked_.end(), true) == marked_.end()) return;
        table_.SetIndexesBuilding(marked_);
        const std::uint32_t slots = table_.GetPhysicalRecordCount();
        std::vector<std::uint8_t> record;
        for (std::uint32_t n = 1; n <= slots && lost_.Continue(); ++n) {
            if (ReadLiveSlot(table_, n, record)) AddKeys(n, record);
            ReportRestructureProgress(table_, n, slots);
        }
    }

    // The record's key checked in every index being built before it goes
    // into any of them.
    void AddKeys(std::uint32_t number, const std::vector<std::uint8_t>& record) {
        try {
            // Every marked index is checked before any insert. This way a duplicate in a later
            // index leaves no key behind in earlier ones.
            ForEachMarkedKey(record, [&](TIndexFile& index, const std::uint8_t* key) { index.CheckDuplicateKey(key); });
            ForEachMarkedKey(record,
                             [&](TIndexFile& index, const std::uint8_t* key) { index.InsertKey(key, number); });
        } catch (const EDbEngineError& error) {
            lost_.ReportFailure(error);
            // Only a duplicate record is queued for deletion, and only if the answer was to
            // continue. Other failures are just reported.
            if (error.ErrorCode() == status::DuplicateKey && lost_.Continue()) duplicates_.push_back(number);
        }
    }

    template <typename F>
    void ForEachMarkedKey(const std::vector<std::uint8_t>& record, F&& visit) {
        TIndexFile& index = table_.IndexFile();
        TKeyBytes key{};
        for (int slot = 0; slot < idx::SlotCount; ++slot) {
            if (!marked_[slot]) continue;
            index.SetCurrentIndex(static_cast<std::uint8_t>(slot));
            // The key is built from the table header's record size. When the key cannot be built,
            // a corrupt-record-buffers error is raised.
            if (!BuildRecordKey(index.CurrentLayout(), {record.data(), table_.Header().recordSize}, key.data()))
                RaiseEngineError(status::CorruptRecordBuffers, table_.FileName());
            visit(index, key.data());
        }
    }

    // The index file as it was before: its copy put back over it.
    void Restore(const std::string& backup, const std::string& indexName) {
        // The building state is cleared before the close, and an error from the close is ignored,
        // because the copy below replaces the index file anyway.
        table_.SetIndexesBuilding({});
        table_.SetRestructureMode(false);
        try {
            table_.CloseTable();
        } catch (const std::exception&) {
            // Whatever the close wrote is replaced next.
        }
        os::CopyFile(backup, indexName, false);
    }

    TDataFile& table_;
    const TTableCreateArgs& args_;
    TDataLost lost_;
    std::vector<bool> marked_;
    std::vector<std::uint32_t> duplicates_;
};

}  // namespace

void RunIndexRebuild(TDataFile& table, const TTableCreateArgs& args) { TIndexRebuild(table, args).Run(); }

}  // namespace orrisel::engine
