#pragma once
// Little-endian numbers and length-prefixed short strings inside the stored
// headers and descriptors of the table files.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace orrisel::engine {

std::uint16_t LoadU16(const std::uint8_t* p);
std::uint32_t LoadU32(const std::uint8_t* p);
double LoadF64(const std::uint8_t* p);
void StoreU16(std::uint8_t* p, std::uint16_t value);
void StoreU32(std::uint8_t* p, std::uint32_t value);
void StoreF64(std::uint8_t* p, double value);

// A short string field is a length byte and `capacity` character bytes.
// False when the length byte claims more than the field holds.
bool LoadShortString(const std::uint8_t* field, std::size_t capacity, std::string& text);
// The text cut to `capacity` bytes at a character boundary; unused bytes zero.
void StoreShortString(std::uint8_t* field, std::size_t capacity, std::string_view text);
// What LoadShortString gives back of a text StoreShortString stored.
std::string StoredShortString(std::string_view text, std::size_t capacity);

}  // namespace orrisel::engine
