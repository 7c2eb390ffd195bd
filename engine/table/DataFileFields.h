#pragma once
// The field level of a data file: the stored and logical field lists, field
// values read and written in record buffers, new records with defaults, the
// required, minimum and maximum rules, computed fields and the BLOB calls by
// field. The table's TDataFile owns one, sets it up at open and passes its
// field calls on; the record operations call InitRecord, ValidateRecord and
// EvaluateComputedFields around insert, modify and fetch.
//
// Record buffers are GetRecordSize() bytes: the stored part (the header's
// record size) and the computed-field area after it. Value buffers hold at
// least the field's physical size (MaxFieldValueSize when not known).
#include <algorithm>
#include <cassert>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/blob/BlobBuffer.h"
#include "engine/format/DataFileHeader.h"
#include "engine/base/DbStatus.h"
#include "engine/base/EngineFormatSettings.h"
#include "engine/format/EngineFieldDescriptor.h"
#include "engine/format/SlotField.h"
#include "engine/expr/ExprNode.h"
#include "engine/table/FieldRules.h"

namespace orrisel::engine {

class TBlobFile;

// Which list a field call selects.
enum class TFieldList : std::uint8_t { Stored = 0, Logical = 1 };

// What replacing the logical field list needs of the record operations.
class TRecordBufferOwner {
public:
    virtual ~TRecordBufferOwner() = default;
    // Record buffers change size: free the cached records and position
    // before the first record.
    virtual void RecordBuffersResized() = 0;
};

class TDataFileFields {
    // A stored field's rules, and whether they read its value where the
    // record holds it (ReadsSlotInPlace), at `slot`.
    struct TRuleCheck {
        TFieldRuleCheck rules;
        bool inPlace = false;
        TSlotField slot;
    };
    // How ReadAlone reads a logical field, taken from its descriptor at
    // every change of the logical list (NoteLogicalFlags): a read then
    // touches a few bytes per field instead of the whole descriptor.
    struct TAloneRead {
        TSlotField slot;
        bool blob = false;  // its value is sized by the BLOB file
        bool text = false;  // its last byte is a terminator
    };
    // A new record as the defaults that read no clock leave it: their texts
    // depend on the field and the table's locale alone, so each new record
    // copies these bytes instead of reading the texts again. A date, time or
    // timestamp text may read the clock (today, now, or the current year of
    // a date written without one), so those fields are read for every row.
    struct TDefaultImage {
        std::vector<std::uint8_t> bytes;  // GetRecordSize() bytes, computed area zero
        std::vector<std::uint16_t> constant;  // logical positions - 1 whose defaults the bytes hold
        std::vector<std::uint16_t> perRow;    // those read for each new record, in field order
        bool put = false;                     // a constant default was put: computed fields follow
    };

public:
    TDataFileFields();
    ~TDataFileFields();
    TDataFileFields(const TDataFileFields&) = delete;
    TDataFileFields& operator=(const TDataFileFields&) = delete;

