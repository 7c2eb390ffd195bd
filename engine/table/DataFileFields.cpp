/*
 * Holds a table's field set-up (the stored fields, the logical fields callers see, and the
 * computed fields placed after the stored record) and does the per-record work built on it:
 * reading and writing field values, filling defaults, recomputing computed fields and checking
 * field rules. ResetFields builds a set-up from a header. TakeSetUp and the second ResetFields let
 * an unchanged set-up be handed out and taken back. SetLogicalFields and ModifyFieldDefinition
 * change it afterwards. Derived data (flags, a default image, rule checks, locale settings) lives
 * in setUp_ and is rebuilt or cleared whenever the lists change. BLOB calls are forwarded to the
 * attached BLOB file.
 */
#include "engine/table/DataFileFields.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cstring>
#include <string>
#include <utility>

#include "engine/blob/BlobFields.h"
#include "engine/blob/BlobFile.h"
#include "engine/table/ComputedFields.h"
#include "engine/base/DbEngineError.h"
#include "engine/base/EngineFormatSettings.h"
#include "engine/base/ValueConvert.h"
#include "engine/table/FieldDefaults.h"
#include "engine/table/FieldDefinitions.h"
#include "engine/table/FieldRules.h"
#include "engine/table/FieldValue.h"
#include "engine/format/RecordLayout.h"
#include "engine/format/RecordSlot.h"
#include "platform/os/Collation.h"

