#pragma once
// The 768-byte record that describes one field everywhere in the engine:
// in the ".DAT" file, in create and restructure calls, in SQL result tables.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace orrisel::engine {

// Field subtypes (0 = none).
namespace fieldsubtype {
inline constexpr std::uint8_t Money = 21;
inline constexpr std::uint8_t Memo = 22;
inline constexpr std::uint8_t Binary = 23;
inline constexpr std::uint8_t FormattedMemo = 24;
inline constexpr std::uint8_t Ole = 25;
inline constexpr std::uint8_t Graphic = 26;
inline constexpr std::uint8_t DbaseOle = 27;
inline constexpr std::uint8_t TypedBinary = 28;
inline constexpr std::uint8_t AutoIncrement = 29;
}  // namespace fieldsubtype

struct EngineFieldDescriptor {
    static constexpr std::size_t Size = 768;
    static constexpr std::size_t MaxName = 30;
    static constexpr std::size_t MaxDescription = 50;
    static constexpr std::size_t MaxValueText = 50;
    static constexpr std::size_t MaxComputedText = 255;
    static constexpr std::uint8_t MaxFieldSize = 250;

    std::uint16_t fieldNumber = 0;
    std::string name;
    std::string description;
    std::uint8_t fieldType = 0;  // the fieldtype codes
    std::uint8_t subType = 0;
    std::uint8_t size = 0;  // characters or bytes of types 1, 9 and 15
    std::uint8_t decimals = 0;
    std::uint8_t physicalSize = 0;
    std::uint8_t physicalDecimals = 0;
    std::uint16_t offset = 0;  // of the field's slot in the record buffer
    std::uint8_t required = 0;
    std::uint8_t flag2 = 0;
    std::string minimum;
    std::string maximum;
    std::string defaultValue;
    std::uint8_t computed = 0;
    std::string computedText;
    std::uint32_t treeHandle = 0;  // in memory only; zero when read

    bool IsAutoIncrement() const;
    bool IsBlob() const;
    // Stored in the record with a flag byte: neither computed nor the
    // auto-increment field (which reads the record identity).
    bool HasOwnSlot() const;

    friend bool operator==(const EngineFieldDescriptor&, const EngineFieldDescriptor&) = default;
};

using FieldDescriptorList = std::vector<EngineFieldDescriptor>;
using FieldDescriptorBytes = std::array<std::uint8_t, EngineFieldDescriptor::Size>;

FieldDescriptorBytes EncodeFieldDescriptor(const EngineFieldDescriptor& field);
// Raises 9221 naming the file when a text's length byte overruns its field.
EngineFieldDescriptor DecodeFieldDescriptor(const std::uint8_t* bytes, std::string_view fileName);
// The descriptor as DecodeFieldDescriptor reads back what EncodeFieldDescriptor
// stored of it: texts cut to their fields, no tree handle.
EngineFieldDescriptor StoredFieldDescriptor(const EngineFieldDescriptor& field);

// The stored descriptor block, one stream enciphered when `encrypted`.
std::vector<std::uint8_t> EncodeFieldDescriptors(const FieldDescriptorList& fields, bool encrypted);
// `bytes` holds count x 768 bytes; deciphered in place when `encrypted`.
FieldDescriptorList DecodeFieldDescriptors(std::vector<std::uint8_t>& bytes, bool encrypted,
                                           std::string_view fileName);

}  // namespace orrisel::engine
