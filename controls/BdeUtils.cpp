/*
 * Gives lookup controls a locate object whose field-type check accepts date, time, string, boolean
 * and byte fields as they are, checks the lookup text of integer and float fields, and raises a
 * database error for any other type. The namespace constant installs the factory during static
 * initialisation, so CreateLocate hands out TDBLocate objects from program start.
 */
#include "controls/BdeUtils.h"

#include "platform/data/DatabaseError.h"
#include "platform/data/Field.h"
#include "platform/os/NumberText.h"

namespace orrisel::controls {

namespace {

// Empty text passes; otherwise it must read as a 32-bit integer.
void CheckIntegerText(const std::string& text, const data::TField& field) {
    std::int32_t value = 0;
    if (!text.empty() && !os::TryStrToInt(text, value))
        RaiseDbError("'" + text + "' is not a valid integer value for field '" + field.FieldName() + "'");
}

void CheckFloatText(const std::string& text) {
    if (!text.empty()) (void)os::StrToFloat(text);  // raises its own conversion error
}

const bool installed = (InstallDBLocate(), true);

}  // namespace

void TDBLocate::CheckFieldType(data::TField& field) {
    using namespace data;
    const std::string& text = LookupValue();
    switch (field.DataType()) {
        case ftDate: case ftTime: case ftDateTime:
        case ftString: case ftFixedChar: case ftWideString:
        case ftBoolean: case ftBytes: case ftVarBytes:
            return;
        case ftSmallint: case ftInteger: case ftWord: case ftAutoInc:
            return CheckIntegerText(text, field);
        case ftFloat: case ftCurrency: case ftBCD:
            return CheckFloatText(text);
        default:
            RaiseDbError("Invalid field type for a lookup: '" + field.FieldName() + "'");
    }
}

void InstallDBLocate() {
    (void)installed;
    RegisterLocateFactory([] { return std::make_unique<TDBLocate>(); });
}

}  // namespace orrisel::controls
