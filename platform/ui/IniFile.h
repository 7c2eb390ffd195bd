#pragma once
// Settings files of sections and key=value lines in CP949 bytes. Sections
// and keys match without regard to case; every write goes to the file at
// once, keeping the lines it does not change (unknown keys, comments).
#include <optional>
#include <string>
#include <vector>

#include "platform/os/Exception.h"

namespace orrisel::ui {

class EIniFileException : public Exception {
public:
    using Exception::Exception;
};

class TIniFile {
public:
    // Reads the file when it exists; a missing file reads as empty and is
    // created on the first write.
    explicit TIniFile(std::string fileName);

    const std::string& FileName() const { return fileName_; }

    // A value enclosed in one pair of double or single quotes reads
    // without them.
    std::string ReadString(const std::string& section, const std::string& ident, const std::string& def) const;
    int ReadInteger(const std::string& section, const std::string& ident, int def) const;
    bool ReadBool(const std::string& section, const std::string& ident, bool def) const;
    void WriteString(const std::string& section, const std::string& ident, const std::string& value);
    void WriteInteger(const std::string& section, const std::string& ident, int value);
    void WriteBool(const std::string& section, const std::string& ident, bool value);

    std::vector<std::string> ReadSections() const;
    std::vector<std::string> ReadSection(const std::string& section) const;        // keys
    std::vector<std::string> ReadSectionValues(const std::string& section) const;  // key=value
    bool SectionExists(const std::string& section) const;
    bool ValueExists(const std::string& section, const std::string& ident) const;
    void EraseSection(const std::string& section);
    void DeleteKey(const std::string& section, const std::string& ident);

private:
    struct Entry {
        size_t line;
        std::string key;
        std::string value;
    };
    struct Section {
        size_t header;      // line of "[name]"; npos for lines before any section
        size_t end;         // one past its last line
        std::vector<Entry> entries;
    };

    std::vector<Section> FindSections(const std::string& name) const;
    std::optional<Entry> FindEntry(const std::string& section, const std::string& ident) const;
    void Save() const;

    std::string fileName_;    // CP949, as found on disk
    std::string systemName_;  // the same in the file system's encoding
    std::vector<std::string> lines_;
};

// Parses a whole number as the settings readers do: decimal with a sign, or
// hexadecimal after "$" or "0x"; nothing for anything else.
bool ParseIniInteger(const std::string& text, int& value);

}  // namespace orrisel::ui
