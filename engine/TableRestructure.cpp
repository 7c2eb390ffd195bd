/*
 * Restructures a table to a new definition along one of three paths. One path rewrites only names
 * and descriptors. Another rebuilds the changed indexes in place, with a copy of the index file to
 * fall back on. The last copies every live record into a temporary table whose files then take the
 * old table's names. RunRestructure validates the request, DecideRestructure picks the path, and
 * any exception clears the table's building and restructure flags and closes it before rethrowing.
 * Records or fields that cannot be carried over go to the table's data-lost callback, wrapped by
 * TDataLost, whose answer can stop the copy or the index build.
 */
#include "engine/TableRestructure.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "engine/BaseRoutines.h"
#include "engine/DbEngineError.h"
#include "engine/DbSession.h"
#include "engine/FieldValue.h"
#include "engine/IndexFile.h"
#include "engine/IndexKey.h"
#include "engine/RecordSlot.h"
#include "engine/TableFileName.h"
#include "engine/ValueConvert.h"
#include "platform/os/Collation.h"
#include "platform/os/FileSystem.h"

namespace orrisel::engine {
namespace {

using TKeyBytes = std::array<std::uint8_t, idx::MaxKeySize + 4>;

bool SameText(const std::string& a, const std::string& b) { return os::AnsiCompareText(a, b) == 0; }

// What makes stored values differ; names and descriptions do not.
bool SameStoredField(const EngineFieldDescriptor& a, const EngineFieldDescriptor& b) {
    // fieldNumber is compared too, so moving a field to another position counts as a change;
    // default, minimum and maximum go through SameText, while the computed expression must match
    // byte for byte.
    return a.fieldNumber == b.fieldNumber && a.fieldType == b.fieldType && a.subType == b.subType &&
           a.physicalSize == b.physicalSize && a.physicalDecimals == b.physicalDecimals && a.required == b.required &&
           a.flag2 == b.flag2 && SameText(a.defaultValue, b.defaultValue) && SameText(a.minimum, b.minimum) &&
           SameText(a.maximum, b.maximum) && a.computed == b.computed && a.computedText == b.computedText;
}

// Index names are not compared, so a renamed index alone leaves DecideRestructure at
// DefinitionsOnly; only the first fieldCount entries of the field arrays count.
bool SameIndex(const TIndexDescriptor& a, const TIndexDescriptor& b) {
    if (a.keySize != b.keySize || a.fieldCount != b.fieldCount || a.descending != b.descending ||
        a.caseInsensitive != b.caseInsensitive || a.unique != b.unique || a.compression != b.compression)
        return false;
    for (int i = 0; i < a.fieldCount; ++i) {
        if (a.fieldNumbers[i] != b.fieldNumbers[i] || a.fieldDescending[i] != b.fieldDescending[i]) return false;
    }
    return true;
}

// The primary index's entry is front(), so indexes must hold at least that entry; a primary entry
// with no fields counts as no primary index.
bool HasPrimary(const TTableCreateArgs& args) { return !args.noPrimaryIndex && args.indexes.front().fieldCount != 0; }

// Returns a pointer into fields, or null when no field carries that number; the pointer stays
// valid only while the list is unchanged.
const EngineFieldDescriptor* FieldByNumber(const FieldDescriptorList& fields, std::uint16_t number) {
    const auto it = std::find_if(fields.begin(), fields.end(), [&](const auto& f) { return f.fieldNumber == number; });
    return it == fields.end() ? nullptr : &*it;
}

// The data-lost handler's answers over one restructure.
class TDataLost {
public:
    // Holds the callback by reference, so the callback object must outlive this wrapper; with no
    // callback nothing is asked and Continue stays true.
    explicit TDataLost(const TDataLostCallback& callback) : callback_(callback) {}
    void Report(std::uint8_t reason, const std::string& text) {
        // Once stopAsking_ is set, later reports are dropped and continue_ keeps its last answer,
        // so a single stop ends every loop that checks Continue.
        if (callback_ && !stopAsking_) callback_(reason, text, continue_, stopAsking_);
    }
    // A failed insert or key check, by its status.
    void ReportFailure(const EDbEngineError& error) {
        // The index or field named in the report comes from the session's error context; any other
        // failure is reported with empty text.
        const TErrorContext& context = GetEngineSession().Context();
        switch (error.ErrorCode()) {
            case status::DuplicateKey: Report(datalost::DuplicateKey, context.indexName); break;
            case status::BelowMinimum:
            case status::AboveMaximum:
            case status::ValueRequired: Report(datalost::RuleFailed, context.fieldName); break;
            default: Report(datalost::InsertFailed, {});
        }
    }
    bool Continue() const { return continue_; }

private:
    const TDataLostCallback& callback_;
    bool continue_ = true;
    bool stopAsking_ = false;
};

void ReportProgress(const TDataFile& table, std::uint32_t slot, std::uint32_t slots) {
    const auto& progress = table.RestructureProgressCallback();
    // Callers pass slot from 1 to slots, so slots is never zero here; slot 1 of 3 reports 33
    // percent.
    if (progress) progress(slot, static_cast<int>(std::lround(slot * 100.0 / slots)));
}

// Slot `number` of an exclusive table: its bytes and whether it holds a record.
bool ReadLiveSlot(TDataFile& table, std::uint32_t number, std::vector<std::uint8_t>& bytes) {
    TRecord* record = nullptr;
    // FetchRecord is repeated until it returns true with the record; each successful fetch is
    // paired with ReleaseRecord and EndRead, and the copy is padded or cut to the table's record
    // size.
    while (!table.FetchRecord(number, true, false, TDataFile::Forward, record)) {
    }
    bytes.assign(record->Buffer(), record->Buffer() + record->Size());
    bytes.resize(table.GetRecordSize());
    const bool live = record->Status() == SlotInUse;
    table.ReleaseRecord(record);
    table.EndRead();
    return live;
}

std::array<std::string, 3> TableFiles(const std::string& name, const char* dat, const char* idx, const char* blb) {
    return {ForceFileExtension(name, dat), ForceFileExtension(name, idx), ForceFileExtension(name, blb)};
}

// ---- full rebuild

class TFullRebuild {
public:
    TFullRebuild(TDataFile& old, const TRestructureArgs& args, const TTableCreateArgs& validated)
        : old_(old), args_(args), validated_(validated), lost_(old.DataLostCallback()) {}

