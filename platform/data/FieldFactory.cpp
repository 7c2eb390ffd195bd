/*
 * Maps each TFieldType to the class that holds it, tells which types take their size from a
 * definition, and names each type. TFieldDef::CreateField uses the first two together:
 * CreateFieldOfType picks the class, and FieldHasSize decides whether the definition's Size is
 * copied onto it.
 */
#include "platform/data/FieldFactory.h"

#include "platform/data/BCDField.h"
#include "platform/data/BinaryField.h"
#include "platform/data/BlobField.h"
#include "platform/data/BooleanField.h"
#include "platform/data/DateTimeField.h"
#include "platform/data/FloatField.h"
#include "platform/data/IntegerField.h"
#include "platform/data/StringField.h"

namespace orrisel::data {

std::unique_ptr<TField> CreateFieldOfType(TComponent* owner, TFieldType type) {
    switch (type) {
        case ftString:
        case ftFixedChar:
        // The three text types share TStringField, which receives the exact type passed in.
        case ftWideString: return std::make_unique<TStringField>(owner, type);
        case ftSmallint: return std::make_unique<TSmallintField>(owner);
        case ftInteger: return std::make_unique<TIntegerField>(owner);
        case ftWord: return std::make_unique<TWordField>(owner);
        case ftAutoInc: return std::make_unique<TAutoIncField>(owner);
        case ftBoolean: return std::make_unique<TBooleanField>(owner);
        case ftFloat: return std::make_unique<TFloatField>(owner);
        case ftCurrency: return std::make_unique<TCurrencyField>(owner);
        case ftBCD: return std::make_unique<TBCDField>(owner);
        case ftDate: return std::make_unique<TDateField>(owner);
        case ftTime: return std::make_unique<TTimeField>(owner);
        case ftDateTime: return std::make_unique<TDateTimeField>(owner);
        case ftBytes: return std::make_unique<TBytesField>(owner);
        case ftVarBytes: return std::make_unique<TVarBytesField>(owner);
        case ftMemo: return std::make_unique<TMemoField>(owner);
        case ftGraphic: return std::make_unique<TGraphicField>(owner);
        case ftBlob:
        case ftFmtMemo:
        case ftParadoxOle:
        case ftDBaseOle:
        // The blob-like types without a class of their own share TBlobField and pass their type
        // on, while memo and graphic have dedicated classes.
        case ftTypedBinary: return std::make_unique<TBlobField>(owner, type);
        case ftUnknown: return nullptr;
    }
    // Reached only for a value outside the enumeration, such as a cast integer. It gives nullptr
    // like ftUnknown, which CreateField turns into an "unknown type" error.
    return nullptr;
}

bool FieldHasSize(TFieldType type) {
    switch (type) {
        case ftString: case ftFixedChar: case ftWideString: case ftBytes: case ftVarBytes: case ftBCD:
        case ftBlob: case ftMemo: case ftGraphic: case ftFmtMemo: case ftParadoxOle: case ftDBaseOle:
        case ftTypedBinary: return true;
        default: return false;
    }
}

const char* FieldTypeName(TFieldType type) {
    // The names follow the enumeration order, so a type's value indexes them directly: ftWord (4)
    // gives "Word".
    static const char* const names[] = {
        "Unknown", "String", "Smallint", "Integer", "Word", "Boolean", "Float", "Currency",
        "BCD", "Date", "Time", "DateTime", "Bytes", "VarBytes", "AutoInc", "Blob", "Memo",
        "Graphic", "FmtMemo", "ParadoxOle", "DBaseOle", "TypedBinary", "FixedChar", "WideString",
    };
    const auto i = static_cast<std::size_t>(type);
    // A value past the table's end reads as "Unknown" instead of indexing out of bounds.
    return i < sizeof names / sizeof names[0] ? names[i] : "Unknown";
}

}  // namespace orrisel::data
