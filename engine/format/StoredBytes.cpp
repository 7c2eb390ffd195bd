/*
 * Turns stored bytes into numbers and back by memcpy, which needs no alignment and keeps the
 * host's byte order as the file's. Short strings are a length byte followed by capacity bytes, and
 * text is cut with CutCp949 so that no half character is stored.
 */
#include "engine/format/StoredBytes.h"

#include <bit>
#include <cstring>

#include "platform/os/Cp949.h"

namespace orrisel::engine {

// Compilation stops on a big-endian host, where these plain copies would reverse the stored byte
// order.
static_assert(std::endian::native == std::endian::little, "stored numbers are little-endian");

std::uint16_t LoadU16(const std::uint8_t* p) {
    std::uint16_t value;
    std::memcpy(&value, p, sizeof value);
    return value;
}

std::uint32_t LoadU32(const std::uint8_t* p) {
    std::uint32_t value;
    std::memcpy(&value, p, sizeof value);
    return value;
}

double LoadF64(const std::uint8_t* p) {
    double value;
    std::memcpy(&value, p, sizeof value);
    return value;
}

void StoreU16(std::uint8_t* p, std::uint16_t value) { std::memcpy(p, &value, sizeof value); }
void StoreU32(std::uint8_t* p, std::uint32_t value) { std::memcpy(p, &value, sizeof value); }
void StoreF64(std::uint8_t* p, double value) { std::memcpy(p, &value, sizeof value); }

bool LoadShortString(const std::uint8_t* field, std::size_t capacity, std::string& text) {
    const std::size_t length = field[0];
    // A length byte above the capacity (40 against 31) fails rather than reading past the field.
    if (length > capacity) return false;
    text.assign(reinterpret_cast<const char*>(field + 1), length);
    return true;
}

void StoreShortString(std::uint8_t* field, std::size_t capacity, std::string_view text) {
    const std::string_view cut = os::CutCp949(text, capacity);
    // Zeroes the length byte and all capacity bytes before the text goes in, so unused bytes are
    // 0.
    std::memset(field, 0, capacity + 1);
    field[0] = static_cast<std::uint8_t>(cut.size());
    std::memcpy(field + 1, cut.data(), cut.size());
}

std::string StoredShortString(std::string_view text, std::size_t capacity) {
    // The same cut as StoreShortString, so the result matches what a load would return.
    return std::string(os::CutCp949(text, capacity));
}

}  // namespace orrisel::engine
