#pragma once
// The one place where CP949 text meets QString. A Korean font showed byte
// 0x5C as the won sign, so the display side maps it to U+20A9 and back.
#include <QString>
#include <optional>
#include <string>
#include <string_view>

namespace orrisel::ui {

QString ToQString(std::string_view cp949);

// Throws orrisel::Exception when the text holds characters CP949 lacks.
std::string FromQString(const QString& text);
std::optional<std::string> TryFromQString(const QString& text);

// Source literals are UTF-8; these turn them into the CP949 the system keeps.
std::string Cp949FromUtf8(std::string_view utf8);
std::string Utf8FromCp949(std::string_view cp949);

}  // namespace orrisel::ui
