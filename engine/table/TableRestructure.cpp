/*
 * Chooses and runs the cheapest restructure that reaches a new definition. DecideRestructure
 * compares the stored header, fields and index descriptors with the validated arguments. It picks
 * a full rebuild, an index rebuild or a definitions-only rewrite. RestructureTable opens the
 * table, validates a copy of the arguments and dispatches on that choice. It always closes the
 * table on the way out, clearing the building and restructure state first when a step raises.
 */
#include "engine/table/TableRestructure.h"

#include <string>

#include "engine/base/BaseRoutines.h"
#include "engine/index/IndexFile.h"
#include "engine/table/RestructureFullRebuild.h"
#include "engine/table/RestructureIndexRebuild.h"
#include "engine/table/RestructureSupport.h"
#include "platform/os/Collation.h"

namespace orrisel::engine {
namespace {

// Case-insensitive under the OS collation.
bool SameText(const std::string& a, const std::string& b) { return os::AnsiCompareText(a, b) == 0; }

// What makes stored values differ; names and descriptions do not.
bool SameStoredField(const EngineFieldDescriptor& a, const EngineFieldDescriptor& b) {
    // Default, minimum and maximum texts are compared case-insensitively, but the computed text
    // must match exactly.
    return a.fieldNumber == b.fieldNumber && a.fieldType == b.fieldType && a.subType == b.subType &&
           a.physicalSize == b.physicalSize && a.physicalDecimals == b.physicalDecimals && a.required == b.required &&
           a.flag2 == b.flag2 && SameText(a.defaultValue, b.defaultValue) && SameText(a.minimum, b.minimum) &&
           SameText(a.maximum, b.maximum) && a.computed == b.computed && a.computedText == b.computedText;
}

void RewriteDefinitions(TDataFile& table, const TTableCreateArgs& args) {
    TIndexFile& index = table.IndexFile();
    // Slot 0 is the primary, and secondaries run 1 through the count inclusive. The args hold the
    // same number of indexes here, because DefinitionsOnly is chosen only when the counts match.
    for (int slot = HasPrimaryIndex(args) ? 0 : 1; slot <= index.GetSecondaryIndexCount(); ++slot) {
        TIndexDescriptor d = index.GetIndexDescriptor(slot);
        d.name = args.indexes[slot].name;
        d.fieldNumbers = args.indexes[slot].fieldNumbers;
        index.SetIndexNameAndFields(slot, d);
    }
    for (std::size_t i = 0; i < args.fields.size(); ++i)
        table.ModifyFieldDefinition(static_cast<std::uint16_t>(i + 1), args.fields[i]);
    DataFileHeader& header = table.MutableHeader();
    // The password is rewritten only when the stored table is already encrypted.
    if (header.encrypted != 0) header.password = TrimChar(args.format.password, ' ');
    header.description = args.format.description;
    header.creator1 = args.format.creator1;
    header.creator2 = args.format.creator2;
    table.WriteDescriptors();
}

}  // namespace

TRestructureKind DecideRestructure(TDataFile& table, const TTableCreateArgs& args) {
    const DataFileHeader& h = table.Header();
    const FieldDescriptorList& old = table.StoredFields();
    const TIndexFile& index = table.IndexFile();
    // The old table has a primary index only when it is not flagged as having none and the primary
    // key size is nonzero.
    const bool oldPrimary = !index.GetNoPrimaryIndex() && index.GetIndexDescriptor(idx::PrimarySlot).keySize != 0;
    bool full = (h.encrypted != 0) != args.format.encrypted || h.blobBlockSize != args.format.blobBlockSize ||
                h.localeId != args.format.localeId || h.sortId != args.format.sortId || old.size() != args.fields.size();
    for (std::size_t i = 0; !full && i < old.size(); ++i) full = !SameStoredField(old[i], args.fields[i]);
    // Slots of a table without primary index carry no system keys: gaining
    // or losing the primary index needs every slot written afresh.
    if (full || oldPrimary != HasPrimaryIndex(args)) return TRestructureKind::FullRebuild;
    // Slot 0 plus the secondaries, e.g. 2 secondaries match an args list of 3.
    bool indexes = index.GetSecondaryIndexCount() + 1 != static_cast<int>(args.indexes.size());
    // The primary slot is skipped when the old table had none, since its descriptor holds nothing
    // to compare.
    for (int slot = oldPrimary ? 0 : 1; !indexes && slot < static_cast<int>(args.indexes.size()); ++slot)
        indexes = !SameIndexDefinition(index.GetIndexDescriptor(slot), args.indexes[slot]);
    if (!indexes) return TRestructureKind::DefinitionsOnly;
    // An in-memory table has no file to keep a copy of its indexes in.
    return table.InMemory() ? TRestructureKind::FullRebuild : TRestructureKind::IndexRebuild;
}

void RestructureTable(TDataFile& table, const TRestructureArgs& input) {
    table.RequireClosed();
    table.RequireExclusiveWritable();
    table.OpenTable();
    try {
        TTableCreateArgs args = input.table;
        table.ValidateNewDefinition(args);
        switch (DecideRestructure(table, args)) {
            case TRestructureKind::FullRebuild: RunFullRebuild(table, input, args); break;
            case TRestructureKind::IndexRebuild: RunIndexRebuild(table, args); break;
            case TRestructureKind::DefinitionsOnly: RewriteDefinitions(table, args); break;
        }
    } catch (...) {
        // Building indexes and restructure mode are cleared before the close, so the close runs as
        // for a normal table.
        table.SetIndexesBuilding({});
        table.SetRestructureMode(false);
        try {
            table.CloseTable();
        } catch (const std::exception&) {
            // The first failure is the one to report.
        }
        // The original exception is rethrown after the close, whatever the close did.
        throw;
    }
    table.CloseTable();
}

}  // namespace orrisel::engine
