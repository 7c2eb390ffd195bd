/*
 * Maps registry-style keys onto one INI file per root. The key path is normalised once, and every
 * section name is prefixed with it before the call passes to a TIniFile. Writes go through
 * Writable, which refuses read-only keys and creates the file's folder first.
 */
#include "platform/ui/RegIniFile.h"

#include <cstdlib>
#include <filesystem>

#include "platform/os/Cp949.h"
#include "platform/os/FileSystem.h"

namespace orrisel::ui {
namespace {

const char* RootName(TRegRoot root) {
    switch (root) {
        case TRegRoot::CurrentUser: return "HKEY_CURRENT_USER";
        case TRegRoot::LocalMachine: return "HKEY_LOCAL_MACHINE";
        case TRegRoot::CurrentConfig: return "HKEY_CURRENT_CONFIG";
        case TRegRoot::ClassesRoot: return "HKEY_CLASSES_ROOT";
        case TRegRoot::Users: return "HKEY_USERS";
        case TRegRoot::DynData: return "HKEY_DYN_DATA";
    }
    // Reached only for a value outside the enumeration, which then falls back to the current
    // user's file.
    return "HKEY_CURRENT_USER";
}

// "Software/X\\Y\\" -> "Software\X\Y": one spelling per key.
std::string NormalKey(std::string key) {
    for (char& c : key)
        if (c == '/') c = '\\';
    std::string out;
    // A backslash is kept only after a character that is not a backslash, so leading and doubled
    // separators vanish: "\\A//B" becomes "A\B".
    for (char c : key)
        if (c != '\\' || (!out.empty() && out.back() != '\\')) out += c;
    while (!out.empty() && out.back() == '\\') out.pop_back();
    return out;
}

// The INI reader drops one pair of enclosing quotes and outer blanks; a
// registry value keeps them, so such a value is stored inside quotes.
std::string Protect(const std::string& value) {
    if (value.empty()) return value;
    auto special = [](char c) { return c == '"' || c == '\'' || c == ' ' || c == '\t'; };
    // A leading blank, as in " x", or a quote at either end gets the whole value wrapped in double
    // quotes; "a b" stays bare because only the first and last characters are checked.
    return special(value.front()) || special(value.back()) ? '"' + value + '"' : value;
}

}  // namespace

std::string UserConfigDir() {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    std::filesystem::path base;
    // An empty variable counts as unset; with neither variable set the folder falls back under
    // /tmp.
    if (config && *config) base = config;
    else {
        const char* home = std::getenv("HOME");
        base = std::filesystem::path(home && *home ? home : "/tmp") / ".config";
    }
    // The folder name is built in UTF-8 and handed back in CP949.
    return os::Utf8ToCp949((base / "Orrisel").string());
}

std::string RegistryFileName(TRegRoot root) {
    return UserConfigDir() + "/Registry/" + RootName(root) + ".ini";
}

TRegIniFile::TRegIniFile(const std::string& key, TRegRoot root, bool readOnly)
    : key_(NormalKey(key)), root_(root), readOnly_(readOnly), file_(RegistryFileName(root)) {}

std::string TRegIniFile::Section(const std::string& section) const {
    // Key "Software\Orrisel" with section "Colors" gives "Software\Orrisel\Colors"; an empty
    // section names the key's own values, and an empty key leaves the section unchanged.
    if (key_.empty()) return section;
    return section.empty() ? key_ : key_ + "\\" + section;
}

TIniFile& TRegIniFile::Writable() {
    // The check runs before any folder is created, so a read-only key never touches the disk.
    if (readOnly_) throw EIniFileException("Registry key \"" + key_ + "\" is open for reading only");
    // Errors from creating the folder are ignored; nothing here reports them.
    std::error_code ignored;
    std::filesystem::create_directories(std::filesystem::path(os::SystemPath(file_.FileName())).parent_path(),
                                        ignored);
    return file_;
}

std::string TRegIniFile::ReadString(const std::string& section, const std::string& ident,
                                    const std::string& def) const {
    return file_.ReadString(Section(section), ident, def);
}

int TRegIniFile::ReadInteger(const std::string& section, const std::string& ident, int def) const {
    return file_.ReadInteger(Section(section), ident, def);
}

bool TRegIniFile::ReadBool(const std::string& section, const std::string& ident, bool def) const {
    return file_.ReadBool(Section(section), ident, def);
}

void TRegIniFile::WriteString(const std::string& section, const std::string& ident, const std::string& value) {
    // Only strings are protected; integers and booleans are written as given.
    Writable().WriteString(Section(section), ident, Protect(value));
}

void TRegIniFile::WriteInteger(const std::string& section, const std::string& ident, int value) {
    Writable().WriteInteger(Section(section), ident, value);
}

void TRegIniFile::WriteBool(const std::string& section, const std::string& ident, bool value) {
    Writable().WriteBool(Section(section), ident, value);
}

void TRegIniFile::EraseSection(const std::string& section) { Writable().EraseSection(Section(section)); }

}  // namespace orrisel::ui