    // At open, after the descriptors were read and checked: the stored list
    // and a logical list copied from it. Stored computed fields (which have
    // no tree) get their places in the computed area.
    void ResetFields(const DataFileHeader& header, const FieldDescriptorList& stored, std::string fileName);
    // What ResetFields builds from the header and stored descriptors: both
    // lists, their reads, the rules with their limits read in the table's
    // locale. The layer holds it as one piece, so that a table closed for
    // good hands it whole to the next open of the same unchanged files,
    // which then starts from it instead of building it.
    struct TSetUp {
        FieldDescriptorList stored;
        FieldDescriptorList logical;
        std::vector<TAloneRead> aloneReads;  // by logical field - 1, the whole list
        std::uint16_t localeId = 0;
        std::uint16_t sortId = 0;
        std::uint32_t recordSize = 0;
        std::uint32_t storedAreaSize = 0;  // of the stored computed fields
        bool validationNeeded = false;
        bool defaultsNeeded = false;
        bool hasComputedFields = false;
        // Taken up at the first record's defaults or checks.
        mutable const TEngineFormatSettings* localeSettings = nullptr;  // kept for the program's life
        // Hold on to descriptors of `stored`, whose places a move keeps.
        mutable std::optional<std::vector<TRuleCheck>> ruleChecks;
        // A rule check reads a limit text: checks run in the table's settings.
        mutable bool rulesReadText = false;
        // Taken at the first new record after the logical list or a
        // definition changed (NoteLogicalFlags drops it).
        mutable std::optional<TDefaultImage> defaultImage;
    };
    // The set-up as ResetFields left it, moved out (the layer left as one
    // never set up); nullptr, nothing moved, when a list or a definition
    // changed since.
    std::unique_ptr<TSetUp> TakeSetUp();
    // As ResetFields from the descriptors `kept` was built from, when it was
    // built for this header's record size and locale; else false, nothing
    // changed.
    bool ResetFields(const DataFileHeader& header, TSetUp&& kept, std::string fileName);
    // The stored field at `position` (from 1) and the logical one standing
    // for it take the definition of `field` (layout aside); the rules,
    // defaults and their flags follow at once.
    void ModifyFieldDefinition(std::uint16_t position, const EngineFieldDescriptor& field);
    // The table's BLOB file while open; nullptr when it has no BLOB fields.
    void SetBlobFile(TBlobFile* blobs) { blobs_ = blobs; }
    void SetRecordBufferOwner(TRecordBufferOwner* owner) { owner_ = owner; }
    // While restructuring, field calls look fields up by field number.
    void SetRestructureMode(bool on) { restructuring_ = on; }

    // 9985 with the number when N is 0 or beyond the list.
    void GetFieldDescriptor(TFieldList list, std::uint16_t n, EngineFieldDescriptor& descriptor) const;
    // As GetFieldDescriptor, without a copy: valid until the list changes.
    const EngineFieldDescriptor& FieldDescriptor(TFieldList list, std::uint16_t n) const { return Field(list, n); }
    // The field of that name (letter case aside); 9985 with the name.
    void FindFieldDescriptor(TFieldList list, std::string_view name, EngineFieldDescriptor& descriptor) const;
    std::uint16_t GetFieldCount() const { return logicalCount_; }
    std::uint16_t GetPhysicalFieldCount() const { return static_cast<std::uint16_t>(setUp_.stored.size()); }

    // True when GetField of logical field N reads the record buffer alone:
    // a known field that is not a BLOB (an open BLOB value is sized by the
    // BLOB file), outside a restructure. Such a read raises nothing.
    bool ReadsRecordAlone(std::uint16_t n) const {
        return !restructuring_ && n != 0 && n <= logicalCount_ && !setUp_.aloneReads[n - 1u].blob;
    }
    // Logical field N, which ReadsRecordAlone, as a caller with a `size`-byte
    // value buffer reads it: false when null, `value` then untouched; else its
    // bytes into `value` unless nullptr: GetField's bytes cut at `size`, zeros
    // after them up to `size`. One descriptor look-up and no copy through a
    // scratch buffer when `size` holds the field: the dataset's reads of every
    // row's every field come this way.
    bool ReadAlone(std::uint16_t n, const std::uint8_t* record, std::uint8_t* value, std::size_t size) const {
        assert(ReadsRecordAlone(n));
        // No BLOB here, so GetFieldValue's bytes are the slot's own: read
        // straight from the slot, a text's last byte its terminator.
        const TAloneRead& read = setUp_.aloneReads[n - 1u];
        if (read.slot.IsNull(record)) return false;
        if (value == nullptr) return true;
        const std::size_t own = read.slot.size;
        const std::size_t kept = std::min(own, size);
        std::memcpy(value, read.slot.Value(record), kept);
        std::fill(value + kept, value + size, std::uint8_t{0});
        if (read.text && own > 0 && own <= size) value[own - 1] = 0;
        return true;
    }
    // The null state of field N; its bytes into `value` unless nullptr.
    void GetField(TFieldList list, std::uint16_t n, const std::uint8_t* record, std::uint8_t* value,
                  bool& isNull) const;
    // Writes field N (null for nullptr). A computed field is written only
    // with `force`; writing any other field recomputes the computed fields.
    void PutField(TFieldList list, std::uint16_t n, std::uint8_t* record, const std::uint8_t* value, bool force);

    // A cleared record buffer (every field null) with the default values,
    // read in the table's locale.
    void InitRecord(std::uint8_t* record);
    // Raises the first rule a stored field breaks (9732, 9730, 9731),
    // checked in the table's locale, before anything is written.
    void ValidateRecord(const std::uint8_t* record) const;

