/*
 * Keeps a settings file as its list of lines and answers every read by scanning them again.
 * FindSections collects each header that matches a name together with its key lines, and FindEntry
 * takes the first match in the first such section; the readers build on that, with ReadInteger and
 * ReadBool parsing through ParseIniInteger. Each write or erase edits lines_ in place, and then
 * Save rewrites the whole file with CRLF line ends through a temporary file that is renamed over
 * it.
 */
#include "platform/ui/IniFile.h"

#include "platform/os/Cp949Map.h"
#include "platform/os/FileSystem.h"

#include <sys/stat.h>

#include <charconv>
#include <cstdio>
#include <fstream>
#include <limits>
#include <sstream>

namespace orrisel::ui {
namespace {

// Files larger than 16 MiB are refused when read.
constexpr std::streamoff MaxFileSize = 16 << 20;

std::string Trim(const std::string& s) {
    size_t first = s.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    size_t last = s.find_last_not_of(" \t");
    return s.substr(first, last - first + 1);
}

// Names compare after trimming spaces and tabs and lowering ASCII letters, so " Main" and "main"
// name the same section.
bool SameName(const std::string& a, const std::string& b) { return os::AsciiLowerCase(Trim(a)) == os::AsciiLowerCase(Trim(b)); }

// Any trimmed line that starts with '[' is a header; without a closing ']' the rest of the line is
// the name, e.g. "[Main" names Main.
bool IsHeader(const std::string& line, std::string& name) {
    std::string t = Trim(line);
    if (t.empty() || t[0] != '[') return false;
    size_t close = t.find(']');
    name = Trim(t.substr(1, close == std::string::npos ? std::string::npos : close - 1));
    return true;
}

// Lines starting with ';' are comments; a line with no '=', or with '=' first, is not a key;
// spaces around key and value are dropped.
bool IsKeyLine(const std::string& line, std::string& key, std::string& value) {
    std::string t = Trim(line);
    if (t.empty() || t[0] == ';') return false;
    size_t eq = t.find('=');
    if (eq == std::string::npos || eq == 0) return false;
    key = Trim(t.substr(0, eq));
    value = Trim(t.substr(eq + 1));
    return !key.empty();
}

// Only a matching pair is stripped: "'a\"" stays as it is, and so does a lone quote character.
std::string Unquote(const std::string& value) {
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
        return value.substr(1, value.size() - 2);
    return value;
}

bool HasLineBreak(const std::string& s) { return s.find_first_of("\r\n") != std::string::npos; }

// Rejects names that would not read back as written: a key holding '=' or starting with '[' or ';'
// would parse as something else, and a section name holding ']' would be cut short.
void CheckName(const std::string& kind, const std::string& name) {
    std::string t = Trim(name);
    bool bad = t.empty() || HasLineBreak(name) || (kind == "key" && (t.find('=') != std::string::npos ||
                                                                     t[0] == '[' || t[0] == ';')) ||
               (kind == "section" && t.find(']') != std::string::npos);
    if (bad) throw EIniFileException("Invalid INI " + kind + " name \"" + name + "\"");
}

}  // namespace

// Examples: "$FF" and "0xff" give 255 and " -12 " gives -12; "+" alone, "12a" and "1.5" fail and
// leave value unchanged.
bool ParseIniInteger(const std::string& text, int& value) {
    std::string t = Trim(text);
    bool negative = !t.empty() && t[0] == '-';
    size_t at = (!t.empty() && (t[0] == '-' || t[0] == '+')) ? 1 : 0;
    int base = 10;
    if (t.compare(at, 1, "$") == 0) { base = 16; at += 1; }
    else if (t.size() > at + 1 && t[at] == '0' && (t[at + 1] == 'x' || t[at + 1] == 'X')) { base = 16; at += 2; }
    // At most eight hex digits are accepted, so a hex value always fits in 32 bits.
    if (at >= t.size() || (base == 16 && t.size() - at > 8)) return false;
    unsigned long long magnitude = 0;
    auto [end, ec] = std::from_chars(t.data() + at, t.data() + t.size(), magnitude, base);
    if (ec != std::errc() || end != t.data() + t.size()) return false;
    long long result = negative ? -static_cast<long long>(magnitude) : static_cast<long long>(magnitude);
    // Unsigned hex wraps into the signed range, so "$FFFFFFFF" reads as -1 and "$80000000" as the
    // smallest int.
    if (base == 16 && !negative) result = static_cast<std::int32_t>(static_cast<std::uint32_t>(magnitude));
    // Decimal values outside int, such as 2147483648, fail.
    if (result < std::numeric_limits<int>::min() || result > std::numeric_limits<int>::max()) return false;
    value = static_cast<int>(result);
    return true;
}

// A path that does not exist leaves lines_ empty, so every read returns its default; a path that
// exists but cannot be read as a regular file throws.
TIniFile::TIniFile(std::string fileName) : fileName_(os::ResolvePath(fileName)), systemName_(os::SystemPath(fileName_)) {
    struct stat st;
    if (::stat(systemName_.c_str(), &st) != 0) return;
    if (!S_ISREG(st.st_mode)) throw EIniFileException("The settings file " + fileName_ + " is not a file");
    std::ifstream in(systemName_, std::ios::binary);
    if (!in) throw EIniFileException("Unable to read " + fileName_);
    in.seekg(0, std::ios::end);
    std::streamoff size = in.tellg();
    if (size > MaxFileSize) throw EIniFileException("The settings file " + fileName_ + " is too large");
    in.seekg(0);
    std::string content(static_cast<size_t>(std::max<std::streamoff>(size, 0)), '\0');
    if (!in.read(content.data(), static_cast<std::streamsize>(content.size())))
        throw EIniFileException("Unable to read " + fileName_);
    std::istringstream stream(content);
    // Lines split on '\n' and lose a trailing '\r', so LF and CRLF files both load; a last line
    // without a line end is kept.
    for (std::string line; std::getline(stream, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines_.push_back(line);
    }
}

// Each matching header starts a section that runs until the next header of any name, or to the end
// of the file; its entries are the key lines in between. Duplicate sections are all returned, in
// file order.
std::vector<TIniFile::Section> TIniFile::FindSections(const std::string& name) const {
    std::vector<Section> found;
    Section* current = nullptr;
    for (size_t i = 0; i < lines_.size(); ++i) {
        std::string header, key, value;
        if (IsHeader(lines_[i], header)) {
            if (current) current->end = i;
            // Clearing current here ends the section at a header of another name, so that
            // section's keys are not collected under it.
            current = nullptr;
            if (SameName(header, name)) {
                found.push_back({i, lines_.size(), {}});
                current = &found.back();
            }
        } else if (current && IsKeyLine(lines_[i], key, value)) {
            current->entries.push_back({i, key, value});
        }
    }
    return found;
}

// Only the first section of the name is searched, and the first key of the name wins; later
// duplicates are never read.
std::optional<TIniFile::Entry> TIniFile::FindEntry(const std::string& section, const std::string& ident) const {
    auto sections = FindSections(section);
    if (sections.empty()) return std::nullopt;
    for (const Entry& e : sections.front().entries)
        if (SameName(e.key, ident)) return e;
    return std::nullopt;
}

std::string TIniFile::ReadString(const std::string& section, const std::string& ident, const std::string& def) const {
    auto e = FindEntry(section, ident);
    return e ? Unquote(e->value) : def;
}

int TIniFile::ReadInteger(const std::string& section, const std::string& ident, int def) const {
    int value = def;
    // value stays def unless parsing succeeds; a missing key reads as "", which fails to parse and
    // so gives def.
    return ParseIniInteger(ReadString(section, ident, ""), value) ? value : def;
}

bool TIniFile::ReadBool(const std::string& section, const std::string& ident, bool def) const {
    // Any nonzero number is true; text that is not a number, such as "yes", gives def.
    return ReadInteger(section, ident, def ? 1 : 0) != 0;
}

// Every check runs before lines_ changes, so a bad name or value throws and leaves the file
// untouched. The value is written without quotes or trimming.
void TIniFile::WriteString(const std::string& section, const std::string& ident, const std::string& value) {
    CheckName("section", section);
    CheckName("key", ident);
    if (HasLineBreak(value)) throw EIniFileException("An INI value cannot hold a line break (key \"" + ident + "\")");
    std::string line = Trim(ident) + "=" + value;
    std::vector<Section> sections = FindSections(section);
    if (sections.empty()) {
        // A new section goes at the end, after a blank line unless the file already ends with one.
        if (!lines_.empty() && !Trim(lines_.back()).empty()) lines_.push_back("");
        lines_.push_back("[" + Trim(section) + "]");
        lines_.push_back(line);
    } else if (auto e = FindEntry(section, ident)) {
        lines_[e->line] = line;
    } else {
        const Section& s = sections.front();
        // A new key goes right after the last key of the first matching section, or right after
        // its header when it has none, so comments and blank lines after the keys stay after them.
        size_t at = s.entries.empty() ? s.header + 1 : s.entries.back().line + 1;
        lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(at), line);
    }
    Save();
}

void TIniFile::WriteInteger(const std::string& section, const std::string& ident, int value) {
    WriteString(section, ident, std::to_string(value));
}

void TIniFile::WriteBool(const std::string& section, const std::string& ident, bool value) {
    WriteString(section, ident, value ? "1" : "0");
}

std::vector<std::string> TIniFile::ReadSections() const {
    std::vector<std::string> names;
    for (const std::string& line : lines_) {
        std::string name;
        if (!IsHeader(line, name)) continue;
        bool seen = false;
        // Names that differ only in case are listed once, under the spelling seen first.
        for (const std::string& n : names) seen = seen || SameName(n, name);
        if (!seen) names.push_back(name);
    }
    return names;
}

std::vector<std::string> TIniFile::ReadSection(const std::string& section) const {
    std::vector<std::string> keys;
    auto sections = FindSections(section);
    if (!sections.empty())
        for (const Entry& e : sections.front().entries) keys.push_back(e.key);
    return keys;
}

std::vector<std::string> TIniFile::ReadSectionValues(const std::string& section) const {
    std::vector<std::string> values;
    auto sections = FindSections(section);
    if (!sections.empty())
        for (const Entry& e : sections.front().entries) values.push_back(e.key + "=" + Unquote(e.value));
    return values;
}

bool TIniFile::SectionExists(const std::string& section) const { return !FindSections(section).empty(); }

bool TIniFile::ValueExists(const std::string& section, const std::string& ident) const {
    return FindEntry(section, ident).has_value();
}

// Every section of the name is removed, from its header up to the next header, comments included;
// erasing from the last one backwards keeps the earlier indices valid.
void TIniFile::EraseSection(const std::string& section) {
    auto sections = FindSections(section);
    if (sections.empty()) return;
    for (auto s = sections.rbegin(); s != sections.rend(); ++s)
        lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(s->header),
                     lines_.begin() + static_cast<std::ptrdiff_t>(s->end));
    Save();
}

void TIniFile::DeleteKey(const std::string& section, const std::string& ident) {
    auto e = FindEntry(section, ident);
    // A missing key leaves the file unwritten.
    if (!e) return;
    lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(e->line));
    Save();
}

void TIniFile::Save() const {
    // Written beside the file and renamed over it, so a failed write leaves
    // the old settings whole.
    std::string temp = systemName_ + ".tmp~";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        for (const std::string& line : lines_) out << line << "\r\n";
        out.flush();
        // Checking the stream after flush catches errors in buffered data before the rename would
        // replace the file.
        if (!out) {
            std::remove(temp.c_str());
            throw EIniFileException("Unable to write to " + fileName_);
        }
    }
    // If the rename fails, the temporary file is removed and the old file stays as it was.
    if (std::rename(temp.c_str(), systemName_.c_str()) != 0) {
        std::remove(temp.c_str());
        throw EIniFileException("Unable to write to " + fileName_);
    }
}

}  // namespace orrisel::ui
