/*
 * Converts field descriptors between EngineFieldDescriptor and their 768-byte stored form, both
 * one at a time and as a table's block. The six texts are handled through one table of offset,
 * capacity and member pointer, so encoding, decoding and StoredFieldDescriptor treat them alike;
 * the numeric fields sit at fixed offsets. The block form lays descriptors end to end and passes
 * the whole block through the data cipher when the table is encrypted.
 */
#include "engine/format/EngineFieldDescriptor.h"

#include "engine/base/DbEngineError.h"
#include "engine/format/StoredBytes.h"
#include "engine/format/TableCipher.h"
#include "engine/base/ValueConvert.h"

namespace orrisel::engine {

namespace {

enum : std::size_t {
    OffNumber = 0,
    OffName = 2,
    OffDescription = 33,
    OffType = 84,
    OffSubType = 85,
    OffSize = 86,
    OffDecimals = 87,
    OffPhysicalSize = 88,
    OffPhysicalDecimals = 89,
    OffOffset = 90,
    OffRequired = 92,
    OffFlag2 = 93,
    OffMinimum = 94,
    OffMaximum = 145,
    OffDefault = 196,
    OffComputed = 247,
    OffComputedText = 248,
    OffTree = 504,
};

// One stored short string: where it starts, how many characters fit, and which member it fills.
struct TextField {
    std::size_t offset;
    std::size_t capacity;
    std::string EngineFieldDescriptor::*member;
};

// A new text needs only an entry here; the encode, decode and StoredFieldDescriptor loops all walk
// this table.
constexpr TextField kTexts[] = {
    {OffName, EngineFieldDescriptor::MaxName, &EngineFieldDescriptor::name},
    {OffDescription, EngineFieldDescriptor::MaxDescription, &EngineFieldDescriptor::description},
    {OffMinimum, EngineFieldDescriptor::MaxValueText, &EngineFieldDescriptor::minimum},
    {OffMaximum, EngineFieldDescriptor::MaxValueText, &EngineFieldDescriptor::maximum},
    {OffDefault, EngineFieldDescriptor::MaxValueText, &EngineFieldDescriptor::defaultValue},
    {OffComputedText, EngineFieldDescriptor::MaxComputedText, &EngineFieldDescriptor::computedText},
};

}  // namespace

// Both conditions are needed: the auto-increment subtype on any type other than Int32 does not
// count.
bool EngineFieldDescriptor::IsAutoIncrement() const {
    return fieldType == fieldtype::Int32 && subType == fieldsubtype::AutoIncrement;
}

bool EngineFieldDescriptor::IsBlob() const { return fieldType == fieldtype::Blob; }

// Computed and auto-increment fields take no slot of their own in the record.
bool EngineFieldDescriptor::HasOwnSlot() const { return computed == 0 && !IsAutoIncrement(); }

FieldDescriptorBytes EncodeFieldDescriptor(const EngineFieldDescriptor& f) {
    // The buffer starts zeroed, so gaps between fields and unused text capacity are stored as
    // zero.
    FieldDescriptorBytes b{};
    StoreU16(&b[OffNumber], f.fieldNumber);
    // Each text is written within its capacity; StoredFieldDescriptor reproduces the resulting
    // cut.
    for (const TextField& text : kTexts) StoreShortString(&b[text.offset], text.capacity, f.*text.member);
    b[OffType] = f.fieldType;
    b[OffSubType] = f.subType;
    b[OffSize] = f.size;
    b[OffDecimals] = f.decimals;
    b[OffPhysicalSize] = f.physicalSize;
    b[OffPhysicalDecimals] = f.physicalDecimals;
    StoreU16(&b[OffOffset], f.offset);
    b[OffRequired] = f.required;
    b[OffFlag2] = f.flag2;
    b[OffComputed] = f.computed;
    StoreU32(&b[OffTree], f.treeHandle);
    return b;
}

EngineFieldDescriptor DecodeFieldDescriptor(const std::uint8_t* b, std::string_view fileName) {
    EngineFieldDescriptor f;
    f.fieldNumber = LoadU16(&b[OffNumber]);
    for (const TextField& text : kTexts) {
        // The first text whose length byte overruns its capacity raises, and the partly filled
        // descriptor is discarded.
        if (!LoadShortString(&b[text.offset], text.capacity, f.*text.member)) {
            RaiseEngineError(status::HeaderError, fileName);
        }
    }
    f.fieldType = b[OffType];
    f.subType = b[OffSubType];
    f.size = b[OffSize];
    f.decimals = b[OffDecimals];
    f.physicalSize = b[OffPhysicalSize];
    f.physicalDecimals = b[OffPhysicalDecimals];
    f.offset = LoadU16(&b[OffOffset]);
    f.required = b[OffRequired];
    f.flag2 = b[OffFlag2];
    f.computed = b[OffComputed];
    // The stored tree bytes are never read back, so a decoded descriptor always has handle 0.
    f.treeHandle = 0;
    return f;
}

EngineFieldDescriptor StoredFieldDescriptor(const EngineFieldDescriptor& field) {
    EngineFieldDescriptor stored = field;
    for (const TextField& text : kTexts) {
        std::string& value = stored.*text.member;
        // Only texts longer than their capacity change, so shorter ones compare equal to their
        // originals.
        if (value.size() > text.capacity) value = StoredShortString(value, text.capacity);
    }
    stored.treeHandle = 0;
    return stored;
}

std::vector<std::uint8_t> EncodeFieldDescriptors(const FieldDescriptorList& fields, bool encrypted) {
    // The block is exactly count x 768 bytes; an empty list gives an empty vector.
    std::vector<std::uint8_t> bytes(fields.size() * EngineFieldDescriptor::Size);
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const FieldDescriptorBytes one = EncodeFieldDescriptor(fields[i]);
        // Descriptor i starts at byte i x 768.
        std::copy(one.begin(), one.end(), bytes.begin() + static_cast<std::ptrdiff_t>(i * one.size()));
    }
    if (encrypted) EncipherRegion(bytes.data(), bytes.size(), kDataSeedA, kDataSeedB);
    return bytes;
}

FieldDescriptorList DecodeFieldDescriptors(std::vector<std::uint8_t>& bytes, bool encrypted,
                                           std::string_view fileName) {
    if (encrypted) EncipherRegion(bytes.data(), bytes.size(), kDataSeedA, kDataSeedB);
    FieldDescriptorList fields;
    fields.reserve(bytes.size() / EngineFieldDescriptor::Size);
    // Trailing bytes short of a full descriptor are ignored: 1600 bytes give two descriptors and
    // leave 64 bytes unread.
    for (std::size_t at = 0; at + EngineFieldDescriptor::Size <= bytes.size(); at += EngineFieldDescriptor::Size) {
        fields.push_back(DecodeFieldDescriptor(bytes.data() + at, fileName));
    }
    return fields;
}

}  // namespace orrisel::engine
