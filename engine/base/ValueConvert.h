#pragma once
// How the engine holds a value of each logical field type, conversions
// between types and to and from text, checks of default, minimum and
// maximum value texts, and the byte encodings that sort like the values.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/os/Money.h"

namespace orrisel::engine {

// Logical field types.
namespace fieldtype {
inline constexpr std::uint16_t String = 1;
inline constexpr std::uint16_t Date = 2;
inline constexpr std::uint16_t Blob = 3;
inline constexpr std::uint16_t Boolean = 4;
inline constexpr std::uint16_t Int16 = 5;
inline constexpr std::uint16_t Int32 = 6;
inline constexpr std::uint16_t Float = 7;
inline constexpr std::uint16_t Bcd = 8;
inline constexpr std::uint16_t Bytes = 9;
inline constexpr std::uint16_t Time = 10;
inline constexpr std::uint16_t Timestamp = 11;
inline constexpr std::uint16_t UInt16 = 12;
inline constexpr std::uint16_t VarBytes = 15;
}  // namespace fieldtype

// Date form: days with 1 January 0001 as day 1 (30 December 1899 is 693594).
inline constexpr std::int32_t DateDelta = 693594;
inline constexpr double MillisecondsPerDay = 86400000.0;

std::int32_t DateTimeToDateValue(TDateTime value);
TDateTime DateValueToDateTime(std::int32_t days);
std::int32_t DateTimeToTimeValue(TDateTime value);
TDateTime TimeValueToDateTime(std::int32_t milliseconds);
double DateTimeToTimestamp(TDateTime value);
TDateTime TimestampToDateTime(double timestamp);

// BCD value form: the digits rounded to d decimals, then d itself as one
// more digit (12.34 with 2 decimals is 12342). Throw os::EConvertError for a
// value the form cannot hold or decimals outside 0..9.
std::int64_t FloatToBcdValue(int decimals, double value);
double BcdValueToFloat(std::int64_t bcd);
// Decimals above 4 count as 4 (a currency holds no more).
std::int64_t CurrencyToBcdValue(int decimals, Currency value);
Currency BcdValueToCurrency(std::int64_t bcd);

// "TRUE" or "FALSE" in any letter case; else os::EConvertError.
bool StrToBoolean(std::string_view text);
std::string BooleanToStr(bool value);

// The zero-terminated text at the start of the buffer becomes the date (2),
// time (10) or timestamp (11) form, written over it. False when the text
// does not convert. Run-time format settings apply.
bool TextToDateTimeValue(void* buffer, std::size_t bufferSize, std::uint16_t type);

// Whether a default, minimum or maximum value text suits the type.
bool IsValidValueText(std::string_view text, std::uint16_t type);

// The width of a type's form in a record, 0 for strings, bytes and BLOBs.
std::size_t ValueFormSize(std::uint16_t type);

// Converts the value at the start of the buffer from the source form to the
// target form in place (a string target takes size + 1 bytes). False when
// the pair does not convert, the text does not read, the value does not fit
// the target type or the buffer is too small.
bool ConvertFieldValue(std::uint16_t sourceType, std::size_t sourceSize, int sourceDecimals,
                       std::uint16_t targetType, std::size_t targetSize, int targetDecimals,
                       std::uint8_t* buffer, std::size_t bufferSize);

// Key bytes that compare, byte by byte unsigned, in the order of the values.
void EncodeSortableInt16(std::int16_t value, std::uint8_t* out);
void EncodeSortableUInt16(std::uint16_t value, std::uint8_t* out);
void EncodeSortableInt32(std::int32_t value, std::uint8_t* out);
void EncodeSortable64(std::int64_t value, std::uint8_t* out);
void EncodeSortableFloat(double value, std::uint8_t* out);

}  // namespace orrisel::engine