    void Run() {
        TFileSession& session = GetEngineSession();
        // The session must know the new table's password while it is created and filled; it is
        // added only when missing and removed on both paths, so a password the session already
        // held stays.
        const std::string password = TrimChar(validated_.format.password, ' ');
        const bool addPassword = validated_.format.encrypted && !session.HasPassword(password);
        if (addPassword) session.AddPassword(password);
        try {
            Build();
        } catch (...) {
            Discard();
            if (addPassword) session.RemovePassword(password);
            throw;
        }
        if (addPassword) session.RemovePassword(password);
    }

private:
    void Build() {
        // Order matters: the temporary table is created, filled, given the old identity counter,
        // renumbered and its descriptors written before either table closes, and both are closed
        // before any file is swapped.
        tempName_ = GetEngineSession().MakeTempTableName(old_.InMemory());
        new_.SetFileName(tempName_);
        new_.SetInMemory(old_.InMemory());
        new_.SetExclusive(true);
        new_.SetRestructureMode(true);
        new_.CreateTable(args_.table);
        // Set at once after creation, so Discard deletes the temporary table only when it exists.
        created_ = true;
        new_.OpenTable();
        CopyRecords();
        new_.MutableHeader().lastIdentity = old_.Header().lastIdentity;
        Renumber();
        new_.WriteDescriptors();
        new_.CloseTable();
        old_.CloseTable();
        // A stop asked by the data-lost handler discards the copy and leaves the old files as they
        // were.
        if (!lost_.Continue()) {
            Discard();
            return;
        }
        SwapFiles();
        old_.OpenTable();  // the new table must open under the old name
        old_.CloseTable();
    }

