#include "platform/ui/QtText.h"

#include <iconv.h>

#include <cerrno>
#include <memory>

#include "platform/os/Exception.h"

// A private bridge over iconv until the platform's own code-page routines
// are in place; every caller goes through the functions declared above.
namespace orrisel::ui {
namespace {

constexpr char16_t WonSign = u'\u20A9';

struct IconvCloser {
    void operator()(void* cd) const { iconv_close(static_cast<iconv_t>(cd)); }
};

// Converts in one go; bytes the source code page cannot decode become
// `replacement` when given, otherwise the conversion fails.
std::optional<std::string> Convert(const char* to, const char* from, std::string_view in,
                                   std::string_view replacement) {
    iconv_t raw = iconv_open(to, from);
    if (raw == reinterpret_cast<iconv_t>(-1))
        throw Exception(std::string("No converter from ") + from + " to " + to);
    std::unique_ptr<void, IconvCloser> cd(raw);
    std::string out;
    std::string buffer(in.size() * 4 + 16, '\0');
    char* src = const_cast<char*>(in.data());
    size_t left = in.size();
    while (left > 0) {
        char* dst = buffer.data();
        size_t room = buffer.size();
        size_t rc = iconv(raw, &src, &left, &dst, &room);
        out.append(buffer.data(), dst);
        if (rc != static_cast<size_t>(-1)) continue;
        if (errno == E2BIG) continue;
        if (replacement.empty()) return std::nullopt;
        out.append(replacement);  // EILSEQ or a cut-off sequence at the end
        ++src;
        --left;
    }
    return out;
}

}  // namespace

QString ToQString(std::string_view cp949) {
    std::string utf8 = *Convert("UTF-8", "CP949", cp949, "\xEF\xBF\xBD");
    QString text = QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
    text.replace(QChar(u'\\'), QChar(WonSign));
    return text;
}

std::optional<std::string> TryFromQString(const QString& text) {
    QString copy = text;
    copy.replace(QChar(WonSign), QChar(u'\\'));
    QByteArray utf8 = copy.toUtf8();
    return Convert("CP949", "UTF-8", std::string_view(utf8.constData(), utf8.size()), {});
}

std::string FromQString(const QString& text) {
    auto converted = TryFromQString(text);
    if (!converted) throw Exception("The text holds characters the Korean code page cannot hold");
    return *converted;
}

std::string Cp949FromUtf8(std::string_view utf8) {
    auto converted = Convert("CP949", "UTF-8", utf8, {});
    if (!converted) throw Exception("The text holds characters the Korean code page cannot hold");
    return *converted;
}

std::string Utf8FromCp949(std::string_view cp949) {
    return *Convert("UTF-8", "CP949", cp949, "\xEF\xBF\xBD");
}

}  // namespace orrisel::ui
