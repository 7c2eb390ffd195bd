/*
 * Helpers used across the engine: string padding, trimming and slicing; file-name handling where
 * both '\\' and '/' separate folders; byte comparison and stepping of index keys; a LIKE matcher
 * for '%' and '_'; and bitmaps of record numbers counted from 1, with set, test, search, listing
 * and counting. Several loops read eight or thirty-two bytes at a time through memcpy and finish
 * byte by byte, taking byte order from std::endian. QuickSortPointers sorts an array of pointers
 * with the caller's comparison.
 */
#include "engine/base/BaseRoutines.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <vector>

namespace orrisel::engine {

// Text already longer than length comes back whole, never cut; PadLeft("7", 3, '0') gives "007".
std::string PadLeft(std::string_view text, std::size_t length, char fill) {
    std::string result(text);
    if (result.size() < length) result.insert(0, length - result.size(), fill);
    return result;
}

std::string PadRight(std::string_view text, std::size_t length, char fill) {
    std::string result(text);
    if (result.size() < length) result.append(length - result.size(), fill);
    return result;
}

// A count of 0 or an empty text gives an empty string.
std::string Replicate(std::string_view text, std::size_t count) {
    std::string result;
    result.reserve(text.size() * count);
    for (std::size_t i = 0; i < count; ++i) result += text;
    return result;
}

// An n beyond the size gives the whole text, since substr clamps the count.
std::string LeftChars(std::string_view text, std::size_t n) {
    return std::string(text.substr(0, n));
}

// n is clamped, so RightChars("abc", 5) gives "abc".
std::string RightChars(std::string_view text, std::size_t n) {
    return std::string(text.substr(text.size() - std::min(n, text.size())));
}

// Gives the 1-based position of the last occurrence, and 0 when absent or when part is empty;
// LastPos("b", "abcb") gives 4.
std::size_t LastPos(std::string_view part, std::string_view text) {
    if (part.empty()) return 0;
    auto at = text.rfind(part);
    return at == std::string_view::npos ? 0 : at + 1;
}

// Returns a view into text, so text must outlive it; text made only of c gives an empty view.
std::string_view TrimmedChar(std::string_view text, char c) {
    const std::size_t first = text.find_first_not_of(c);
    return first == std::string_view::npos ? std::string_view() : text.substr(first, text.find_last_not_of(c) - first + 1);
}

std::string TrimCharLeft(std::string_view text, char c) {
    auto first = text.find_first_not_of(c);
    return first == std::string_view::npos ? std::string() : std::string(text.substr(first));
}

std::string TrimCharRight(std::string_view text, char c) {
    auto last = text.find_last_not_of(c);
    return last == std::string_view::npos ? std::string() : std::string(text.substr(0, last + 1));
}

std::string TrimChar(std::string_view text, char c) {
    return TrimCharLeft(TrimCharRight(text, c), c);
}

std::size_t CountChar(char c, std::string_view text) {
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), c));
}

// Cuts in place by writing NULs; only spaces are removed, not other blanks.
void StrTrimTrailingSpaces(char* text) {
    std::size_t n = std::strlen(text);
    while (n > 0 && text[n - 1] == ' ') text[--n] = '\0';
}

std::string StripLineBreaks(std::string_view text) {
    std::string result;
    for (char c : text)
        if (c != '\r' && c != '\n') result += c;
    return result;
}

bool IsPathSeparator(char c) {
    return c == '\\' || c == '/';
}

namespace {

// Returns the index just after the last separator, or 0 when there is none.
std::size_t NameStart(std::string_view path) {
    std::size_t at = path.size();
    while (at > 0 && !IsPathSeparator(path[at - 1])) --at;
    return at;
}

}  // namespace

// Every open names its files through here: one walk back from the end
// finds the last dot before the name's start.
std::size_t FileExtensionStart(std::string_view name) {
    // The walk stops at a separator, so a dot in a folder name is never taken: "a/b.c" gives 3,
    // "a.b/c" gives its size, 5. A name starting with a dot gives that dot's index, so
    // StripFileExtension(".cfg") is empty.
    for (std::size_t at = name.size(); at > 0 && !IsPathSeparator(name[at - 1]); --at)
        if (name[at - 1] == '.') return at - 1;
    return name.size();
}