namespace orrisel::engine {

namespace {

using TValueBuffer = std::array<std::uint8_t, 256>;

// Offsets are kept as 16-bit values, so a record plus its computed area must fit here. With
// recordSize 65000, area 500 and a physicalSize of 40, 65000 + 500 + 41 = 65541 is refused.
constexpr std::uint32_t kMaxRecordBuffer = 0xFFFF;

// Where a field that is not computed lies: inside the stored part.
bool StoredPlaceSound(const EngineFieldDescriptor& f, std::uint32_t recordSize) {
    // The identity field must sit at the identity offset. Any other field must have its
    // physicalSize plus the one extra byte every slot here takes inside the record. With
    // recordSize 100 and offset 90, a physicalSize of 9 ends at 100 and passes, while 10 ends at
    // 101 and fails.
    if (f.IsAutoIncrement()) return f.offset == RecordIdentityOffset;
    return f.offset >= RecordFieldsOffset && f.offset + f.physicalSize + 1u <= recordSize;
}

// Whether a field's rules may read its value in the record itself rather
// than in a copy, with the same outcome: a field that is not a BLOB (whose
// null state its file holds) and whose rules read no value (required alone)
// or read no byte past its stored value (the number, date and time types).
// A text's copy ends in a terminator a damaged slot may lack: texts with
// limits, like the other types, are read through GetFieldValue.
bool ReadsSlotInPlace(const EngineFieldDescriptor& field) {
    if (field.IsBlob()) return false;
    // With no limits the rules only look at the null state, so no value bytes are read.
    if (field.minimum.empty() && field.maximum.empty()) return true;
    std::size_t read = 0;
    switch (field.fieldType) {
    case fieldtype::Int16:
    case fieldtype::UInt16: read = 2; break;
    case fieldtype::Int32:
    case fieldtype::Date:
    case fieldtype::Time: read = 4; break;
    case fieldtype::Float:
    case fieldtype::Bcd:
    case fieldtype::Timestamp: read = 8; break;
    default: return false;
    }
    // The slot must hold at least the bytes the type's rule reads; for example an Int32 needs a
    // value size of 4 or more.
    return FieldValueSize(field) >= read;
}

}  // namespace

TDataFileFields::TDataFileFields() = default;
TDataFileFields::~TDataFileFields() = default;

// The record size is stored before PlaceFields, because PlaceFields puts computed fields right
// after it. The fresh TSetUp also drops any cached rule checks, default image and locale settings.
void TDataFileFields::ResetFields(const DataFileHeader& header, const FieldDescriptorList& stored,
                                  std::string fileName) {
    FieldDescriptorList fields = stored;
    std::uint32_t area = 0;
    fileName_ = std::move(fileName);
    setUp_.recordSize = header.recordSize;
    PlaceFields(fields, area);
    TSetUp setUp;
    setUp.stored = fields;
    setUp.logical = std::move(fields);
    setUp.localeId = header.localeId;
    setUp.sortId = header.sortId;
    setUp.recordSize = header.recordSize;
    setUp.storedAreaSize = area;
    setUp_ = std::move(setUp);
    // AdoptSetUp must come first: it sets logicalCount_, which NoteLogicalFlags reads to limit its
    // loop.
    AdoptSetUp();
    NoteStoredFlags();
    NoteLogicalFlags();
}

std::unique_ptr<TDataFileFields::TSetUp> TDataFileFields::TakeSetUp() {
    // A set-up is handed out only as a reset left it: no field modified, no logical fields
    // compiled, and no restructuring. Otherwise the result is nullptr and nothing changes.
    if (!asReset_ || restructuring_ || !trees_.empty()) return nullptr;
    auto kept = std::make_unique<TSetUp>(std::exchange(setUp_, TSetUp{}));
    // As a layer never set up.
    logicalCount_ = 0;
    computedAreaSize_ = 0;
    asReset_ = false;
    return kept;
}

bool TDataFileFields::ResetFields(const DataFileHeader& header, TSetUp&& kept, std::string fileName) {
    // Taken back only for a header with the same record size, locale and sort. On false the layer
    // is left untouched. The kept set-up brings its own flags and caches, so they are not noted
    // again.
    if (kept.recordSize != header.recordSize || kept.localeId != header.localeId || kept.sortId != header.sortId)
        return false;
    fileName_ = std::move(fileName);
    setUp_ = std::move(kept);
    AdoptSetUp();
    return true;
}

// What follows from the set-up just taken: the whole logical list, no
// computed field compiled, the computed area the stored computed fields'.
void TDataFileFields::AdoptSetUp() {
    logicalCount_ = static_cast<std::uint16_t>(setUp_.logical.size());
    trees_.clear();
    computedAreaSize_ = setUp_.storedAreaSize;
    restructuring_ = false;
    asReset_ = true;
}

void TDataFileFields::ModifyFieldDefinition(std::uint16_t position, const EngineFieldDescriptor& field) {
    // The position is 1-based in the stored list. Only the descriptive and rule properties are
    // copied; offsets, sizes and types stay as they were.
    if (position == 0 || position > setUp_.stored.size())
        RaiseEngineError(status::UnknownField, fileName_, std::to_string(position));
    EngineFieldDescriptor& stored = setUp_.stored[position - 1u];
    const auto copy = [&](EngineFieldDescriptor& to) {
        to.fieldNumber = field.fieldNumber;
        to.name = field.name;
        to.subType = field.subType;
        to.description = field.description;
        to.required = field.required;
        to.minimum = field.minimum;
        to.maximum = field.maximum;
        to.defaultValue = field.defaultValue;
    };
    for (EngineFieldDescriptor& logical : setUp_.logical) {
        // Logical entries are matched to the stored one by offset and computed flag, so every
        // logical view of that slot gets the same properties.
        if (logical.offset == stored.offset && logical.computed == stored.computed) copy(logical);
    }
    copy(stored);
    asReset_ = false;
    // The rules may have changed, so the cached checks are rebuilt on the next validation.
    setUp_.ruleChecks.reset();
    NoteStoredFlags();
    NoteLogicalFlags();
}

void TDataFileFields::NoteStoredFlags() {
    // Set when any stored field is required or has a limit. A false value lets ValidateRecord skip
    // building checks at all.
    setUp_.validationNeeded = false;
    for (const EngineFieldDescriptor& f : setUp_.stored) {
        setUp_.validationNeeded |= f.required != 0 || !f.minimum.empty() || !f.maximum.empty();
    }
}

// Computed fields take the next places of the computed area; they carry no
// tree until one is compiled for them.
void TDataFileFields::PlaceFields(FieldDescriptorList& fields, std::uint32_t& area) const {
    // Every field loses its tree handle. Computed fields are packed one after another past the
    // record. With recordSize 200, a computed field of physicalSize 8 gets offset 200 and leaves
    // area at 9, so the next one starts at 209.
    for (EngineFieldDescriptor& f : fields) {
        f.treeHandle = 0;
        if (f.computed == 0) continue;
        if (setUp_.recordSize + area + f.physicalSize + 1u > kMaxRecordBuffer) {
            RaiseEngineError(status::RecordTooLarge, fileName_, f.name);
        }
        f.offset = static_cast<std::uint16_t>(setUp_.recordSize + area);
        area += f.physicalSize + 1u;
    }
}

void TDataFileFields::NoteLogicalFlags() {
    // The logical fields changed, so the default image built from them is dropped.
    setUp_.defaultImage.reset();
    setUp_.aloneReads.clear();
    // Slot reads are built for the whole logical list, while the flags below count only the fields
    // visible up to logicalCount_.
    for (const EngineFieldDescriptor& f : setUp_.logical)
        setUp_.aloneReads.push_back({TSlotField::Of(f), f.IsBlob(), f.fieldType == fieldtype::String});
    setUp_.defaultsNeeded = setUp_.hasComputedFields = false;
    for (std::uint16_t i = 0; i < logicalCount_; ++i) {
        setUp_.defaultsNeeded |= !setUp_.logical[i].defaultValue.empty();
        setUp_.hasComputedFields |= setUp_.logical[i].computed != 0;
    }
}

const FieldDescriptorList& TDataFileFields::List(TFieldList list) const {
    return list == TFieldList::Stored ? setUp_.stored : setUp_.logical;
}

const EngineFieldDescriptor& TDataFileFields::Field(TFieldList list, std::uint16_t n) const {
    const FieldDescriptorList& fields = List(list);
    const std::size_t count = list == TFieldList::Stored ? fields.size() : logicalCount_;
    // While restructuring, n is a field number and is searched for. Otherwise n is a 1-based
    // position. Either way a field past logicalCount_ in the logical list is unknown.
    if (restructuring_) {
        for (std::size_t i = 0; i < count; ++i) {
            if (fields[i].fieldNumber == n) return fields[i];
        }
    } else if (n != 0 && n <= count) {
        return fields[n - 1u];
    }
    RaiseEngineError(status::UnknownField, fileName_, std::to_string(n));
}

void TDataFileFields::GetFieldDescriptor(TFieldList list, std::uint16_t n, EngineFieldDescriptor& descriptor) const {
    descriptor = Field(list, n);
}

void TDataFileFields::FindFieldDescriptor(TFieldList list, std::string_view name,
                                          EngineFieldDescriptor& descriptor) const {
    const FieldDescriptorList& fields = List(list);
    const std::size_t count = list == TFieldList::Stored ? fields.size() : logicalCount_;
    // The first name that matches wins. Hidden extra logical fields are not searched.
    for (std::size_t i = 0; i < count; ++i) {
        if (os::AnsiCompareText(fields[i].name, name) == 0) {
            descriptor = fields[i];
            return;
        }
    }
    RaiseEngineError(status::UnknownField, fileName_, name);
}

void TDataFileFields::GetField(TFieldList list, std::uint16_t n, const std::uint8_t* record, std::uint8_t* value,
                               bool& isNull) const {
    isNull = GetFieldValue(Field(list, n), record, value, blobs_);
}

void TDataFileFields::PutField(TFieldList list, std::uint16_t n, std::uint8_t* record, const std::uint8_t* value,
                               bool force) {
    const EngineFieldDescriptor& field = Field(list, n);
    // A computed field is written only when forced. Recomputing runs only after a stored field
    // changes, so a forced value is not overwritten here.
    if (field.computed != 0 && !force) return;
    PutFieldValue(field, record, value, blobs_);
    if (field.computed == 0) EvaluateComputedFields(record);
}

void TDataFileFields::InitRecord(std::uint8_t* record) {
    const std::uint32_t size = GetRecordSize();
    // With no defaults a new record is all zeros.
    if (!setUp_.defaultsNeeded) {
        std::memset(record, 0, size);
        return;
    }
    std::optional<TDefaultImage>& kept = setUp_.defaultImage;
    bool put = false;
    // The image is reused only while its size still matches the record size.
    if (kept && kept->bytes.size() == size) {
        std::memcpy(record, kept->bytes.data(), size);
        put = kept->put;
    } else {
        // The first new record since a change reads every default; what the
        // constant ones left is the image the next records copy.
        TDefaultImage image = PlanDefaultImage();
        std::memset(record, 0, size);
        image.put = PutDefaults(record, image.constant);
        image.bytes.assign(record, record + size);
        put = image.put;
        kept = std::move(image);
    }
    // Clock-type defaults are put for every new record. Computed fields are evaluated only if some
    // default was written.
    put |= PutDefaults(record, kept->perRow);
    if (put) EvaluateComputedFields(record);
}

TDataFileFields::TDefaultImage TDataFileFields::PlanDefaultImage() const {
    TDefaultImage image;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> spans;  // the defaulted fields' bytes
    for (std::uint16_t i = 0; i < logicalCount_; ++i) {
        const EngineFieldDescriptor& field = setUp_.logical[i];
        // Computed fields keep no default; the identity takes none either.
        if (field.computed != 0 || field.defaultValue.empty() || field.IsAutoIncrement()) continue;
        const bool clock = field.fieldType == fieldtype::Date || field.fieldType == fieldtype::Time ||
                           field.fieldType == fieldtype::Timestamp;
        (clock ? image.perRow : image.constant).push_back(i);
        spans.emplace_back(field.offset, field.offset + field.physicalSize + 1u);
    }
    std::sort(spans.begin(), spans.end());
    for (std::size_t i = 1; i < spans.size(); ++i) {
        // Spans are sorted by start, so any overlap shows between neighbours. For example (10,15)
        // and (14,20) overlap because 14 < 15.
        if (spans[i].first >= spans[i - 1].second) continue;
        // Shared bytes: the last field to write them wins, so keep the order.
        image.constant.clear();
        image.perRow.clear();
        // Every visible position goes per row in logical order, and the image keeps only zeros.
        // PutDefaults decides field by field which of them get a value.
        for (std::uint16_t n = 0; n < logicalCount_; ++n) image.perRow.push_back(n);
        break;
    }
    return image;
}

bool TDataFileFields::PutDefaults(std::uint8_t* record, const std::vector<std::uint16_t>& positions) {
    if (positions.empty()) return false;
    bool put = false;
    // Defaults are turned into values under the table's locale and sort settings.
    TFormatSettingsScope settings(LocaleSettings());
    TValueBuffer value;
    for (const std::uint16_t i : positions) {
        const EngineFieldDescriptor& field = setUp_.logical[i];
        if (field.computed != 0 || !DefaultFieldValue(field, value.data())) continue;
        PutFieldValue(field, record, value.data(), blobs_);
        put = true;
    }
    return put;
}

const TEngineFormatSettings& TDataFileFields::LocaleSettings() const {
    // Built once and kept through a pointer in the mutable set-up; a new set-up builds it again.
    if (setUp_.localeSettings == nullptr) setUp_.localeSettings = &BuildFormatSettings(false, setUp_.localeId, setUp_.sortId);
    return *setUp_.localeSettings;
}

const std::vector<TDataFileFields::TRuleCheck>& TDataFileFields::RuleChecks() const {
    if (setUp_.ruleChecks) return *setUp_.ruleChecks;
    TFormatSettingsScope settings(LocaleSettings());
    std::vector<TRuleCheck> checks;
    setUp_.rulesReadText = false;
    for (const EngineFieldDescriptor& field : setUp_.stored) {
        // Computed fields, and fields with neither a required flag nor a limit, get no check.
        if (field.computed != 0 || (field.required == 0 && field.minimum.empty() && field.maximum.empty())) continue;
        checks.push_back({TFieldRuleCheck(field), ReadsSlotInPlace(field), TSlotField::Of(field)});
        // Noted so that validation enters the locale scope only when some rule reads text.
        setUp_.rulesReadText |= checks.back().rules.ReadsText();
    }
    return setUp_.ruleChecks.emplace(std::move(checks));
}

void TDataFileFields::ValidateRecord(const std::uint8_t* record) const {
    if (!setUp_.validationNeeded) return;
    const std::vector<TRuleCheck>& checks = RuleChecks();
    std::optional<TFormatSettingsScope> settings;
    if (setUp_.rulesReadText) settings.emplace(LocaleSettings());
    const TFieldRuleTable table{fileName_, setUp_.localeId, setUp_.sortId};
    // Every row written comes here: the rules read in place are checked
    // without a value buffer, which only a rule reading a copy needs.
    for (auto check = checks.begin(); check != checks.end(); ++check) {
        // Checks run in stored-field order. From the first check that needs a copy, the rest go to
        // ValidateThroughCopies, which still reads in place where it can.
        if (!check->inPlace) return ValidateThroughCopies({check, checks.end()}, record, table);
        CheckInPlace(*check, record, table);
    }
}

void TDataFileFields::CheckInPlace(const TRuleCheck& check, const std::uint8_t* record, const TFieldRuleTable& table) {
    // A null value read in place is zeros (its slot's bytes may be stale).
    static constexpr std::array<std::uint8_t, 8> nullValue{};
    const bool isNull = check.slot.IsNull(record);
    check.rules.Check(isNull ? nullValue.data() : check.slot.Value(record), isNull, table);
}

void TDataFileFields::ValidateThroughCopies(std::span<const TRuleCheck> checks, const std::uint8_t* record,
                                            const TFieldRuleTable& table) const {
    // One buffer for every field read through a copy, zeroed again only
    // where a field was read: each still sees zeros past its own bytes.
    TValueBuffer value{};
    for (const TRuleCheck& check : checks) {
        if (check.inPlace) {
            CheckInPlace(check, record, table);
            continue;
        }
        const EngineFieldDescriptor& field = check.rules.Field();
        const bool isNull = GetFieldValue(field, record, value.data(), blobs_);
        check.rules.Check(value.data(), isNull, table);
        // Only the bytes of this field's value are cleared, capped at the buffer size, so the next
        // field starts on zeros.
        std::fill_n(value.data(), std::min(FieldValueSize(field), value.size()), std::uint8_t{0});
    }
}

void TDataFileFields::SetLogicalFields(FieldDescriptorList fields) {
    // Every step that can raise works on the local list. The current set-up changes only after all
    // of them pass.
    if (fields.size() > DataFileHeader::MaxFieldCount) RaiseEngineError(status::FieldLimits, fileName_);
    CheckFieldDefinitions(fields, fileName_, setUp_.localeId, setUp_.sortId);
    SettleSizes(fields);
    std::uint32_t area = setUp_.storedAreaSize;
    // Computed fields are placed after the stored area size, so the space of the stored computed
    // fields is kept.
    PlaceFields(fields, area);
    std::vector<ExprNodePtr> trees;
    for (EngineFieldDescriptor& f : fields) {
        if (f.computed == 0 || f.computedText.empty()) continue;
        trees.push_back(CompileComputedField(f, setUp_.stored));
        // The tree handle is a 1-based index into trees_. A computed field with no text keeps 0
        // and is never evaluated.
        f.treeHandle = static_cast<std::uint32_t>(trees.size());
    }
    setUp_.logical = std::move(fields);
    logicalCount_ = static_cast<std::uint16_t>(setUp_.logical.size());
    trees_ = std::move(trees);
    computedAreaSize_ = area;
    asReset_ = false;
    NoteLogicalFlags();
    // The owner is told after the lists, count and area are in place, so it sees the new set-up.
    if (owner_ != nullptr) owner_->RecordBuffersResized();
}

// Sizes and physical sizes as a layout settles them; the fields that are
// not computed keep their given places, which must lie in the stored part.
void TDataFileFields::SettleSizes(FieldDescriptorList& fields) const {
    // The layout runs on a copy, so its placements do not replace the given offsets; only the
    // sizes and decimals are taken from it.
    FieldDescriptorList laidOut = fields;
    LayoutFields(laidOut, fileName_);
    for (std::size_t i = 0; i < fields.size(); ++i) {
        EngineFieldDescriptor& f = fields[i];
        f.size = laidOut[i].size;
        f.decimals = f.physicalDecimals = laidOut[i].decimals;
        f.physicalSize = laidOut[i].physicalSize;
        if (f.computed == 0 && !StoredPlaceSound(f, setUp_.recordSize)) {
            RaiseEngineError(status::BadFieldDefinition, fileName_, f.name);
        }
    }
}

void TDataFileFields::ExposeExtraField() {
    // logicalCount_ moves by one within 0 to the logical list's size. The list itself stays as it
    // is.
    if (logicalCount_ >= setUp_.logical.size()) return;
    ++logicalCount_;
    asReset_ = false;
    NoteLogicalFlags();
}

void TDataFileFields::HideExtraField() {
    if (logicalCount_ == 0) return;
    --logicalCount_;
    asReset_ = false;
    NoteLogicalFlags();
}

void TDataFileFields::EvaluateComputedFields(std::uint8_t* record) {
    if (!setUp_.hasComputedFields) return;
    const TComputedFieldSource source{&setUp_.stored, blobs_, fileName_, setUp_.localeId, setUp_.sortId};
    for (std::uint16_t i = 0; i < logicalCount_; ++i) {
        const EngineFieldDescriptor& field = setUp_.logical[i];
        // Each visible computed field with a tree is evaluated in logical order and written back.
        // When nothing is produced, nullptr is passed as the value.
        if (field.computed == 0 || field.treeHandle == 0) continue;
        TValueBuffer value;
        const bool present = EvaluateComputedField(*trees_[field.treeHandle - 1u], field, source, record, value.data());
        PutFieldValue(field, record, present ? value.data() : nullptr, blobs_);
    }
}

TBlobFile& TDataFileFields::Blobs(const EngineFieldDescriptor& field) const {
    // Raised as an error, while the BLOB calls below return NotABlobField as a status. An unknown
    // field still raises from Field.
    if (blobs_ == nullptr) RaiseEngineError(status::BadBlobHandle, fileName_, field.name);
    return *blobs_;
}

TStatus TDataFileFields::OpenBlob(TFieldList list, std::uint16_t n, std::uint8_t* record, TBlobOpenMode mode) {
    const EngineFieldDescriptor& field = Field(list, n);
    if (!field.IsBlob()) return status::NotABlobField;
    return OpenBlobField(Blobs(field), field, record, mode);
}

TStatus TDataFileFields::CloseBlob(TFieldList list, std::uint16_t n, std::uint8_t* record) {
    const EngineFieldDescriptor& field = Field(list, n);
    if (!field.IsBlob()) return status::NotABlobField;
    return CloseBlobField(Blobs(field), field, record);
}

TStatus TDataFileFields::ReadBlob(TFieldList list, std::uint16_t n, const std::uint8_t* record, std::uint32_t offset,
                                  void* destination, std::uint32_t length, std::uint32_t& count) {
    // Cleared first, so a refused call reports zero.
    count = 0;
    const EngineFieldDescriptor& field = Field(list, n);
    if (!field.IsBlob()) return status::NotABlobField;
    return ReadBlobField(Blobs(field), field, record, offset, destination, length, count);
}

TStatus TDataFileFields::WriteBlob(TFieldList list, std::uint16_t n, const std::uint8_t* record,
                                   std::uint32_t offset, std::uint32_t length, const void* source) {
    const EngineFieldDescriptor& field = Field(list, n);
    if (!field.IsBlob()) return status::NotABlobField;
    return WriteBlobField(Blobs(field), field, record, offset, length, source);
}

TStatus TDataFileFields::TruncateBlob(TFieldList list, std::uint16_t n, const std::uint8_t* record,
                                      std::uint32_t length) {
    const EngineFieldDescriptor& field = Field(list, n);
    if (!field.IsBlob()) return status::NotABlobField;
    return TruncateBlobField(Blobs(field), field, record, length);
}

TStatus TDataFileFields::GetBlobSize(TFieldList list, std::uint16_t n, const std::uint8_t* record,
                                     std::uint32_t& length) {
    // Cleared first, so a refused call reports a length of zero.
    length = 0;
    const EngineFieldDescriptor& field = Field(list, n);
    if (!field.IsBlob()) return status::NotABlobField;
    return GetBlobFieldSize(Blobs(field), field, record, length);
}

void TDataFileFields::FreeBlobBuffers() {
    if (blobs_ != nullptr) blobs_->FreeBlobBuffers();
}

void TDataFileFields::StoreBlobReferences(std::uint8_t* record) {
    if (blobs_ == nullptr) return;
    blobs_->StoreBlobReferences(setUp_.stored, record);
    // Storing references changes the record's bytes, so computed fields are evaluated again.
    EvaluateComputedFields(record);
}

}  // namespace orrisel::engine
