/*
 * Converts query parameters to the byte forms the engine reads and back, and stores a parameter
 * list as versioned binary data. DataSize and GetData fix each type's value form. Bind lays all
 * values into one record with descriptors, while BindInto hands them to a statement one by one,
 * both taking each parameter's form from FormOf. WriteData and ReadData use a little-endian writer
 * and a reader that checks bounds, and SetData turns stored bytes back into values through the
 * typed setters.
 */
#include "engine/dataset/DbParams.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "engine/dataset/ComponentMessages.h"
#include "engine/dataset/DbFieldTypes.h"
#include "engine/base/ValueConvert.h"
#include "platform/data/DatabaseError.h"
#include "platform/os/Cp949.h"

namespace orrisel::engine {

using namespace data;

namespace {

// The only version WriteData writes; ReadData also takes kWideVersion.
constexpr std::uint16_t kStoredVersion = 1;
// Version 2 widens the count, name lengths and value sizes to 32 bits.
constexpr std::uint16_t kWideVersion = 2;

template <class T>
void Put(std::uint8_t* buffer, T value) {
    // memcpy lets the value land at any offset, aligned or not.
    std::memcpy(buffer, &value, sizeof value);
}

template <class T>
T Get(std::span<const std::uint8_t> bytes) {
    T value{};
    std::memcpy(&value, bytes.data(), sizeof value);
    return value;
}

// The stored bytes as they are written: little-endian numbers.
class TStoredWriter {
public:
    void U8(std::uint8_t v) { bytes.push_back(v); }
    // Low byte first: 0x0102 is written as 02 01.
    void U16(std::uint16_t v) {
        U8(static_cast<std::uint8_t>(v));
        U8(static_cast<std::uint8_t>(v >> 8));
    }
    void Bytes(const void* data, std::size_t size) {
        const auto* p = static_cast<const std::uint8_t*>(data);
        bytes.insert(bytes.end(), p, p + size);
    }
    std::vector<std::uint8_t> bytes;
};

[[noreturn]] void LoadError() { throw EDatabaseError("Unable to load bind parameters"); }

// Reads the stored bytes; running past their end is a damaged stream.
class TStoredReader {
public:
    explicit TStoredReader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
    std::span<const std::uint8_t> Take(std::size_t size) {
        // Comparing with the bytes left rather than adding to at_ keeps a huge size from a damaged
        // stream from overflowing.
        if (size > bytes_.size() - at_) LoadError();
        const auto part = bytes_.subspan(at_, size);
        at_ += size;
        return part;
    }
    std::uint8_t U8() { return Take(1)[0]; }
    std::uint32_t U16() {
        const auto p = Take(2);
        return static_cast<std::uint32_t>(p[0] | (p[1] << 8));
    }
    std::uint32_t U32() {
        const auto p = Take(4);
        return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
               (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
    }

private:
    std::span<const std::uint8_t> bytes_;
    std::size_t at_ = 0;
};

std::string FormatName(const char* format, const std::string& name) {
    std::string text = format;
    text.replace(text.find("%s"), 2, name);
    return text;
}

}  // namespace

// ---- value forms

void TDbParam::TypeError() const {
    ComponentError(DataType == ftUnknown ? msg::UnknownFieldType : msg::UnsupportedFieldType, Name);
}

// Binding asks a text parameter for its size and then its bytes: a text
// value is read where it is, only another kind converted.
std::string_view TDbParam::Text(std::string& converted) const {
    // Text already held by the value is viewed in place; anything else is converted into the
    // caller's string, which must outlive the view.
    if (const std::string* text = Value().StringIf()) return *text;
    converted = AsString();
    return converted;
}

int TDbParam::DataSize() const {
    std::string converted;
    switch (DataType) {
        // The text's bytes plus its zero byte: "abc" needs 4.
        case ftString: case ftMemo: return static_cast<int>(Text(converted).size()) + 1;
        case ftSmallint: case ftWord: case ftBoolean: return 2;
        case ftInteger: case ftAutoInc: case ftDate: case ftTime: return 4;
        case ftFloat: case ftCurrency: case ftBCD: case ftDateTime: return 8;
        // TypeError never returns, so no value is needed here.
        default: TypeError();
    }
}

void TDbParam::GetData(std::uint8_t* buffer) const {
    switch (DataType) {
        case ftString: {
            std::string converted;
            const std::string_view text = Text(converted);
            std::memcpy(buffer, text.data(), text.size());
            // The buffer must hold DataSize bytes.
            buffer[text.size()] = 0;
            break;
        }
        case ftSmallint: case ftWord: Put(buffer, static_cast<std::uint16_t>(AsInteger())); break;
        case ftBoolean: Put(buffer, static_cast<std::uint16_t>(AsBoolean() ? 1 : 0)); break;
        case ftInteger: case ftAutoInc: Put(buffer, AsInteger()); break;
        case ftDate: Put(buffer, DateTimeToDateValue(AsDateTime())); break;
        case ftTime: Put(buffer, DateTimeToTimeValue(AsDateTime())); break;
        case ftFloat: case ftCurrency: Put(buffer, AsFloat()); break;
        case ftBCD: Put(buffer, CurrencyToBcdValue(4, AsCurrency())); break;
        case ftDateTime: Put(buffer, DateTimeToTimestamp(AsDateTime())); break;
        default: TypeError();
    }
}

void TDbParam::SetData(std::span<const std::uint8_t> value) {
    const TFieldType type = DataType;
    if (type == ftString) {
        // Text runs to the first zero byte or to the end of the span.
        const auto end = std::find(value.begin(), value.end(), std::uint8_t{0});
        SetAsString(std::string(value.begin(), end));
        return;
    }
    // A memo has a size but no value form to read.
    if (type == ftMemo) TypeError();
    // A fixed form must match exactly: an ftInteger needs 4 bytes.
    if (value.size() != static_cast<std::size_t>(DataSize())) LoadError();
    switch (type) {
        case ftSmallint: SetAsSmallInt(Get<std::int16_t>(value)); break;
        case ftWord: SetAsWord(Get<std::uint16_t>(value)); break;
        case ftBoolean: SetAsBoolean(Get<std::uint16_t>(value) != 0); break;
        case ftInteger: case ftAutoInc: SetAsInteger(Get<std::int32_t>(value)); break;
        case ftDate: SetAsDate(DateValueToDateTime(Get<std::int32_t>(value))); break;
        case ftTime: SetAsTime(TimeValueToDateTime(Get<std::int32_t>(value))); break;
        case ftFloat: SetAsFloat(Get<double>(value)); break;
        case ftCurrency: SetAsCurrency(Variant(Get<double>(value)).AsCurrency()); break;
        case ftBCD: SetAsBCD(BcdValueToCurrency(Get<std::int64_t>(value))); break;
        case ftDateTime: SetAsDateTime(TimestampToDateTime(Get<double>(value))); break;
        default: TypeError();
    }
    // The setters name their own type; an auto-increment value stays one.
    DataType = type;
}

// ---- binding

TParamForm TDbParams::FormOf(int index) const {
    const TDbParam& param = (*this)[index];
    const TEngineFieldType engineType = EngineFieldType(param.DataType);
    // Type 0 means no engine type, i.e. the parameter was never given one it binds as.
    if (engineType.type == 0) ComponentError(msg::NoParameterValue, param.Name);
    const int size = param.DataSize();
    // The descriptor counts a value in one byte and the engine takes
    // no longer text.
    if (size > static_cast<int>(TDbParam::MaxTextSize) + 1)
        throw EDatabaseError("Parameter '" + param.Name + "' holds a text longer than " +
                             std::to_string(TDbParam::MaxTextSize) + " bytes");
    // BCD always binds with 4 decimals, as GetData writes it.
    const std::uint8_t decimals = engineType.type == fieldtype::Bcd ? 4 : 0;
    return {engineType.type, engineType.subType, static_cast<std::uint8_t>(size), decimals};
}

TParamRecord TDbParams::Bind() const {
    TParamRecord bound;
    // Descriptors are large: grown in place, never moved.
    bound.descriptors.reserve(static_cast<std::size_t>(Count()));
    std::size_t total = 0;
    for (int i = 0; i < Count(); ++i) {
        const TParamForm form = FormOf(i);
        EngineFieldDescriptor& field = bound.descriptors.emplace_back();
        // Field numbers start at 1.
        field.fieldNumber = static_cast<std::uint16_t>(i + 1);
        field.name.assign(os::CutCp949((*this)[i].Name, EngineFieldDescriptor::MaxName));
        field.fieldType = form.fieldType;
        field.subType = form.subType;
        field.physicalSize = form.size;
        if (field.fieldType == fieldtype::String) field.size = 255;
        field.physicalDecimals = form.decimals;
        // Each slot is a flag byte then the value: an Int16 then an Int32 get offsets 0 and 3 and
        // a record of 8 bytes.
        field.offset = static_cast<std::uint16_t>(total);
        total += std::size_t{form.size} + 1;
    }
    bound.record.assign(total, 0);
    for (int i = 0; i < Count(); ++i) {
        const TDbParam& param = (*this)[i];
        std::uint8_t* slot = bound.record.data() + bound.descriptors[static_cast<std::size_t>(i)].offset;
        // The value is written even for a null parameter; only the flag tells them apart.
        slot[0] = param.IsNull() ? 0 : 1;
        param.GetData(slot + 1);
    }
    return bound;
}

void TDbParams::BindInto(TDataQuery& statement) const {
    // Every parameter's form is checked before any marker changes, as
    // Bind's record is built whole before SetParams sets one.
    for (int i = 0; i < Count(); ++i) (void)FormOf(i);
    // FormOf limits every form to MaxTextSize + 1 bytes, so one buffer fits any parameter.
    std::array<std::uint8_t, TDbParam::MaxTextSize + 1> value{};
    for (int i = 0; i < Count(); ++i) {
        const TParamForm form = FormOf(i);
        const TDbParam& param = (*this)[i];
        param.GetData(value.data());
        statement.SetParam(static_cast<std::size_t>(i), form, param.IsNull(), value.data());
    }
}

// ---- the stored "Data"

void TDbParams::WriteData(TStream& stream) const {
    TStoredWriter out;
    out.U16(kStoredVersion);
    // The count and each value size are kept in 16 bits.
    out.U16(static_cast<std::uint16_t>(Count()));
    for (int i = 0; i < Count(); ++i) {
        const TDbParam& param = (*this)[i];
        // The name is cut on a character boundary to 255 bytes, as its length is one byte.
        const std::string_view name = os::CutCp949(param.Name, 255);
        out.U8(static_cast<std::uint8_t>(name.size()));
        out.Bytes(name.data(), name.size());
        out.U8(static_cast<std::uint8_t>(param.ParamType));
        out.U8(static_cast<std::uint8_t>(param.DataType));
        if (param.DataType != ftUnknown) {
            const int size = param.DataSize();
            // A value larger than MaxStoredValue cannot be saved: 2048 bytes are kept, 2049 raise.
            if (static_cast<std::size_t>(size) > MaxStoredValue) {
                std::string text = FormatName("Parameter '%s', cannot save data larger than %d bytes", param.Name);
                text.replace(text.find("%d"), 2, std::to_string(MaxStoredValue));
                throw EDatabaseError(text);
            }
            std::vector<std::uint8_t> value(static_cast<std::size_t>(size), 0);
            param.GetData(value.data());
            out.U16(static_cast<std::uint16_t>(size));
            out.Bytes(value.data(), value.size());
        }
        // A null flag, then the Bound flag, close each parameter.
        out.U8(param.IsNull() ? 1 : 0);
        out.U8(param.Bound ? 1 : 0);
    }
    stream.WriteBuffer(out.bytes.data(), static_cast<std::int32_t>(out.bytes.size()));
}

void TDbParams::ReadData(TStream& stream) {
    const std::int32_t available = stream.Size() - stream.Position();
    // Everything from the current position to the end is read; a negative remainder reads nothing.
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(std::max(available, 0)));
    stream.ReadBuffer(bytes.data(), static_cast<std::int32_t>(bytes.size()));
    TStoredReader in(bytes);
    const std::uint32_t version = in.U16();
    if (version > kWideVersion) LoadError();
    const bool wide = version == kWideVersion;
    // Version 2 widens the count, name lengths and value sizes to 32 bits.
    const std::uint32_t count = wide ? in.U32() : in.U16();
    // Built apart and assigned only at the end, so a load error leaves this list as it was.
    TDbParams loaded;
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint32_t nameLength = wide ? in.U32() : in.U8();
        const auto name = in.Take(nameLength);
        const std::uint8_t paramType = in.U8();
        const std::uint8_t dataType = in.U8();
        // Codes are checked before being cast to their enums.
        if (paramType > ptResult || dataType > ftWideString) LoadError();
        TDbParam& param = loaded.CreateParam(static_cast<TFieldType>(dataType), std::string(name.begin(), name.end()),
                                             static_cast<TParamType>(paramType));
        // Only a typed parameter has a value, with a size prefix as wide as the version.
        if (param.DataType != ftUnknown) param.SetData(in.Take(wide ? in.U32() : in.U16()));
        const bool isNull = in.U8() != 0;
        const bool bound = in.U8() != 0;
        // Clearing comes after SetData, which always sets a value.
        if (isNull) param.Clear();
        param.Bound = bound;
    }
    *this = loaded;
}

}  // namespace orrisel::engine
