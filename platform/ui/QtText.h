#pragma once
// The one place where CP949 text meets QString, over the platform's display
// conversions: byte 0x5C shows as the won sign and comes back from both the
// won sign and "\".
#include <QString>
#include <optional>
#include <string>
#include <string_view>

namespace orrisel::ui {

// Bytes that are not CP949 show as U+FFFD; the conversion never fails.
QString ToQString(std::string_view cp949);

// Throws os::EEncodingError when the text holds characters CP949 lacks.
std::string FromQString(const QString& text);
std::optional<std::string> TryFromQString(const QString& text);

}  // namespace orrisel::ui
