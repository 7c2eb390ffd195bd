#pragma once
// Small stateless routines the engine's layers share: engine texts, file
// name pieces, the SQL LIKE matcher, byte-string routines of index keys and
// record bitmaps.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace orrisel::engine {

// Engine texts. Positions count from 1.
std::string PadLeft(std::string_view text, std::size_t length, char fill);
std::string PadRight(std::string_view text, std::size_t length, char fill);
std::string Replicate(std::string_view text, std::size_t count);
std::string LeftChars(std::string_view text, std::size_t n);
std::string RightChars(std::string_view text, std::size_t n);
// Position of the last occurrence of part in text, 0 when none.
std::size_t LastPos(std::string_view part, std::string_view text);
std::string TrimChar(std::string_view text, char c);
// TrimChar without a copy: the part of `text` it would give.
std::string_view TrimmedChar(std::string_view text, char c);
std::string TrimCharLeft(std::string_view text, char c);
std::string TrimCharRight(std::string_view text, char c);
std::size_t CountChar(char c, std::string_view text);
// Cuts trailing blanks of a zero-terminated text in place.
void StrTrimTrailingSpaces(char* text);
std::string StripLineBreaks(std::string_view text);

// File names: "\" and "/" both separate directories.
bool IsPathSeparator(char c);
std::string StripFileExtension(std::string_view name);
// Where the name's extension (its dot) starts; its length when it has none.
std::size_t FileExtensionStart(std::string_view name);
// Blanks trimmed, then a separator appended unless empty or already there.
std::string AddTrailingBackslash(std::string_view text);
// True when no directory belongs in front of the name.
bool IsPathQualified(std::string_view name);
std::string ExtractBaseName(std::string_view path);

// Name characters: lead bytes 0x81-0xFE count as letters. Inline: the
// tokenizer asks for every byte of a statement's text.
inline bool IsNameLetter(char c) {
    const auto b = static_cast<unsigned char>(c);
    return (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= 0x81 && b <= 0xFE);
}
inline bool IsDigitChar(char c) { return c >= '0' && c <= '9'; }
inline bool IsNameLetterOrDigit(char c) { return IsDigitChar(c) || IsNameLetter(c); }

// -1, 0 or 1 by the first differing byte (unsigned); reversed when descending.
int CompareBytes(const void* a, const void* b, std::size_t length, bool descending = false);

// SQL LIKE on bytes: "%" any run, "_" one byte, case-sensitive, no escape.
bool MatchLikePattern(std::string_view value, std::string_view pattern);

// Index key bytes.
void FillKeyLow(std::uint8_t* key, std::size_t from, std::size_t to);
void FillKeyHigh(std::uint8_t* key, std::size_t from, std::size_t to);
// +1 / -1 on a big-endian byte string; all FF / all 00 stays as it is.
void IncrementKey(std::uint8_t* key, std::size_t length);
void DecrementKey(std::uint8_t* key, std::size_t length);
void InvertBytes(std::uint8_t* buffer, std::size_t length);
std::size_t CountEqualPrefix(const std::uint8_t* a, const std::uint8_t* b, std::size_t length);
// Zero bytes at the end of the `length` bytes that end at `last`.
std::size_t CountTrailingZeroBytes(const std::uint8_t* last, std::size_t length);
void ClearBytes(void* buffer, std::size_t count);

// Record bitmaps: bit n (from 1) is bit (n-1) mod 8 of byte (n-1) div 8.
void BitmapAnd(const std::uint8_t* source, std::uint8_t* destination, std::size_t bytes);
void BitmapOr(const std::uint8_t* source, std::uint8_t* destination, std::size_t bytes);
void BitmapNot(const std::uint8_t* source, std::uint8_t* destination, std::size_t bytes);
void BitmapSetAll(std::uint8_t* bitmap, std::size_t bytes);
void BitmapClearAll(std::uint8_t* bitmap, std::size_t bytes);
void BitmapSetBit(std::uint32_t n, std::uint8_t* bitmap);
void BitmapClearBit(std::uint32_t n, std::uint8_t* bitmap);
bool BitmapTestBit(std::uint32_t n, const std::uint8_t* bitmap);
// Next set bit after n (start with 0); false when none up to `highest`.
bool BitmapFindNext(const std::uint8_t* bitmap, std::size_t bytes, std::uint32_t highest,
                    std::uint32_t& n);
// The numbers of every set bit up to `highest`, ascending, appended to
// `numbers`: a word at a time, where BitmapFindNext would be asked once a bit.
void BitmapSetNumbers(const std::uint8_t* bitmap, std::size_t bytes, std::uint32_t highest,
                      std::vector<std::uint32_t>& numbers);
// Previous set bit before n; false when none.
bool BitmapFindPrior(const std::uint8_t* bitmap, std::size_t bytes, std::uint32_t& n);
std::uint32_t BitmapCount(const std::uint8_t* bitmap, std::size_t bytes, std::uint32_t highest);
// Set bits up to and including n: a record's place among the visible ones.
std::uint32_t BitmapCountUpTo(std::uint32_t n, const std::uint8_t* bitmap, std::size_t bytes,
                              std::uint32_t highest);

// In-place quicksort of items[low..high] (middle pivot); compare returns <0, 0, >0.
using TPointerCompare = int (*)(const void* a, const void* b);
void QuickSortPointers(void** items, int low, int high, TPointerCompare compare);

}  // namespace orrisel::engine