std::string StripFileExtension(std::string_view name) {
    return std::string(name.substr(0, FileExtensionStart(name)));
}

// Every statement's preparation names its folder through here: cut where
// it stands and copied once, with room for the separator.
std::string AddTrailingBackslash(std::string_view text) {
    // The separator appended is '/'; an existing '\\' or '/' is kept, and blank input gives an
    // empty result with nothing appended.
    const std::string_view trimmed = TrimmedChar(text, ' ');
    std::string result;
    result.reserve(trimmed.size() + 1);
    result.append(trimmed);
    if (!result.empty() && !IsPathSeparator(result.back())) result += '/';
    return result;
}

bool IsPathQualified(std::string_view name) {
    // An empty name counts as qualified, as does any name holding a colon or either separator.
    return name.empty() || name.find_first_of(":\\/") != std::string_view::npos;
}

std::string ExtractBaseName(std::string_view path) {
    // "dir/tab.dat" gives "tab".
    return StripFileExtension(path.substr(NameStart(path)));
}

int CompareBytes(const void* a, const void* b, std::size_t length, bool descending) {
    // memcmp's result is reduced to -1, 0 or 1 before descending flips it; length 0 compares equal
    // without calling memcmp.
    int r = length == 0 ? 0 : std::memcmp(a, b, length);
    r = (r > 0) - (r < 0);
    return descending ? -r : r;
}

bool MatchLikePattern(std::string_view value, std::string_view pattern) {
    // Table over suffixes, filled from the ends: match[j] holds whether
    // value[i..] matches pattern[j..] for the current i. Gives the results
    // of the plain backtracking rules in O(n*m) instead of exponential time.
    const std::size_t n = value.size(), m = pattern.size();
    const bool lastIsPercentOnly = m > 0 && pattern[m - 1] == '%';
    std::vector<char> next(m + 1), cur(m + 1);
    auto rest = [&](std::size_t j) { return lastIsPercentOnly && j == m - 1; };  // pattern[j..] == "%"
    for (std::size_t i = n + 1; i-- > 0;) {
        for (std::size_t j = m + 1; j-- > 0;) {
            bool r;
            // At the value's end only the pattern's end, or a lone trailing '%', matches. A '%'
            // matches nothing (cur[j+1], already filled because j descends) or takes value[i]
            // (next[j]). For "ab" against "a%": row 2 is F,T,T, row 1 is F,T,F, and row 0 gives
            // 'a' == 'a' with next[1] true.
            if (rest(j)) r = true;
            else if (i == n) r = j == m;
            else if (j == m) r = false;
            else if (pattern[j] == '%') r = cur[j + 1] || next[j];
            else if (pattern[j] == '_') r = next[j + 1];
            else r = value[i] == pattern[j] && next[j + 1];
            cur[j] = r;
        }
        // The row just filled becomes next for i - 1.
        std::swap(cur, next);
    }
    // After the last swap, next holds row 0, whole value against whole pattern.
    return next[0];
}

void FillKeyLow(std::uint8_t* key, std::size_t from, std::size_t to) {
    if (from < to) std::memset(key + from, 0x00, to - from);
}

void FillKeyHigh(std::uint8_t* key, std::size_t from, std::size_t to) {
    if (from < to) std::memset(key + from, 0xFF, to - from);
}

// Adds one with carry from the last byte, as a big-endian number: {01, FF} becomes {02, 00}. A key
// of all FF is left as it is.
void IncrementKey(std::uint8_t* key, std::size_t length) {
    if (std::all_of(key, key + length, [](std::uint8_t b) { return b == 0xFF; })) return;
    for (std::size_t i = length; i-- > 0;)
        if (++key[i] != 0) return;
}

