/*
 * Stores component settings through a variant that points at a registry-backed store, an INI file
 * or nothing, and builds default section, INI and registry names from class names, the program
 * name and the shared options. Form placement is written as Flags, ShowCmd, PixelsPerInch,
 * MinMaxPos and NormPos, and each position goes both under a key suffixed with the screen size and
 * under the plain key. Reading prefers the screen-specific key. The normal rectangle is restored
 * only when the stored pixels per inch match the screen, and it is applied before the window
 * state.
 */
#include "controls/AppUtils.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <array>
#include <cmath>
#include <cstdio>

#include "controls/StrUtils.h"
#include "platform/os/NumberText.h"
#include "platform/ui/Application.h"
#include "platform/ui/QtText.h"

namespace orrisel::controls {
namespace {

// Show commands as stored under ShowCmd; StateFor reads these numbers and a few more back.
enum { SW_HIDE = 0, SW_SHOWNORMAL = 1, SW_SHOWMINIMIZED = 2, SW_SHOWMAXIMIZED = 3 };

std::string ProgramBaseName() {
    return ui::FromQString(QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName());
}

QSize ScreenSize() {
    QScreen* screen = QGuiApplication::primaryScreen();
    // With no primary screen the size is 0 by 0, so keys then end in "(0x0)".
    return screen ? screen->size() : QSize(0, 0);
}

int ScreenPixelsPerInch() {
    QScreen* screen = QGuiApplication::primaryScreen();
    // 96 when there is no primary screen.
    return screen ? static_cast<int>(std::lround(screen->logicalDotsPerInch())) : 96;
}

bool IsQuoted(const std::string& value, char quote) {
    // At least two characters are needed, so a lone quote mark does not count as quoted.
    return value.size() >= 2 && value.front() == quote && value.back() == quote;
}

std::string Format4(int a, int b, int c, int d) {
    // Writes "a,b,c,d", the form Words4 reads back.
    return std::to_string(a) + "," + std::to_string(b) + "," + std::to_string(c) + "," + std::to_string(d);
}

// Four words separated by blanks or commas; each 0 when not a number.
std::array<int, 4> Words4(const std::string& text) {
    // ExtractNthWord counts from 1: "100,50,900,650" gives {100, 50, 900, 650}, and "100 x" gives
    // {100, 0, 0, 0}.
    static const TCharSet delims = CharSet(" ,");
    std::array<int, 4> out{};
    for (int i = 0; i < 4; ++i) {
        std::int32_t v = 0;
        out[i] = os::TryStrToInt(ExtractNthWord(i + 1, text, delims), v) ? v : 0;
    }
    return out;
}

std::string ReadPosition(TIniObject ini, const std::string& section, const std::string& ident) {
    std::string value = IniReadString(ini, section, ScreenSizeKey(ident), "");
    // Falls back to the plain key when the screen-sized value is missing or empty, and gives empty
    // when both are.
    return value.empty() ? IniReadString(ini, section, ident, "") : value;
}

void WritePosition(TIniObject ini, const std::string& section, const std::string& ident, const std::string& value) {
    IniWriteString(ini, section, ScreenSizeKey(ident), value);
    IniWriteString(ini, section, ident, value);
}

// Equal minimum and maximum sizes mark a form that cannot be resized.
bool FixedSize(const QWidget* form) { return form->minimumSize() == form->maximumSize(); }

// The rectangle the window takes when neither minimised nor maximised.
QRect NormalRect(const QWidget* form) {
    return form->windowState() & (Qt::WindowMinimized | Qt::WindowMaximized) ? form->normalGeometry()
                                                                              : form->geometry();
}

Qt::WindowStates StateFor(int showCmd, Qt::WindowStates def) {
    // 1, 5 and 9 give a normal window, 2, 6 and 7 a minimised one and 3 a maximised one; any other
    // number gives def.
    switch (showCmd) {
        case 1: case 5: case 9: return Qt::WindowNoState;
        case 2: case 6: case 7: return Qt::WindowMinimized;
        case 3: return Qt::WindowMaximized;
        default: return def;
    }
}

void ReadPosition(QWidget* form, TIniObject ini, const std::string& section) {
    std::string minMax = ReadPosition(ini, section, "MinMaxPos");
    std::string norm = ReadPosition(ini, section, "NormPos");
    // Nothing is restored when neither key has a value or the stored pixels per inch differ from
    // the screen's; a missing value reads as 0.
    bool found = (!minMax.empty() || !norm.empty()) &&
                 IniReadInteger(ini, section, "PixelsPerInch", 0) == ScreenPixelsPerInch();
    if (!found) return;
    QRect current = NormalRect(form);
    // Stored rectangles are left, top, right, bottom. With NormPos empty, the current rectangle is
    // used.
    std::array<int, 4> r = norm.empty() ? std::array<int, 4>{current.left(), current.top(), current.left() + current.width(),
                                                              current.top() + current.height()}
                                        : Words4(norm);
    // A fixed-size form keeps its size and only moves to the stored corner.
    if (FixedSize(form)) {
        r[2] = r[0] + current.width();
        r[3] = r[1] + current.height();
    }
    // "100,50,900,650" gives setGeometry(100, 50, 800, 600); a rectangle without a positive width
    // and height is ignored.
    if (r[2] > r[0] && r[3] > r[1]) form->setGeometry(r[0], r[1], r[2] - r[0], r[3] - r[1]);
}

}  // namespace

TAppStorageOptions& AppStorageOptions() {
    // One options object for the whole program, made on first use.
    static TAppStorageOptions options;
    return options;
}

std::string ComponentClassName(const QObject* component) {
    std::string name = component->metaObject()->className();
    // "a::b::TForm" gives "TForm", and a name without "::" is returned whole.
    size_t colons = name.rfind("::");
    return colons == std::string::npos ? name : name.substr(colons + 2);
}

std::string GetDefaultSection(const QObject* component) {
    if (!component) return {};
    auto name = [](const QObject* o) { return ui::FromQString(o->objectName()); };
    // A child widget's section joins the window's class and its own object name with no separator:
    // OkButton on TMainForm gives "TMainFormOkButton".
    if (auto* widget = qobject_cast<const QWidget*>(component)) {
        if (widget->isWindow()) return ComponentClassName(widget);
        // A child widget always lies on a window, its form.
        return ComponentClassName(widget->window()) + name(widget);
    }
    // A non-widget owned by a window gets "Class.name"; any other object gets its name alone.
    auto* owner = qobject_cast<const QWidget*>(component->parent());
    if (owner && owner->isWindow()) return ComponentClassName(owner) + "." + name(component);
    return name(component);
}

std::string GetDefaultIniName() {
    // When the options' function is set, it decides the name alone.
    if (AppStorageOptions().GetDefaultIniName) return AppStorageOptions().GetDefaultIniName();
    // completeBaseName drops only the last suffix.
    return ProgramBaseName() + ".INI";
}

std::string GetDefaultIniRegKey() {
    const std::string& title = ui::Application().Title();
    // The application title is used only when RegUseAppTitle is set and the title is not empty;
    // RegistryPath then adds a subkey after a backslash.
    std::string key = "Software\\" + (AppStorageOptions().RegUseAppTitle && !title.empty() ? title : ProgramBaseName());
    if (!AppStorageOptions().RegistryPath.empty()) key += "\\" + AppStorageOptions().RegistryPath;
    return key;
}

std::string IniReadString(TIniObject ini, const std::string& section, const std::string& ident,
                          const std::string& def) {
    // With std::monostate neither branch matches, so def comes back.
    if (auto* reg = std::get_if<ui::TRegIniFile*>(&ini)) return (*reg)->ReadString(section, ident, def);
    if (auto* file = std::get_if<ui::TIniFile*>(&ini)) return (*file)->ReadString(section, ident, def);
    return def;
}

int IniReadInteger(TIniObject ini, const std::string& section, const std::string& ident, int def) {
    if (auto* reg = std::get_if<ui::TRegIniFile*>(&ini)) return (*reg)->ReadInteger(section, ident, def);
    if (auto* file = std::get_if<ui::TIniFile*>(&ini)) return (*file)->ReadInteger(section, ident, def);
    return def;
}

void IniWriteString(TIniObject ini, const std::string& section, const std::string& ident, const std::string& value) {
    // The registry gets the value unchanged; the added quotes apply only to the INI file, where
    // 'x' is written as "'x'".
    if (auto* reg = std::get_if<ui::TRegIniFile*>(&ini)) return (*reg)->WriteString(section, ident, value);
    if (auto* file = std::get_if<ui::TIniFile*>(&ini)) {
        bool quoted = IsQuoted(value, '"') || IsQuoted(value, '\'');
        (*file)->WriteString(section, ident, quoted ? '"' + value + '"' : value);
    }
}

void IniWriteInteger(TIniObject ini, const std::string& section, const std::string& ident, int value) {
    if (auto* reg = std::get_if<ui::TRegIniFile*>(&ini)) return (*reg)->WriteInteger(section, ident, value);
    if (auto* file = std::get_if<ui::TIniFile*>(&ini)) (*file)->WriteInteger(section, ident, value);
}

void IniEraseSection(TIniObject ini, const std::string& section) {
    if (auto* reg = std::get_if<ui::TRegIniFile*>(&ini)) return (*reg)->EraseSection(section);
    if (auto* file = std::get_if<ui::TIniFile*>(&ini)) (*file)->EraseSection(section);
}

std::string ScreenSizeKey(const std::string& ident) {
    // On a 1920 by 1080 screen, "NormPos" becomes "NormPos(1920x1080)".
    QSize size = ScreenSize();
    return ident + "(" + std::to_string(size.width()) + "x" + std::to_string(size.height()) + ")";
}

void WriteFormPlacement(QWidget* form, TIniObject ini, const std::string& section) {
    // Minimised wins over maximised when both bits are set.
    int showCmd = form->windowState() & Qt::WindowMinimized   ? SW_SHOWMINIMIZED
                  : form->windowState() & Qt::WindowMaximized ? SW_SHOWMAXIMIZED
                                                              : SW_SHOWNORMAL;
    QRect normal = NormalRect(form);
    IniWriteInteger(ini, section, "Flags", 0);
    IniWriteInteger(ini, section, "ShowCmd", showCmd);
    IniWriteInteger(ini, section, "PixelsPerInch", ScreenPixelsPerInch());
    // Qt chooses where minimised and maximised windows go: "not set" as stored.
    WritePosition(ini, section, "MinMaxPos", Format4(-1, -1, -1, -1));
    WritePosition(ini, section, "NormPos", Format4(normal.left(), normal.top(), normal.left() + normal.width(),
                                                   normal.top() + normal.height()));
}

void ReadFormPlacement(QWidget* form, TIniObject ini, const std::string& section, bool loadState,
                       bool loadPosition) {
    // With both switches off nothing happens, not even the update.
    if (!loadState && !loadPosition) return;
    // The position is set before the state, so a form that is then minimised or maximised already
    // has its normal rectangle.
    if (loadPosition) ReadPosition(form, ini, section);
    if (loadState) {
        // A missing ShowCmd reads as SW_HIDE, which StateFor turns into no state, a normal window.
        int showCmd = IniReadInteger(ini, section, "ShowCmd", SW_HIDE);
        Qt::WindowStates state = StateFor(showCmd, Qt::WindowNoState);
        // Only the minimised and maximised bits are replaced; every other state bit stays as it
        // was.
        form->setWindowState((form->windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized)) | state);
    }
    form->update();
}

}  // namespace orrisel::controls
