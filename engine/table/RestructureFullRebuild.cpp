/*
 * Rebuilds a table by creating a new table under a temporary name from the new definition, copying
 * each live record into it field by field, renumbering its fields by position, and then swapping
 * its files in under the old name. TFullRebuild holds both tables, the data-lost reporter and the
 * temporary name, and Run wraps Build so that any exception discards the new table before it is
 * rethrown. Conversion and insert failures go through TDataLost, whose answer can stop the copy;
 * when stopped, the new table is discarded and the old one is left in place.
 */
#include "engine/table/RestructureFullRebuild.h"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "engine/base/BaseRoutines.h"
#include "engine/base/DbEngineError.h"
#include "engine/base/DbSession.h"
#include "engine/table/FieldValue.h"
#include "engine/index/IndexFile.h"
#include "engine/table/RestructureSupport.h"
#include "engine/base/ValueConvert.h"
#include "platform/os/FileSystem.h"

namespace orrisel::engine {
namespace {

// This is a linear search on fieldNumber and returns nullptr when nothing matches. Before Renumber
// runs, an old field finds the new field that carries the same number.
const EngineFieldDescriptor* FieldByNumber(const FieldDescriptorList& fields, std::uint16_t number) {
    const auto it = std::find_if(fields.begin(), fields.end(), [&](const auto& f) { return f.fieldNumber == number; });
    return it == fields.end() ? nullptr : &*it;
}

class TFullRebuild {
public:
    TFullRebuild(TDataFile& old, const TRestructureArgs& args, const TTableCreateArgs& validated)
        : old_(old), args_(args), validated_(validated), lost_(old.DataLostCallback()) {}