    void CopyRecords() {
        // Every physical slot is visited, empty ones too, so progress counts slots rather than
        // records.
        const std::uint32_t slots = old_.GetPhysicalRecordCount();
        std::vector<std::uint8_t> record;
        for (std::uint32_t n = 1; n <= slots && lost_.Continue(); ++n) {
            if (ReadLiveSlot(old_, n, record)) CopyRecord(record);
            // Blob buffers are freed after every slot, so memory does not grow with the table's
            // size.
            old_.Fields().FreeBlobBuffers();
            new_.Fields().FreeBlobBuffers();
            ReportProgress(old_, n, slots);
        }
    }

    void CopyRecord(std::vector<std::uint8_t>& in) {
        // The output starts from InitRecord's defaults, so any field left unwritten keeps its
        // default.
        std::vector<std::uint8_t> out(new_.GetRecordSize());
        new_.Fields().InitRecord(out.data());
        const FieldDescriptorList& fields = old_.StoredFields();
        for (std::size_t i = 0; i < fields.size() && lost_.Continue(); ++i) {
            const EngineFieldDescriptor& field = fields[i];
            // Fields are matched by fieldNumber; a field without a slot of its own, old or new, is
            // not copied.
            if (!field.HasOwnSlot()) continue;  // computed again, or the identity
            const EngineFieldDescriptor* target = FieldByNumber(new_.StoredFields(), field.fieldNumber);
            // A field whose number is gone from the new definition is reported and skipped, while
            // the rest of the record is still copied.
            if (target == nullptr) {
                lost_.Report(datalost::FieldDropped, field.name);
                continue;
            }
            if (!target->HasOwnSlot()) continue;
            // GetField on the old record takes the 1-based position in the old stored list,
            // whereas PutField on the new one takes the field number.
            const auto position = static_cast<std::uint16_t>(i + 1);
            if (field.IsBlob()) {
                CopyBlob(position, field, *target, in, out);
            } else {
                CopyValue(position, field, *target, in, out);
            }
        }
        // A stop asked while the fields were copied leaves this record out entirely.
        if (!lost_.Continue()) return;
        // The identity is carried over as stored, so each record keeps its identity value.
        TDataFile::SetRecordIdentity(out.data(), TDataFile::GetRecordIdentity(in.data()));
        // Insert failures such as a duplicate key are reported rather than thrown, and the copy
        // goes on unless the handler stops it.
        try {
            new_.InsertRecord(out.data());
        } catch (const EDbEngineError& error) {
            lost_.ReportFailure(error);
        }
    }

    void CopyValue(std::uint16_t position, const EngineFieldDescriptor& field, const EngineFieldDescriptor& target,
                   const std::vector<std::uint8_t>& in, std::vector<std::uint8_t>& out) {
        // The value is converted in place inside this buffer, so it must fit both the old and the
        // new type's representation.
        std::array<std::uint8_t, MaxFieldValueSize + 1> value{};
        bool isNull = true;
        old_.Fields().GetField(TFieldList::Stored, position, in.data(), value.data(), isNull);
        if (isNull) return;  // the new record keeps its default
        // If conversion fails, the field is reported and the new record keeps its default for it.
        if (!ConvertFieldValue(field.fieldType, field.physicalSize, field.physicalDecimals, target.fieldType,
                               target.physicalSize, target.physicalDecimals, value.data(), value.size())) {
            lost_.Report(datalost::NotConverted, field.name);
            return;
        }
        new_.Fields().PutField(TFieldList::Stored, target.fieldNumber, out.data(), value.data(), false);
    }

