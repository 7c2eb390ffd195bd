#pragma once
// The query component's parameters: the platform's parameter with the value
// form the engine takes for each data type, and the list that binds them as
// a record of field descriptors and keeps them as the binary "Data".
//
// Value forms (DataSize bytes):
//   ftString (ftMemo: size only)  text and a zero byte
//   ftSmallint, ftWord, ftBoolean 16-bit            ftInteger, ftAutoInc 32-bit
//   ftDate day number             ftTime ms since midnight
//   ftFloat, ftCurrency double    ftBCD BCD value form, 4 decimals
//   ftDateTime timestamp (day number x 86400000 + ms)
// ftUnknown raises "Field '%s' is of unknown type", others "Field '%s' is of
// an unsupported type".
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/format/EngineFieldDescriptor.h"
#include "engine/sql/DataQuery.h"
#include "platform/data/Params.h"
#include "platform/data/Stream.h"

namespace orrisel::engine {

class TDbParam : public data::TParam {
public:
    using data::TParam::TParam;

    // A text parameter's form holds at most this many bytes of text.
    static constexpr std::size_t MaxTextSize = 254;

    int DataSize() const;
    // Writes the value form (a null value gives the form of 0 or "").
    void GetData(std::uint8_t* buffer) const;
    // Reads a value form back through the typed setters: a text up to its
    // zero byte or its end, any other type exactly DataSize bytes (else
    // "Unable to load bind parameters").
    void SetData(std::span<const std::uint8_t> value);

private:
    [[noreturn]] void TypeError() const;
    std::string_view Text(std::string& converted) const;
};

// The bound form of a parameter list: descriptors and the record they
// describe (a flag byte, 1 for a value, before each value).
struct TParamRecord {
    std::vector<EngineFieldDescriptor> descriptors;
    std::vector<std::uint8_t> record;
};

class TDbParams : public data::TParamList<TDbParam> {
public:
    // "No value for parameter '%s'" for a parameter never given a type;
    // the value-form errors of TDbParam.
    TParamRecord Bind() const;
    // The form parameter `index` binds as; raises what Bind raises for it.
    TParamForm FormOf(int index) const;
    // Sets the statement's markers as SetParams sets them from Bind's
    // record, value by value, without the record or its descriptors.
    void BindInto(TDataQuery& statement) const;

    // The stored "Data": version 1 little-endian; a value over 2048 bytes
    // raises "Parameter '%s', cannot save data larger than %d bytes".
    void WriteData(data::TStream& stream) const;
    // Reads versions 1 and 2 and replaces the list; anything else or a
    // damaged stream raises "Unable to load bind parameters" and keeps the
    // list as it was.
    void ReadData(data::TStream& stream);

    static constexpr std::size_t MaxStoredValue = 2048;
};

}  // namespace orrisel::engine