    void Run() {
        TFileSession& session = GetEngineSession();
        const std::string password = TrimChar(validated_.format.password, ' ');
        // The password is added only when the table is encrypted and the session lacks it. It is
        // then removed only in that case, so a password the session already held stays.
        const bool addPassword = validated_.format.encrypted && !session.HasPassword(password);
        if (addPassword) session.AddPassword(password);
        try {
            // Any exception from Build discards the new table, removes an added password and is
            // rethrown unchanged.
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
        // The temporary table is made in memory or on disk, matching the old table.
        tempName_ = GetEngineSession().MakeTempTableName(old_.InMemory());
        new_.SetFileName(tempName_);
        new_.SetInMemory(old_.InMemory());
        new_.SetExclusive(true);
        new_.SetRestructureMode(true);
        new_.CreateTable(args_.table);
        // created_ is set right after CreateTable, so Discard deletes the new table only once it
        // exists.
        created_ = true;
        new_.OpenTable();
        CopyRecords();
        // The identity counter is carried over together with each record's identity, so later
        // inserts continue after the old values.
        new_.MutableHeader().lastIdentity = old_.Header().lastIdentity;
        Renumber();
        new_.WriteDescriptors();
        new_.CloseTable();
        old_.CloseTable();
        // Both tables are closed at this point. A stop answered during the copy discards the new
        // table and leaves the old files untouched.
        if (!lost_.Continue()) {
            Discard();
            return;
        }
        SwapFiles();
        old_.OpenTable();  // the new table must open under the old name
        old_.CloseTable();
    }

    void CopyRecords() {
        const std::uint32_t slots = old_.GetPhysicalRecordCount();
        std::vector<std::uint8_t> record;
        // n runs over every physical slot, deleted ones included. ReadLiveSlot returns false for
        // those, and the loop ends as soon as the callback declines to continue.
        for (std::uint32_t n = 1; n <= slots && lost_.Continue(); ++n) {
            if (ReadLiveSlot(old_, n, record)) CopyRecord(record);
            // Blob buffers of both tables are released after each slot, so blob data is not held
            // across records.
            old_.Fields().FreeBlobBuffers();
            new_.Fields().FreeBlobBuffers();
            ReportRestructureProgress(old_, n, slots);
        }
    }

    void CopyRecord(std::vector<std::uint8_t>& in) {
        // InitRecord fills the output record with the new table's defaults. Any field skipped
        // below keeps that default.
        std::vector<std::uint8_t> out(new_.GetRecordSize());
        new_.Fields().InitRecord(out.data());
        const FieldDescriptorList& fields = old_.StoredFields();
        for (std::size_t i = 0; i < fields.size() && lost_.Continue(); ++i) {
            const EngineFieldDescriptor& field = fields[i];
            if (!field.HasOwnSlot()) continue;  // computed again, or the identity
            const EngineFieldDescriptor* target = FieldByNumber(new_.StoredFields(), field.fieldNumber);
            if (target == nullptr) {
                // A field whose number the new definition no longer has is reported as dropped,
                // and the copy goes on.
                lost_.Report(datalost::FieldDropped, field.name);
                continue;
            }
            if (!target->HasOwnSlot()) continue;
            // The old value is read by its 1-based position in the old stored list. It is written
            // to the target by the target's field number.
            const auto position = static_cast<std::uint16_t>(i + 1);
            if (field.IsBlob()) {
                CopyBlob(position, field, *target, in, out);
            } else {
                CopyValue(position, field, *target, in, out);
            }
        }
        // A stop answered inside the field loop leaves this record uninserted.
        if (!lost_.Continue()) return;
        TDataFile::SetRecordIdentity(out.data(), TDataFile::GetRecordIdentity(in.data()));
        try {
            new_.InsertRecord(out.data());
        } catch (const EDbEngineError& error) {
            // Insert failures, such as a duplicate key or a broken rule, are reported and the
            // record is skipped. The copy continues unless the answer says stop.
            lost_.ReportFailure(error);
        }
    }

    void CopyValue(std::uint16_t position, const EngineFieldDescriptor& field, const EngineFieldDescriptor& target,
                   const std::vector<std::uint8_t>& in, std::vector<std::uint8_t>& out) {
        // The buffer has one byte more than the largest field value, and ConvertFieldValue
        // rewrites it in place within value.size().
        std::array<std::uint8_t, MaxFieldValueSize + 1> value{};
        bool isNull = true;
        old_.Fields().GetField(TFieldList::Stored, position, in.data(), value.data(), isNull);
        if (isNull) return;  // the new record keeps its default
        if (!ConvertFieldValue(field.fieldType, field.physicalSize, field.physicalDecimals, target.fieldType,
                               target.physicalSize, target.physicalDecimals, value.data(), value.size())) {
            lost_.Report(datalost::NotConverted, field.name);
            return;
        }
        new_.Fields().PutField(TFieldList::Stored, target.fieldNumber, out.data(), value.data(), false);
    }

    void CopyBlob(std::uint16_t position, const EngineFieldDescriptor& field, const EngineFieldDescriptor& target,
                  std::vector<std::uint8_t>& in, std::vector<std::uint8_t>& out) {
        bool isNull = true;
        // No value buffer is passed, so only the null flag is read here.
        old_.Fields().GetField(TFieldList::Stored, position, in.data(), nullptr, isNull);
        if (isNull) return;
        // A blob field can only go into a blob field. Any other target is reported as not
        // converted.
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
        // The whole blob is read in one call, and count, the number of bytes actually read, is
        // what gets written.
        Check(from.ReadBlob(TFieldList::Stored, position, in.data(), 0, bytes.data(), length, count), old_, field);
        Check(to.OpenBlob(TFieldList::Stored, target.fieldNumber, out.data(), TBlobOpenMode::Write), new_, target);
        Check(to.WriteBlob(TFieldList::Stored, target.fieldNumber, out.data(), 0, count, bytes.data()), new_, target);
    }

    static void Check(TStatus result, const TDataFile& table, const EngineFieldDescriptor& field) {
        // Any status other than Ok raises an engine error naming the table file and the field.
        if (result != status::Ok) RaiseEngineError(result, table.FileName(), field.name);
    }

    // Fields numbered by position again, the index keys following them.
    void Renumber() {
        // This is a copy of the list, so the loops below keep reading the pre-renumber numbers
        // while ModifyFieldDefinition rewrites them.
        const FieldDescriptorList fields = new_.StoredFields();
        TIndexFile& index = new_.IndexFile();
        index.SetCurrentIndex(idx::NoIndex);  // no key layout read while numbers change
        // Slot 0 is the primary index, and the slots up to the secondary count are the rest,
        // inclusive.
        for (int slot = 0; slot <= index.GetSecondaryIndexCount(); ++slot) {
            TIndexDescriptor d = index.GetIndexDescriptor(slot);
            // A slot whose key size is 0 holds no index and is skipped.
            if (d.keySize == 0) continue;
            for (int k = 0; k < d.fieldCount; ++k) {
                const auto it = std::find_if(fields.begin(), fields.end(),
                                             [&](const auto& f) { return f.fieldNumber == d.fieldNumbers[k]; });
                // Each key field number becomes the field's position plus one. For example, a key
                // on field number 7 that sits third in the list becomes 3.
                d.fieldNumbers[k] = static_cast<std::uint16_t>(it - fields.begin() + 1);
            }
            index.SetIndexNameAndFields(slot, d);
        }
        // Index keys are remapped first, then every field gets its position, from 1 to n in list
        // order, as its number.
        for (std::size_t i = 0; i < fields.size(); ++i) {
            EngineFieldDescriptor f = fields[i];
            f.fieldNumber = static_cast<std::uint16_t>(i + 1);
            new_.ModifyFieldDefinition(f.fieldNumber, f);
        }
    }

    void SwapFiles() {
        const std::string name = old_.FileName();
        // An in-memory table has no files to set aside: the old table is deleted and the new one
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
        std::vector<std::size_t> moved;
        try {
            for (std::size_t i = 0; i < current.size(); ++i) {
                // A table file that does not exist, such as a missing blob file, is skipped. moved
                // records only the files actually set aside.
                if (!os::FileExists(current[i])) continue;
                // A stale file at the aside name is removed first, so the move does not meet an
                // existing target.
                if (os::FileExists(aside[i])) os::DeleteFile(aside[i]);
                os::MoveFile(current[i], aside[i]);
                moved.push_back(i);
            }
            new_.RenameTable(name);
        } catch (...) {
            PutBack(current, aside, moved);
            throw;
        }
        // When backups are kept, the .DBK/.IBK/.BBK files stay under the table name. Otherwise the
        // old files parked under the temporary name are deleted now.
        if (!args_.keepNoBackups) return;
        for (std::size_t i : moved) os::DeleteFile(aside[i]);
    }

    static void PutBack(const std::array<std::string, 3>& current, const std::array<std::string, 3>& aside,
                        const std::vector<std::size_t>& moved) {
        try {
            for (std::size_t i : moved) {
                // A new file that already landed under the table name is deleted before the old
                // file is moved back over it.
                if (os::FileExists(current[i])) os::DeleteFile(current[i]);
                os::MoveFile(aside[i], current[i]);
            }
        } catch (const std::exception&) {
            // The first failure is the one to report.
        }
    }

    // The new table goes; the old one stays as it was.
    void Discard() {
        try {
            // Both closes come first, so the files can be deleted. Errors are swallowed so the
            // exception that caused Discard is the one propagated.
            new_.CloseTable();
            old_.CloseTable();
            if (created_) {
                created_ = false;
                new_.DeleteTable();
            }
            if (!old_.InMemory() && !tempName_.empty() && os::FileExists(tempName_)) os::DeleteFile(tempName_);
        } catch (const std::exception&) {
            // The first failure is the one to report.
        }
    }

    TDataFile& old_;
    const TRestructureArgs& args_;
    const TTableCreateArgs& validated_;
    // This is one reporter for the whole run, so a stop or stop-asking answer given once holds for
    // every later check.
    TDataLost lost_;
    TDataFile new_;
    std::string tempName_;
    bool created_ = false;
};

}  // namespace

// The rebuild object lives only for this call.
void RunFullRebuild(TDataFile& old, const TRestructureArgs& args, const TTableCreateArgs& validated) {
    TFullRebuild(old, args, validated).Run();
}

}  // namespace orrisel::engine