    void CopyBlob(std::uint16_t position, const EngineFieldDescriptor& field, const EngineFieldDescriptor& target,
                  std::vector<std::uint8_t>& in, std::vector<std::uint8_t>& out) {
        // Null is checked before the target type, so a null blob is never reported even when the
        // target is not a blob.
        bool isNull = true;
        old_.Fields().GetField(TFieldList::Stored, position, in.data(), nullptr, isNull);
        if (isNull) return;
        if (!target.IsBlob()) {
            lost_.Report(datalost::NotConverted, field.name);
            return;
        }
        TDataFileFields& from = old_.Fields();
        TDataFileFields& to = new_.Fields();
        Check(from.OpenBlob(TFieldList::Stored, position, in.data(), TBlobOpenMode::Read), old_, field);
        std::uint32_t length = 0;
        Check(from.GetBlobSize(TFieldList::Stored, position, in.data(), length), old_, field);
        if (length == 0) return;  // an empty value is the new record's default too
        std::vector<std::uint8_t> bytes(length);
        std::uint32_t count = 0;
        Check(from.ReadBlob(TFieldList::Stored, position, in.data(), 0, bytes.data(), length, count), old_, field);
        Check(to.OpenBlob(TFieldList::Stored, target.fieldNumber, out.data(), TBlobOpenMode::Write), new_, target);
        // count, the number of bytes ReadBlob actually delivered, is what gets written.
        Check(to.WriteBlob(TFieldList::Stored, target.fieldNumber, out.data(), 0, count, bytes.data()), new_, target);
    }

    // Any status other than Ok raises an engine error naming the table's file and the field;
    // CopyBlob's checks sit outside CopyRecord's try, so such an error reaches Run, which discards
    // the new table.
    static void Check(TStatus result, const TDataFile& table, const EngineFieldDescriptor& field) {
        if (result != status::Ok) RaiseEngineError(result, table.FileName(), field.name);
    }

    // Fields numbered by position again, the index keys following them.
    void Renumber() {
        // A copy is taken because ModifyFieldDefinition changes the list being walked; indexes are
        // renumbered first, while lookups still see old numbers. Fields numbered 1, 3, 4 become 1,
        // 2, 3, and an index on field 4 then names field 3.
        const FieldDescriptorList fields = new_.StoredFields();
        TIndexFile& index = new_.IndexFile();
        index.SetCurrentIndex(idx::NoIndex);  // no key layout read while numbers change
        for (int slot = 0; slot <= index.GetSecondaryIndexCount(); ++slot) {
            TIndexDescriptor d = index.GetIndexDescriptor(slot);
            // A slot with key size 0 holds no index and is skipped.
            if (d.keySize == 0) continue;
            for (int k = 0; k < d.fieldCount; ++k) {
                const auto it = std::find_if(fields.begin(), fields.end(),
                                             [&](const auto& f) { return f.fieldNumber == d.fieldNumbers[k]; });
                d.fieldNumbers[k] = static_cast<std::uint16_t>(it - fields.begin() + 1);
            }
            index.SetIndexNameAndFields(slot, d);
        }
        for (std::size_t i = 0; i < fields.size(); ++i) {
            EngineFieldDescriptor f = fields[i];
            f.fieldNumber = static_cast<std::uint16_t>(i + 1);
            new_.ModifyFieldDefinition(f.fieldNumber, f);
        }
    }