// Subtracts one with borrow from the last byte: {02, 00} becomes {01, FF}. An all-zero key is left
// as it is.
void DecrementKey(std::uint8_t* key, std::size_t length) {
    if (std::all_of(key, key + length, [](std::uint8_t b) { return b == 0x00; })) return;
    for (std::size_t i = length; i-- > 0;)
        if (key[i]-- != 0) return;
}

void InvertBytes(std::uint8_t* buffer, std::size_t length) {
    for (std::size_t i = 0; i < length; ++i) buffer[i] = static_cast<std::uint8_t>(~buffer[i]);
}

namespace {

// memcpy allows unaligned reads; the value is in native byte order.
std::uint64_t Load64(const std::uint8_t* p) {
    std::uint64_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// Of eight loaded bytes, those before the first non-zero one in memory
// order (at lower addresses), and those after the last one.
std::size_t LowZeroBytes(std::uint64_t v) {
    // On little-endian machines the lowest address is the least significant byte, so zero bits
    // counted from the bottom count those bytes.
    if constexpr (std::endian::native == std::endian::little) return static_cast<std::size_t>(std::countr_zero(v)) / 8;
    else return static_cast<std::size_t>(std::countl_zero(v)) / 8;
}
std::size_t HighZeroBytes(std::uint64_t v) {
    if constexpr (std::endian::native == std::endian::little) return static_cast<std::size_t>(std::countl_zero(v)) / 8;
    else return static_cast<std::size_t>(std::countr_zero(v)) / 8;
}

}  // namespace

// Every entry of a packed index page counts both against its keys (tens of
// bytes each): eight bytes a step, the rest one at a time.
std::size_t CountEqualPrefix(const std::uint8_t* a, const std::uint8_t* b, std::size_t length) {
    // The XOR of two words is nonzero from the first differing word on; LowZeroBytes finds the
    // byte within it. With a difference at byte 3 of a word starting at i, the lowest three bytes
    // are zero and the result is i + 3.
    std::size_t i = 0;
    for (; i + 8 <= length; i += 8) {
        const std::uint64_t difference = Load64(a + i) ^ Load64(b + i);
        if (difference != 0) return i + LowZeroBytes(difference);
    }
    while (i < length && a[i] == b[i]) ++i;
    return i;
}

// last points at the final byte, and zeros are counted walking down. Each load covers last - n - 7
// through last - n, so HighZeroBytes counts the zeros nearest the end.
std::size_t CountTrailingZeroBytes(const std::uint8_t* last, std::size_t length) {
    std::size_t n = 0;
    for (; n + 8 <= length; n += 8) {
        const std::uint64_t bytes = Load64(last - n - 7);
        if (bytes != 0) return n + HighZeroBytes(bytes);
    }
    while (n < length && *(last - n) == 0) ++n;
    return n;
}

void ClearBytes(void* buffer, std::size_t count) {
    std::memset(buffer, 0, count);
}

void BitmapAnd(const std::uint8_t* source, std::uint8_t* destination, std::size_t bytes) {
    for (std::size_t i = 0; i < bytes; ++i) destination[i] &= source[i];
}

void BitmapOr(const std::uint8_t* source, std::uint8_t* destination, std::size_t bytes) {
    for (std::size_t i = 0; i < bytes; ++i) destination[i] |= source[i];
}

void BitmapNot(const std::uint8_t* source, std::uint8_t* destination, std::size_t bytes) {
    for (std::size_t i = 0; i < bytes; ++i) destination[i] = static_cast<std::uint8_t>(~source[i]);
}

void BitmapSetAll(std::uint8_t* bitmap, std::size_t bytes) {
    std::memset(bitmap, 0xFF, bytes);
}

void BitmapClearAll(std::uint8_t* bitmap, std::size_t bytes) {
    std::memset(bitmap, 0x00, bytes);
}

namespace {

// n counts from 1, so n must not be 0; bit 9 is byte 1, mask 0x01.
constexpr std::uint8_t Mask(std::uint32_t n) {
    return static_cast<std::uint8_t>(1u << ((n - 1) % 8));
}

}  // namespace

void BitmapSetBit(std::uint32_t n, std::uint8_t* bitmap) {
    bitmap[(n - 1) / 8] |= Mask(n);
}

void BitmapClearBit(std::uint32_t n, std::uint8_t* bitmap) {
    bitmap[(n - 1) / 8] &= static_cast<std::uint8_t>(~Mask(n));
}

bool BitmapTestBit(std::uint32_t n, const std::uint8_t* bitmap) {
    return (bitmap[(n - 1) / 8] & Mask(n)) != 0;
}

namespace {

// Eight bytes at once, to pass over empty stretches of a bitmap.
bool EightEmpty(const std::uint8_t* at) {
    std::uint64_t word = 0;
    std::memcpy(&word, at, sizeof word);
    return word == 0;
}

// Thirty-two bytes at once: a filtered view of a large table starts far in.
bool ThirtyTwoEmpty(const std::uint8_t* at) {
    std::uint64_t words[4] = {};
    std::memcpy(words, at, sizeof words);
    return (words[0] | words[1] | words[2] | words[3]) == 0;
}

// Set bits of whole bytes, eight at a time; the processor's own count
// instruction where it has one.
#if defined(__x86_64__)
[[gnu::target_clones("popcnt", "default")]]
#endif
std::uint32_t CountBits(const std::uint8_t* bytes, std::size_t count) {
    // Whole words go through popcount and the remaining bytes one at a time.
    std::uint32_t bits = 0;
    std::size_t i = 0;
    for (; i + 8 <= count; i += 8) {
        std::uint64_t word = 0;
        std::memcpy(&word, bytes + i, sizeof word);
        bits += static_cast<std::uint32_t>(std::popcount(word));
    }
    for (; i < count; ++i) bits += static_cast<std::uint32_t>(std::popcount(bytes[i]));
    return bits;
}

}  // namespace

// Bits are numbered from 1; bit n is bit (n - 1) % 8 of byte (n - 1) / 8.
bool BitmapFindNext(const std::uint8_t* bitmap, std::size_t bytes, std::uint32_t highest,
                    std::uint32_t& n) {
    // n is in and out: the last number found, or 0 to start, so the search begins at bit n + 1.
    // Numbers above highest or past the map are ignored, and n is left unchanged when nothing is
    // found. With byte 0 = 0x24, bits 3 and 6, and n = 3, the shift leaves 0b100 and n becomes 6.
    const std::uint64_t limit = std::min<std::uint64_t>(highest, std::uint64_t{bytes} * 8);
    std::uint64_t at = n;  // the next candidate, counted from 0
    while (at < limit) {
        const std::size_t byte = at / 8;
        const unsigned above = static_cast<unsigned>(bitmap[byte] >> (at % 8));
        if (above != 0) {
            const std::uint64_t found = at + static_cast<unsigned>(std::countr_zero(above));
            if (found >= limit) return false;
            n = static_cast<std::uint32_t>(found + 1);
            return true;
        }
        // After the rest of a byte proves empty, whole empty 32-byte and then 8-byte blocks are
        // passed over, never beyond limit or the map's end.
        std::size_t next = byte + 1;
        while (next + 32 <= bytes && std::uint64_t{next} * 8 < limit && ThirtyTwoEmpty(bitmap + next)) next += 32;
        while (next + 8 <= bytes && std::uint64_t{next} * 8 < limit && EightEmpty(bitmap + next)) next += 8;
        at = std::uint64_t{next} * 8;
    }
    return false;
}

void BitmapSetNumbers(const std::uint8_t* bitmap, std::size_t bytes, std::uint32_t highest,
                      std::vector<std::uint32_t>& numbers) {
    // Appends to numbers in ascending order without clearing them first.
    const std::uint64_t limit = std::min<std::uint64_t>(highest, std::uint64_t{bytes} * 8);
    for (std::uint64_t first = 0; first < limit; first += 64) {
        const std::size_t at = first / 8;
        // A filtered view's empty stretches are passed over four words a step.
        if (at + 32 <= bytes && ThirtyTwoEmpty(bitmap + at)) {
            // 192 plus the loop's own 64 passes the 256 bits just found empty.
            first += 192;
            continue;
        }
        // Bit k of the word is bit `first + k` of the map: its bytes in
        // ascending order, the first the lowest, whatever the machine's order.
        std::uint64_t word = 0;
        if (bytes - at >= sizeof word) {
            std::memcpy(&word, bitmap + at, sizeof word);
            if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
        } else {
            // A tail shorter than eight bytes is assembled from its last byte down, so the byte at
            // at lands in the lowest bits.
            for (std::size_t k = bytes - at; k-- > 0;) word = word << 8 | bitmap[at + k];
        }
        // Bits at or past limit are masked off before listing.
        if (limit - first < 64) word &= (std::uint64_t{1} << (limit - first)) - 1;
        for (; word != 0; word &= word - 1)
            numbers.push_back(static_cast<std::uint32_t>(first + static_cast<unsigned>(std::countr_zero(word)) + 1));
    }
}

// Finds the highest set bit numbered below n and stores it in n. With byte 0 = 0x24 and n = 6,
// below is 5, the mask keeps 0b00100, and n becomes 3.
bool BitmapFindPrior(const std::uint8_t* bitmap, std::size_t bytes, std::uint32_t& n) {
    if (n <= 1) return false;
    std::uint64_t below = std::min<std::uint64_t>(n - 1, std::uint64_t{bytes} * 8);  // candidates under it, from 0
    while (below > 0) {
        const std::size_t byte = (below - 1) / 8;
        const unsigned width = static_cast<unsigned>(below - std::uint64_t{byte} * 8);
        const auto bits = static_cast<std::uint8_t>(bitmap[byte] & ((1u << width) - 1));
        if (bits != 0) {
            n = static_cast<std::uint32_t>(std::uint64_t{byte} * 8 + (7u - static_cast<unsigned>(std::countl_zero(bits))) + 1);
            return true;
        }
        std::size_t start = byte;
        while (start >= 8 && EightEmpty(bitmap + start - 8)) start -= 8;
        below = std::uint64_t{start} * 8;
    }
    return false;
}

std::uint32_t BitmapCountUpTo(std::uint32_t n, const std::uint8_t* bitmap, std::size_t bytes,
                              std::uint32_t highest) {
    // Counts the set bits numbered 1 to the smallest of n, highest and the map's size; n = 10
    // counts byte 0 whole plus the low two bits of byte 1.
    const std::uint64_t limit = std::min<std::uint64_t>({n, highest, std::uint64_t{bytes} * 8});
    const std::size_t whole = limit / 8;
    std::uint32_t count = CountBits(bitmap, whole);
    if (unsigned rest = limit % 8) count += std::popcount(static_cast<std::uint8_t>(bitmap[whole] & ((1u << rest) - 1)));
    return count;
}

std::uint32_t BitmapCount(const std::uint8_t* bitmap, std::size_t bytes, std::uint32_t highest) {
    // Counts every set bit numbered up to highest.
    return BitmapCountUpTo(highest, bitmap, bytes, highest);
}

// low and high are inclusive indexes; compare returns a negative, zero or positive value, and the
// middle element serves as the pivot.
void QuickSortPointers(void** items, int low, int high, TPointerCompare compare) {
    while (low < high) {
        int i = low, j = high;
        void* pivot = items[low + (high - low) / 2];
        do {
            while (compare(items[i], pivot) < 0) ++i;
            while (compare(items[j], pivot) > 0) --j;
            if (i <= j) std::swap(items[i++], items[j--]);
        } while (i <= j);
        // Recurse into the smaller side, loop on the larger: bounded stack.
        if (j - low < high - i) {
            QuickSortPointers(items, low, j, compare);
            low = i;
        } else {
            QuickSortPointers(items, i, high, compare);
            high = j;
        }
    }
}

}  // namespace orrisel::engine
