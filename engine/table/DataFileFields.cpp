#include "engine/table/DataFileFields.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cstring>
#include <string>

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

constexpr std::uint32_t kMaxRecordBuffer = 0xFFFF;

// Where a field that is not computed lies: inside the stored part.
bool StoredPlaceSound(const EngineFieldDescriptor& f, std::uint32_t recordSize) {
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
    return FieldValueSize(field) >= read;
}

}  // namespace

TDataFileFields::TDataFileFields() = default;
TDataFileFields::~TDataFileFields() = default;

void TDataFileFields::ResetFields(const DataFileHeader& header, const FieldDescriptorList& stored,
                                  std::string fileName) {
    FieldDescriptorList fields = stored;
    std::uint32_t area = 0;
    fileName_ = std::move(fileName);
    recordSize_ = header.recordSize;
    PlaceFields(fields, area);
    stored_ = fields;
    logical_ = std::move(fields);
    logicalCount_ = static_cast<std::uint16_t>(logical_.size());
    trees_.clear();
    localeId_ = header.localeId;
    sortId_ = header.sortId;
    localeSettings_ = nullptr;
    ruleChecks_.reset();
    storedAreaSize_ = computedAreaSize_ = area;
    restructuring_ = false;
    NoteStoredFlags();
    NoteLogicalFlags();
}

void TDataFileFields::ModifyFieldDefinition(std::uint16_t position, const EngineFieldDescriptor& field) {
    if (position == 0 || position > stored_.size())
        RaiseEngineError(status::UnknownField, fileName_, std::to_string(position));
    EngineFieldDescriptor& stored = stored_[position - 1u];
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
    for (EngineFieldDescriptor& logical : logical_) {
        if (logical.offset == stored.offset && logical.computed == stored.computed) copy(logical);
    }
    copy(stored);
    ruleChecks_.reset();
    NoteStoredFlags();
    NoteLogicalFlags();
}

void TDataFileFields::NoteStoredFlags() {
    validationNeeded_ = false;
    for (const EngineFieldDescriptor& f : stored_) {
        validationNeeded_ |= f.required != 0 || !f.minimum.empty() || !f.maximum.empty();
    }
}

// Computed fields take the next places of the computed area; they carry no
// tree until one is compiled for them.
void TDataFileFields::PlaceFields(FieldDescriptorList& fields, std::uint32_t& area) const {
    for (EngineFieldDescriptor& f : fields) {
        f.treeHandle = 0;
        if (f.computed == 0) continue;
        if (recordSize_ + area + f.physicalSize + 1u > kMaxRecordBuffer) {
            RaiseEngineError(status::RecordTooLarge, fileName_, f.name);
        }
        f.offset = static_cast<std::uint16_t>(recordSize_ + area);
        area += f.physicalSize + 1u;
    }
}

void TDataFileFields::NoteLogicalFlags() {
    aloneReads_.clear();
    for (const EngineFieldDescriptor& f : logical_)
        aloneReads_.push_back({TSlotField::Of(f), f.IsBlob(), f.fieldType == fieldtype::String});
    defaultsNeeded_ = hasComputedFields_ = false;
    for (std::uint16_t i = 0; i < logicalCount_; ++i) {
        defaultsNeeded_ |= !logical_[i].defaultValue.empty();
        hasComputedFields_ |= logical_[i].computed != 0;
    }
}

const FieldDescriptorList& TDataFileFields::List(TFieldList list) const {
    return list == TFieldList::Stored ? stored_ : logical_;
}

const EngineFieldDescriptor& TDataFileFields::Field(TFieldList list, std::uint16_t n) const {
    const FieldDescriptorList& fields = List(list);
    const std::size_t count = list == TFieldList::Stored ? fields.size() : logicalCount_;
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
    if (field.computed != 0 && !force) return;
    PutFieldValue(field, record, value, blobs_);
    if (field.computed == 0) EvaluateComputedFields(record);
}

void TDataFileFields::InitRecord(std::uint8_t* record) {
    std::memset(record, 0, GetRecordSize());
    if (!defaultsNeeded_) return;
    bool put = false;
    {
        TFormatSettingsScope settings(LocaleSettings());
        TValueBuffer value;
        for (std::uint16_t i = 0; i < logicalCount_; ++i) {
            const EngineFieldDescriptor& field = logical_[i];
            // Computed fields keep no default.
            if (field.computed != 0 || !DefaultFieldValue(field, value.data())) continue;
            PutFieldValue(field, record, value.data(), blobs_);
            put = true;
        }
    }
    if (put) EvaluateComputedFields(record);
}

