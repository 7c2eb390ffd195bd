#pragma once
// Code page 949 (Korean) text: the form of every string the engine and the
// ledger hold. Conversions to Unicode for display and files, and the
// character structure (a lead byte 0x81-0xFE takes the next byte with it).
#include "platform/os/Exception.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace orrisel::os {

// Text that cannot pass between CP949 and Unicode. The message names the
// first character that does not convert (in UTF-8) and its byte position.
class EEncodingError : public Exception {
public:
    EEncodingError(std::string message, std::size_t position)
        : Exception(std::move(message)), position_(position) {}
    std::size_t Position() const noexcept { return position_; }

private:
    std::size_t position_;
};

constexpr bool IsCp949LeadByte(unsigned char b) noexcept { return b >= 0x81 && b <= 0xFE; }

// Exact conversions: byte 0x5C is `\` (U+005C). Throw EEncodingError.
std::string Cp949ToUtf8(std::string_view cp949);
std::string Utf8ToCp949(std::string_view utf8);
std::u16string Cp949ToUtf16(std::string_view cp949);
// For stored bytes that must compare whatever they hold: a byte that is not
// CP949 becomes U+E000 + byte (private use) instead of an error.
std::u16string Cp949ToUtf16Lenient(std::string_view cp949);

// Display conversions, for widgets and for files a person opens: byte 0x5C
// shows as the won sign U+20A9, and both U+20A9 and `\` come back as 0x5C.
std::string Cp949ToDisplay(std::string_view cp949);
std::string DisplayToCp949(std::string_view utf8);
// Whether DisplayToCp949 would accept the text.
bool CanHoldInCp949(std::string_view utf8);

// The longest prefix of at most `maxBytes` bytes that does not split a
// double-byte character (field sizes count bytes).
std::string_view CutCp949(std::string_view cp949, std::size_t maxBytes) noexcept;

}  // namespace orrisel::os
