/*
 * Converts between CP949 bytes and QString through the platform's CP949 conversions, going by way
 * of UTF-8 on the way back.
 */
#include "platform/ui/QtText.h"

#include "platform/os/Cp949.h"

namespace orrisel::ui {

QString ToQString(std::string_view cp949) {
    std::u16string wide = os::Cp949ToUtf16Lenient(cp949);
    QString text = QString::fromStdU16String(wide);
    // A backslash shows as the won sign, and any character from U+E000 to U+E0FF, a private-use
    // range, shows as U+FFFD.
    for (QChar& c : text) {
        if (c == u'\\') c = QChar(u'\u20A9');
        else if (c.unicode() >= 0xE000 && c.unicode() <= 0xE0FF) c = QChar(QChar::ReplacementCharacter);
    }
    return text;
}

std::optional<std::string> TryFromQString(const QString& text) {
    QByteArray utf8 = text.toUtf8();
    std::string_view view(utf8.constData(), static_cast<size_t>(utf8.size()));
    if (!os::CanHoldInCp949(view)) return std::nullopt;
    return os::DisplayToCp949(view);
}

std::string FromQString(const QString& text) {
    QByteArray utf8 = text.toUtf8();
    return os::DisplayToCp949(std::string_view(utf8.constData(), static_cast<size_t>(utf8.size())));
}

}  // namespace orrisel::ui
