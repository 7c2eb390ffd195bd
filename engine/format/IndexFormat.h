#pragma once
// The bytes of an index file: header fields, the 120-byte index descriptor
// and the limits every reader checks before it trusts a stored value.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace orrisel::engine {

namespace idx {
inline constexpr std::uint32_t PageSize = 4096;
inline constexpr std::size_t PageHeaderSize = 13;
inline constexpr std::size_t EntryAreaSize = PageSize - PageHeaderSize;  // 4083
inline constexpr std::uint8_t Version = 3;
inline constexpr int SlotCount = 33;
inline constexpr int PrimarySlot = 0;
inline constexpr int MaxSecondaryIndexes = 30;
inline constexpr int SystemSlot = 31;
inline constexpr std::uint8_t NoIndex = 255;
inline constexpr std::size_t DescriptorSize = 120;
inline constexpr std::size_t MaxKeySize = 1036;
inline constexpr int MaxKeyFields = 16;
inline constexpr std::size_t MaxNameLength = 30;
inline constexpr std::uint32_t MaxAppendPosition = 2000000000u;
inline constexpr std::uint16_t SystemKeySize = 5;
inline constexpr const char* SystemIndexName = "Sys Deleted";

// Header offsets.
inline constexpr std::size_t HdrChangeCounter = 0;
inline constexpr std::size_t HdrVersion = 8;
inline constexpr std::size_t HdrAppendPosition = 9;
inline constexpr std::size_t HdrSecondaryCount = 13;
inline constexpr std::size_t HdrDescriptors = 14;
inline constexpr std::size_t HdrRecordCount = 3974;
inline constexpr std::size_t HdrNoPrimaryIndex = 3978;
inline constexpr std::size_t HdrChanged = 3979;

// Descriptor offsets.
inline constexpr std::size_t DscName = 0;
inline constexpr std::size_t DscKeySize = 31;
inline constexpr std::size_t DscDescending = 33;
inline constexpr std::size_t DscCaseInsensitive = 34;
inline constexpr std::size_t DscUnique = 35;
inline constexpr std::size_t DscCompression = 36;
inline constexpr std::size_t DscFieldCount = 37;
inline constexpr std::size_t DscFieldDescending = 38;
inline constexpr std::size_t DscFieldNumbers = 54;
inline constexpr std::size_t DscRoot = 86;
inline constexpr std::size_t DscFreeHead = 90;
inline constexpr std::size_t DscReserved = 94;

// Page kinds.
inline constexpr std::uint8_t KindRoot = 0;
inline constexpr std::uint8_t KindInner = 1;
inline constexpr std::uint8_t KindLeaf = 2;
inline constexpr std::uint8_t KindRootLeaf = 3;
}  // namespace idx

// One index as the header describes it.
struct TIndexDescriptor {
    std::string name;
    std::uint16_t keySize = 0;
    std::uint8_t descending = 0;
    std::uint8_t caseInsensitive = 0;
    std::uint8_t unique = 0;
    std::uint8_t compression = 0;
    std::uint8_t fieldCount = 0;
    std::array<std::uint8_t, idx::MaxKeyFields> fieldDescending{};
    std::array<std::uint16_t, idx::MaxKeyFields> fieldNumbers{};
    std::uint32_t root = 0;
    std::uint32_t freeHead = 0;

    friend bool operator==(const TIndexDescriptor&, const TIndexDescriptor&) = default;
};

TIndexDescriptor DecodeIndexDescriptor(const std::uint8_t* bytes);
// Writes every field, reserved bytes zero.
void EncodeIndexDescriptor(const TIndexDescriptor& descriptor, std::uint8_t* bytes);

// A page position as stored: 0 (none) or a multiple of the page size at
// least one page in and below the append position.
bool IsValidPagePosition(std::uint32_t position, std::uint32_t appendPosition);

// Whether a stored header can be trusted: append position, index count and
// every descriptor in range. The version has its own status and is checked
// by the caller.
bool IsSoundIndexHeader(const std::uint8_t* header);

}  // namespace orrisel::engine
