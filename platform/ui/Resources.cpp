/*
 * Finds the program's pictures in the Qt resource file by an upper-cased name and loads them as
 * images or cursors, throwing EResNotFound when none matches.
 */
#include "platform/ui/Resources.h"

#include <QFile>
#include <QPixmap>

// Resources of a static library register only when asked to.
static void InitUiResources() { Q_INIT_RESOURCE(UiResources); }

namespace orrisel::ui {
namespace {

QString ResourcePath(const std::string& name) {
    // The function-local static registers the resources once, on the first lookup, before any path
    // is built.
    static const bool registered = (InitUiResources(), true);
    (void)registered;
    QString upper;
    for (unsigned char c : name) {
        if (c < 0x20 || c >= 0x80 || c == '/') return {};  // such names are never ours
        // Only ASCII letters are folded, so "arrow" becomes ":/orrisel/ARROW"; a rejected or empty
        // name yields an empty path, which HasResource reports as absent and LoadResourceImage as
        // not found.
        upper += QChar(c >= 'a' && c <= 'z' ? c - 32 : c);
    }
    return upper.isEmpty() ? QString() : QStringLiteral(":/orrisel/") + upper;
}

}  // namespace

bool HasResource(const std::string& name) {
    QString path = ResourcePath(name);
    return !path.isEmpty() && QFile::exists(path);
}

QImage LoadResourceImage(const std::string& name) {
    QString path = ResourcePath(name);
    QImage image;
    if (path.isEmpty() || !image.load(path)) throw EResNotFound::ForName(name);
    return image;
}

QCursor LoadResourceCursor(const std::string& name, int hotX, int hotY) {
    return QCursor(QPixmap::fromImage(LoadResourceImage(name)), hotX, hotY);
}

}  // namespace orrisel::ui