    void SwapFiles() {
        const std::string name = old_.FileName();
        // An in-memory table has no files to set aside: the old one is deleted and the new one
        // takes its name.
        if (old_.InMemory()) {
            old_.DeleteTable();
            new_.RenameTable(name);
            return;
        }
        const auto current = TableFiles(name, ".DAT", ".IDX", ".BLB");
        // Without backups the old files wait under the temporary name until
        // the new ones are in place, so a failed swap can put them back.
        const auto aside = args_.keepNoBackups ? TableFiles(tempName_, ".DBK", ".IBK", ".BBK")
                                               : TableFiles(name, ".DBK", ".IBK", ".BBK");
        // Holds the indexes of the files already renamed, so a failure undoes only those.
        std::vector<std::size_t> moved;
        try {
            for (std::size_t i = 0; i < current.size(); ++i) {
                // A file the old table lacks is skipped, and an earlier file under the aside name
                // is replaced.
                if (!os::FileExists(current[i])) continue;
                if (os::FileExists(aside[i])) os::DeleteFile(aside[i]);
                os::RenameFile(current[i], aside[i]);
                moved.push_back(i);
            }
            new_.RenameTable(name);
        } catch (...) {
            PutBack(current, aside, moved);
            throw;
        }
        // With backups kept, the .DBK, .IBK and .BBK files stay beside the new table; otherwise
        // the set-aside files under the temporary name are deleted. Their extensions differ from
        // the temporary table's own files, so the two never collide.
        if (!args_.keepNoBackups) return;
        for (std::size_t i : moved) os::DeleteFile(aside[i]);
    }

    static void PutBack(const std::array<std::string, 3>& current, const std::array<std::string, 3>& aside,
                        const std::vector<std::size_t>& moved) {
        try {
            for (std::size_t i : moved) {
                // A file already at the original name, such as a partly renamed new table, is
                // removed before the old file returns.
                if (os::FileExists(current[i])) os::DeleteFile(current[i]);
                os::RenameFile(aside[i], current[i]);
            }
        } catch (const std::exception&) {
            // The first failure is the one to report.
        }
    }

    // The new table goes; the old one stays as it was.
    void Discard() {
        // Errors here are swallowed, so the exception that led to the discard is the one rethrown.
        try {
            new_.CloseTable();
            old_.CloseTable();
            if (created_) {
                created_ = false;
                new_.DeleteTable();
            }
            // On disk, a file named exactly tempName_ left behind is removed as well.
            if (!old_.InMemory() && !tempName_.empty() && os::FileExists(tempName_)) os::DeleteFile(tempName_);
        } catch (const std::exception&) {
            // The first failure is the one to report.
        }
    }

    TDataFile& old_;
    const TRestructureArgs& args_;
    const TTableCreateArgs& validated_;
    TDataLost lost_;
    // The temporary table, created exclusive and in restructure mode, that replaces old_ on
    // success.
    TDataFile new_;
    std::string tempName_;
    bool created_ = false;
};

// ---- index rebuild

class TIndexRebuild {
public:
    TIndexRebuild(TDataFile& table, const TTableCreateArgs& args)
        : table_(table), args_(args), lost_(table.DataLostCallback()), marked_(idx::SlotCount, false) {}

    void Run() {
        // Only the first two names are used: the index file and its .IBK copy.
        const auto files = TableFiles(table_.FileName(), ".IDX", ".IBK", ".IBK");
        // The open index file is not shared even with a copy.
        table_.CloseTable();
        // The table is closed before the copy; the copy is made before restructure mode or any
        // index changes, so Restore can always return the index file to this state.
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
        // A stop restores the copied index file, and no records queued as duplicates are deleted.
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
        // Building and restructure mode are cleared only after the duplicates are gone.
        table_.SetIndexesBuilding({});
        table_.SetRestructureMode(false);
    }

private:
    void Define() {
        TIndexFile& index = table_.IndexFile();
        // Slots run from 0, the primary, up to the secondary count, so newCount is the number of
        // entries less one.
        const int oldCount = index.GetSecondaryIndexCount();
        const int newCount = static_cast<int>(args_.indexes.size()) - 1;
        // Slots past the new count are deleted first. With 3 old secondaries and 3 entries,
        // newCount is 2, slot 3 goes and slots 0 to 2 are compared.
        for (int slot = oldCount; slot > newCount; --slot) table_.DeleteIndexByNumber(slot, true);
        for (int slot = 0; slot <= std::min(oldCount, newCount); ++slot) {
            // When the new definition has no primary index, slot 0 is left as it is.
            if (slot == idx::PrimarySlot && !HasPrimary(args_)) continue;
            if (SameIndex(index.GetIndexDescriptor(slot), args_.indexes[slot])) continue;
            // A changed slot is emptied and given its new descriptor; marked slots are then filled
            // by Build.
            table_.DeleteIndexByNumber(slot, false);
            index.SetIndexDescriptor(slot, args_.indexes[slot]);
            marked_[slot] = true;
        }
        index.SetSecondaryIndexCount(newCount);
        // Slots beyond the old count are new: each is defined and marked for building.
        for (int slot = oldCount + 1; slot <= newCount; ++slot) {
            index.SetIndexDescriptor(slot, args_.indexes[slot]);
            marked_[slot] = true;
        }
    }

