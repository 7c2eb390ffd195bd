#pragma once
// The registry as settings code sees it: keys under one of the roots, each
// holding named values. Every root is one INI file under the user's
// configuration folder; a key's value group is the section "key\group".
// Values come back exactly as written, quotes and outer blanks included.
#include <string>

#include "platform/ui/IniFile.h"

namespace orrisel::ui {

enum class TRegRoot { CurrentUser, LocalMachine, CurrentConfig, ClassesRoot, Users, DynData };

// The user's settings folder, $XDG_CONFIG_HOME (default ~/.config) +
// "/Orrisel"; it stands where settings without a folder of their own go.
std::string UserConfigDir();
// UserConfigDir() + "/Registry/<ROOT>.ini".
std::string RegistryFileName(TRegRoot root);

class TRegIniFile {
public:
    // `key` is a path such as "Software\Orrisel"; with `readOnly` every
    // write throws.
    explicit TRegIniFile(const std::string& key, TRegRoot root = TRegRoot::CurrentUser, bool readOnly = false);

    const std::string& Key() const { return key_; }
    TRegRoot Root() const { return root_; }

    std::string ReadString(const std::string& section, const std::string& ident, const std::string& def) const;
    int ReadInteger(const std::string& section, const std::string& ident, int def) const;
    bool ReadBool(const std::string& section, const std::string& ident, bool def) const;
    void WriteString(const std::string& section, const std::string& ident, const std::string& value);
    void WriteInteger(const std::string& section, const std::string& ident, int value);
    void WriteBool(const std::string& section, const std::string& ident, bool value);
    void EraseSection(const std::string& section);

private:
    std::string Section(const std::string& section) const;
    TIniFile& Writable();

    std::string key_;
    TRegRoot root_;
    bool readOnly_;
    TIniFile file_;
};

}  // namespace orrisel::ui