const TEngineFormatSettings& TDataFileFields::LocaleSettings() const {
    if (localeSettings_ == nullptr) localeSettings_ = &BuildFormatSettings(false, localeId_, sortId_);
    return *localeSettings_;
}

const std::vector<TDataFileFields::TRuleCheck>& TDataFileFields::RuleChecks() const {
    if (ruleChecks_) return *ruleChecks_;
    TFormatSettingsScope settings(LocaleSettings());
    std::vector<TRuleCheck> checks;
    rulesReadText_ = false;
    for (const EngineFieldDescriptor& field : stored_) {
        if (field.computed != 0 || (field.required == 0 && field.minimum.empty() && field.maximum.empty())) continue;
        checks.push_back({TFieldRuleCheck(field), ReadsSlotInPlace(field), TSlotField::Of(field)});
        rulesReadText_ |= checks.back().rules.ReadsText();
    }
    return ruleChecks_.emplace(std::move(checks));
}

void TDataFileFields::ValidateRecord(const std::uint8_t* record) const {
    if (!validationNeeded_) return;
    const std::vector<TRuleCheck>& checks = RuleChecks();
    std::optional<TFormatSettingsScope> settings;
    if (rulesReadText_) settings.emplace(LocaleSettings());
    const TFieldRuleTable table{fileName_, localeId_, sortId_};
    // Every row written comes here: the rules read in place are checked
    // without a value buffer, which only a rule reading a copy needs.
    for (auto check = checks.begin(); check != checks.end(); ++check) {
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
        std::fill_n(value.data(), std::min(FieldValueSize(field), value.size()), std::uint8_t{0});
    }
}

void TDataFileFields::SetLogicalFields(FieldDescriptorList fields) {
    if (fields.size() > DataFileHeader::MaxFieldCount) RaiseEngineError(status::FieldLimits, fileName_);
    CheckFieldDefinitions(fields, fileName_, localeId_, sortId_);
    SettleSizes(fields);
    std::uint32_t area = storedAreaSize_;
    PlaceFields(fields, area);
    std::vector<ExprNodePtr> trees;
    for (EngineFieldDescriptor& f : fields) {
        if (f.computed == 0 || f.computedText.empty()) continue;
        trees.push_back(CompileComputedField(f, stored_));
        f.treeHandle = static_cast<std::uint32_t>(trees.size());
    }
    logical_ = std::move(fields);
    logicalCount_ = static_cast<std::uint16_t>(logical_.size());
    trees_ = std::move(trees);
    computedAreaSize_ = area;
    NoteLogicalFlags();
    if (owner_ != nullptr) owner_->RecordBuffersResized();
}

// Sizes and physical sizes as a layout settles them; the fields that are
// not computed keep their given places, which must lie in the stored part.
void TDataFileFields::SettleSizes(FieldDescriptorList& fields) const {
    FieldDescriptorList laidOut = fields;
    LayoutFields(laidOut, fileName_);
    for (std::size_t i = 0; i < fields.size(); ++i) {
        EngineFieldDescriptor& f = fields[i];
        f.size = laidOut[i].size;
        f.decimals = f.physicalDecimals = laidOut[i].decimals;
        f.physicalSize = laidOut[i].physicalSize;
        if (f.computed == 0 && !StoredPlaceSound(f, recordSize_)) {
            RaiseEngineError(status::BadFieldDefinition, fileName_, f.name);
        }
    }
}

void TDataFileFields::ExposeExtraField() {
    if (logicalCount_ >= logical_.size()) return;
    ++logicalCount_;
    NoteLogicalFlags();
}

void TDataFileFields::HideExtraField() {
    if (logicalCount_ == 0) return;
    --logicalCount_;
    NoteLogicalFlags();
}

void TDataFileFields::EvaluateComputedFields(std::uint8_t* record) {
    if (!hasComputedFields_) return;
    const TComputedFieldSource source{&stored_, blobs_, fileName_, localeId_, sortId_};
    for (std::uint16_t i = 0; i < logicalCount_; ++i) {
        const EngineFieldDescriptor& field = logical_[i];
        if (field.computed == 0 || field.treeHandle == 0) continue;
        TValueBuffer value;
        const bool present = EvaluateComputedField(*trees_[field.treeHandle - 1u], field, source, record, value.data());
        PutFieldValue(field, record, present ? value.data() : nullptr, blobs_);
    }
}

TBlobFile& TDataFileFields::Blobs(const EngineFieldDescriptor& field) const {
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
    blobs_->StoreBlobReferences(stored_, record);
    EvaluateComputedFields(record);
}

}  // namespace orrisel::engine