    void Build() {
        // Nothing marked, for example when slots were only deleted, means no record needs reading.
        if (std::find(marked_.begin(), marked_.end(), true) == marked_.end()) return;
        table_.SetIndexesBuilding(marked_);
        const std::uint32_t slots = table_.GetPhysicalRecordCount();
        std::vector<std::uint8_t> record;
        for (std::uint32_t n = 1; n <= slots && lost_.Continue(); ++n) {
            // The slot number serves as the record number stored with each key.
            if (ReadLiveSlot(table_, n, record)) AddKeys(n, record);
            ReportProgress(table_, n, slots);
        }
    }

    // The record's key checked in every index being built before it goes
    // into any of them.
    void AddKeys(std::uint32_t number, const std::vector<std::uint8_t>& record) {
        // Two passes: every marked index checks the key before any inserts it, so a record
        // rejected by one index leaves no keys in the others.
        try {
            ForEachMarkedKey(record, [&](TIndexFile& index, const std::uint8_t* key) { index.CheckDuplicateKey(key); });
            ForEachMarkedKey(record,
                             [&](TIndexFile& index, const std::uint8_t* key) { index.InsertKey(key, number); });
        } catch (const EDbEngineError& error) {
            lost_.ReportFailure(error);
            // Only duplicate-key failures queue the record for deletion, and only while the
            // handler lets the build continue; other failures are just reported.
            if (error.ErrorCode() == status::DuplicateKey && lost_.Continue()) duplicates_.push_back(number);
        }
    }

    template <typename F>
    void ForEachMarkedKey(const std::vector<std::uint8_t>& record, F&& visit) {
        // The current index is switched for each marked slot and stays on the last one afterwards.
        TIndexFile& index = table_.IndexFile();
        TKeyBytes key{};
        for (int slot = 0; slot < idx::SlotCount; ++slot) {
            if (!marked_[slot]) continue;
            index.SetCurrentIndex(static_cast<std::uint8_t>(slot));
            // Each key is built with its own index's layout from the record's header-sized bytes;
            // a failed build raises CorruptRecordBuffers.
            if (!BuildRecordKey(index.CurrentLayout(), {record.data(), table_.Header().recordSize}, key.data()))
                RaiseEngineError(status::CorruptRecordBuffers, table_.FileName());
            visit(index, key.data());
        }
    }

