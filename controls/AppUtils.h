#pragma once
// Where components keep their settings: default section and file names,
// and reading and writing through an INI file or a registry key alike.
#include <QObject>
#include <QWidget>
#include <functional>
#include <string>
#include <variant>

#include "platform/ui/IniFile.h"
#include "platform/ui/RegIniFile.h"

namespace orrisel::controls {

// The storage a routine goes through; none reads defaults and writes nothing.
using TIniObject = std::variant<std::monostate, ui::TIniFile*, ui::TRegIniFile*>;

// The switches the default names follow.
struct TAppStorageOptions {
    std::function<std::string()> GetDefaultIniName;  // replaces the default INI name when set
    bool RegUseAppTitle = false;                     // key named by the application title
    std::string RegistryPath;                        // appended to the registry key when set
};
TAppStorageOptions& AppStorageOptions();

// Class names are taken without their namespace.
std::string ComponentClassName(const QObject* component);
std::string GetDefaultSection(const QObject* component);
std::string GetDefaultIniName();
std::string GetDefaultIniRegKey();

std::string IniReadString(TIniObject ini, const std::string& section, const std::string& ident,
                          const std::string& def);
int IniReadInteger(TIniObject ini, const std::string& section, const std::string& ident, int def);
// In an INI file a quoted value is written inside one more pair of double
// quotes, so that reading gives it back whole.
void IniWriteString(TIniObject ini, const std::string& section, const std::string& ident, const std::string& value);
void IniWriteInteger(TIniObject ini, const std::string& section, const std::string& ident, int value);
void IniEraseSection(TIniObject ini, const std::string& section);

// A position value as stored: under its key followed by "(WxH)" of the
// screen, read first, and under the plain key.
std::string ScreenSizeKey(const std::string& ident);
void WriteFormPlacement(QWidget* form, TIniObject ini, const std::string& section);
void ReadFormPlacement(QWidget* form, TIniObject ini, const std::string& section, bool loadState,
                       bool loadPosition);
inline void WriteFormPlacementToIni(QWidget* form, ui::TIniFile& ini, const std::string& section) {
    WriteFormPlacement(form, &ini, section);
}
inline void WriteFormPlacementToRegistry(QWidget* form, ui::TRegIniFile& ini, const std::string& section) {
    WriteFormPlacement(form, &ini, section);
}
inline void ReadFormPlacementFromIni(QWidget* form, ui::TIniFile& ini, const std::string& section, bool loadState,
                                     bool loadPosition) {
    ReadFormPlacement(form, &ini, section, loadState, loadPosition);
}
inline void ReadFormPlacementFromRegistry(QWidget* form, ui::TRegIniFile& ini, const std::string& section,
                                          bool loadState, bool loadPosition) {
    ReadFormPlacement(form, &ini, section, loadState, loadPosition);
}

}  // namespace orrisel::controls