    // Replaces the logical list: descriptors checked as at create, computed
    // texts compiled against the stored fields, computed fields placed in a
    // fresh computed area (9477 when the buffer would exceed 65535 bytes);
    // the record buffer owner is told. Nothing changes on a failure.
    void SetLogicalFields(FieldDescriptorList fields);
    // The logical count raised or lowered by one, within the list.
    void ExposeExtraField();
    void HideExtraField();
    void EvaluateComputedFields(std::uint8_t* record);

    // Stored part plus computed area.
    std::uint32_t GetRecordSize() const { return setUp_.recordSize + computedAreaSize_; }
    std::uint32_t GetComputedAreaSize() const { return computedAreaSize_; }
    bool ValidationNeeded() const { return setUp_.validationNeeded; }
    bool DefaultsNeeded() const { return setUp_.defaultsNeeded; }
    bool HasComputedFields() const { return setUp_.hasComputedFields; }

    // BLOB values by field: 10753 for a field that is not a BLOB, 10030 for
    // one not open (after OpenBlob), else the BLOB file's status.
    TStatus OpenBlob(TFieldList list, std::uint16_t n, std::uint8_t* record, TBlobOpenMode mode);
    TStatus CloseBlob(TFieldList list, std::uint16_t n, std::uint8_t* record);
    TStatus ReadBlob(TFieldList list, std::uint16_t n, const std::uint8_t* record, std::uint32_t offset,
                     void* destination, std::uint32_t length, std::uint32_t& count);
    TStatus WriteBlob(TFieldList list, std::uint16_t n, const std::uint8_t* record, std::uint32_t offset,
                      std::uint32_t length, const void* source);
    TStatus TruncateBlob(TFieldList list, std::uint16_t n, const std::uint8_t* record, std::uint32_t length);
    TStatus GetBlobSize(TFieldList list, std::uint16_t n, const std::uint8_t* record, std::uint32_t& length);
    // The BLOB file's operations; nothing for a table without BLOB fields.
    void FreeBlobBuffers();
    // Every open value's first-block position into its slot; the computed
    // fields follow.
    void StoreBlobReferences(std::uint8_t* record);

private:
    const FieldDescriptorList& List(TFieldList list) const;
    const EngineFieldDescriptor& Field(TFieldList list, std::uint16_t n) const;
    TBlobFile& Blobs(const EngineFieldDescriptor& field) const;
    void SettleSizes(FieldDescriptorList& fields) const;
    void PlaceFields(FieldDescriptorList& fields, std::uint32_t& area) const;
    void NoteStoredFlags();
    void NoteLogicalFlags();
    void AdoptSetUp();
    // The image's field lists for the logical list as it stands, bytes not
    // yet taken. When two defaulted fields share bytes, every default is
    // read for each row, in field order, as the fields list them.
    TDefaultImage PlanDefaultImage() const;
    // Puts the defaults of the logical fields at `positions` into `record`,
    // read in the table's locale; true when one was put.
    bool PutDefaults(std::uint8_t* record, const std::vector<std::uint16_t>& positions);
    // The table locale's settings, looked up once per opening: every
    // record's defaults and checks use them.
    const TEngineFormatSettings& LocaleSettings() const;
    // The stored fields with rules, their limits read once per opening in
    // the table's locale.
    const std::vector<TRuleCheck>& RuleChecks() const;
    static void CheckInPlace(const TRuleCheck& check, const std::uint8_t* record, const TFieldRuleTable& table);
    // The checks from the first that reads its value through a copy on.
    void ValidateThroughCopies(std::span<const TRuleCheck> checks, const std::uint8_t* record,
                               const TFieldRuleTable& table) const;

    TSetUp setUp_;
    std::uint16_t logicalCount_ = 0;
    std::vector<ExprNodePtr> trees_;  // by tree handle - 1
    std::string fileName_;
    std::uint32_t computedAreaSize_ = 0;
    bool restructuring_ = false;
    bool asReset_ = false;  // nothing changed since ResetFields
    TBlobFile* blobs_ = nullptr;
    TRecordBufferOwner* owner_ = nullptr;
};

}  // namespace orrisel::engine