    // The index file as it was before: its copy put back over it.
    void Restore(const std::string& backup, const std::string& indexName) {
        // The flags are cleared before the close, and a failing close is ignored.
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

// ---- definitions only

void RewriteDefinitions(TDataFile& table, const TTableCreateArgs& args) {
    TIndexFile& index = table.IndexFile();
    // Only names and field numbers are rewritten; the rest already matched under SameIndex. Slot 0
    // is skipped when the new definition has no primary index.
    for (int slot = HasPrimary(args) ? 0 : 1; slot <= index.GetSecondaryIndexCount(); ++slot) {
        TIndexDescriptor d = index.GetIndexDescriptor(slot);
        d.name = args.indexes[slot].name;
        d.fieldNumbers = args.indexes[slot].fieldNumbers;
        index.SetIndexNameAndFields(slot, d);
    }
    // Fields are written by position, 1 to n; SameStoredField already found their numbers and
    // stored properties equal.
    for (std::size_t i = 0; i < args.fields.size(); ++i)
        table.ModifyFieldDefinition(static_cast<std::uint16_t>(i + 1), args.fields[i]);
    DataFileHeader& header = table.MutableHeader();
    // The password is updated only on an encrypted table; a change of encryption itself would have
    // chosen a full rebuild.
    if (header.encrypted != 0) header.password = TrimChar(args.format.password, ' ');
    header.description = args.format.description;
    header.creator1 = args.format.creator1;
    header.creator2 = args.format.creator2;
    // Descriptors are written once, after the index, field and header changes.
    table.WriteDescriptors();
}

}  // namespace

// Chooses the path for a validated definition. Any change to encryption, blob block size, locale,
// sort, field count, a stored field, or whether a primary index exists needs a full rebuild.
// Otherwise a change in the index count or any compared index needs an index rebuild, and anything
// else needs only new definitions.
TRestructureKind DecideRestructure(TDataFile& table, const TTableCreateArgs& args) {
    const DataFileHeader& h = table.Header();
    const FieldDescriptorList& old = table.StoredFields();
    const TIndexFile& index = table.IndexFile();
    // An old primary index exists when it is not switched off and slot 0 has a key size.
    const bool oldPrimary = !index.GetNoPrimaryIndex() && index.GetIndexDescriptor(idx::PrimarySlot).keySize != 0;
    bool full = (h.encrypted != 0) != args.format.encrypted || h.blobBlockSize != args.format.blobBlockSize ||
                h.localeId != args.format.localeId || h.sortId != args.format.sortId || old.size() != args.fields.size();
    for (std::size_t i = 0; !full && i < old.size(); ++i) full = !SameStoredField(old[i], args.fields[i]);
    // Slots of a table without primary index carry no system keys: gaining
    // or losing the primary index needs every slot written afresh.
    if (full || oldPrimary != HasPrimary(args)) return TRestructureKind::FullRebuild;
    bool indexes = index.GetSecondaryIndexCount() + 1 != static_cast<int>(args.indexes.size());
    // Slot 0 is compared only when a primary exists, which by now holds for both definitions
    // alike.
    for (int slot = oldPrimary ? 0 : 1; !indexes && slot < static_cast<int>(args.indexes.size()); ++slot)
        indexes = !SameIndex(index.GetIndexDescriptor(slot), args.indexes[slot]);
    if (!indexes) return TRestructureKind::DefinitionsOnly;
    // An in-memory table has no file to keep a copy of its indexes in.
    return table.InMemory() ? TRestructureKind::FullRebuild : TRestructureKind::IndexRebuild;
}

// The definition is copied so validation may adjust it without touching the caller's arguments;
// the table is closed after every path, successful or not.
void RunRestructure(TDataFile& table, const TRestructureArgs& input) {
    try {
        TTableCreateArgs args = input.table;
        table.ValidateNewDefinition(args);
        switch (DecideRestructure(table, args)) {
            case TRestructureKind::FullRebuild: TFullRebuild(table, input, args).Run(); break;
            case TRestructureKind::IndexRebuild: TIndexRebuild(table, args).Run(); break;
            case TRestructureKind::DefinitionsOnly: RewriteDefinitions(table, args); break;
        }
    } catch (...) {
        // The flags are cleared before the close, so a table left mid-build is not closed as one.
        table.SetIndexesBuilding({});
        table.SetRestructureMode(false);
        try {
            table.CloseTable();
        } catch (const std::exception&) {
            // The first failure is the one to report.
        }
        throw;
    }
    table.CloseTable();
}

}  // namespace orrisel::engine
