/*
 * Translates between engine field descriptors and the platform's field types in both directions.
 * The engine side is a type code plus a sub-type, which tells apart kinds of Blob and marks
 * auto-increment Int32 and currency Float.
 */
#include "engine/dataset/DbFieldTypes.h"

#include "engine/base/ValueConvert.h"

namespace orrisel::engine {

using namespace data;

namespace {

// Any other sub-type, including 23 and 0 written for ftBlob and the OLE types, reads back as
// ftBlob.
TFieldType BlobType(std::uint8_t subType) {
    switch (subType) {
        case 22: return ftMemo;
        case 24: return ftFmtMemo;
        case 26: return ftGraphic;
        case 28: return ftTypedBinary;
        default: return ftBlob;
    }
}

}  // namespace

TDbFieldType PlatformFieldType(const EngineFieldDescriptor& field) {
    switch (field.fieldType) {
        // String and Bytes carry the descriptor's size, and BCD puts the decimals in size.
        case fieldtype::String: return {ftString, field.size};
        case fieldtype::Date: return {ftDate};
        case fieldtype::Blob: return {BlobType(field.subType)};
        case fieldtype::Boolean: return {ftBoolean};
        case fieldtype::Int16: return {ftSmallint};
        // Sub-type 29 is what EngineFieldType writes for ftAutoInc and 21 what it writes for
        // ftCurrency, so both survive a round trip.
        case fieldtype::Int32: return {field.subType == 29 ? ftAutoInc : ftInteger};
        case fieldtype::Float: return {field.subType == 21 ? ftCurrency : ftFloat};
        case fieldtype::Bcd: return {ftBCD, field.decimals, 20};
        case fieldtype::Bytes: return {ftBytes, field.size};
        case fieldtype::Time: return {ftTime};
        case fieldtype::Timestamp: return {ftDateTime};
        case fieldtype::UInt16: return {ftWord};
        case fieldtype::VarBytes: return {ftVarBytes, field.size};
        // An unmapped engine type gives ftUnknown with size and precision 0.
        default: return {};
    }
}

TEngineFieldType EngineFieldType(TFieldType type) {
    switch (type) {
        // All three text kinds become String and read back as ftString.
        case ftString: case ftFixedChar: case ftWideString: return {fieldtype::String};
        case ftSmallint: return {fieldtype::Int16};
        case ftInteger: return {fieldtype::Int32};
        case ftWord: return {fieldtype::UInt16};
        case ftBoolean: return {fieldtype::Boolean};
        case ftFloat: return {fieldtype::Float};
        case ftCurrency: return {fieldtype::Float, 21};
        case ftBCD: return {fieldtype::Bcd};
        case ftDate: return {fieldtype::Date};
        case ftTime: return {fieldtype::Time};
        case ftDateTime: return {fieldtype::Timestamp};
        case ftBytes: return {fieldtype::Bytes};
        case ftVarBytes: return {fieldtype::VarBytes};
        case ftAutoInc: return {fieldtype::Int32, 29};
        case ftBlob: return {fieldtype::Blob, 23};
        case ftMemo: return {fieldtype::Blob, 22};
        case ftGraphic: return {fieldtype::Blob, 26};
        case ftFmtMemo: return {fieldtype::Blob, 24};
        case ftParadoxOle: case ftDBaseOle: return {fieldtype::Blob, 0};
        case ftTypedBinary: return {fieldtype::Blob, 28};
        // Type 0 marks no engine type; FormOf raises "No value" on it.
        default: return {};
    }
}

}  // namespace orrisel::engine
