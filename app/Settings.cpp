/*
 * Maps every stored setting to its INI section and key once, in EachValue, and drives both loading
 * and saving through that single list with a Reader or a Writer visitor. LoadSettings starts from
 * DefaultSettings and lets each key in the file override the matching field, so a missing key
 * leaves the default in place. SaveSettings walks the same list over a const TSettings, so the
 * keys and their order on save match what is read. Each entry's Kind tells the visitors how to
 * treat its value: sizes refuse non-positive reads and read-only strings are not written.
 */
#include "app/Settings.h"

#include "platform/ui/IniFile.h"

namespace orrisel::app {

namespace {

// Sections (CP949): 폼, 환경, 응용프로그램, 등록정보.
const std::string FormSection = "\xC6\xFB";
const std::string EnvSection = "\xC8\xAF\xB0\xE6";
const std::string ProgramsSection = "\xC0\xC0\xBF\xEB\xC7\xC1\xB7\xCE\xB1\xD7\xB7\xA5";
const std::string RegisterSection = "\xB5\xEE\xB7\xCF\xC1\xA4\xBA\xB8";
const std::string LinkedProgramKey = "\xBF\xAC\xB0\xE1\xC7\xC1\xB7\xCE\xB1\xD7\xB7\xA5";  // 연결프로그램 + 1..4

// Kind travels with every value so one list can carry per-value rules; each visitor overload
// ignores the kinds that do not concern it.
enum class Kind {
    Plain,
    Size,      // a width or height: only a positive value is possible
    ReadOnly,  // read from the file, never written
};

// Every stored value with its section and key, in the order the file is written.
template <class Settings, class Visit>
void EachValue(Settings& s, Visit&& visit) {
    visit(FormSection, "\xC0\xA7", s.Bounds.Top, Kind::Plain);                          // 위
    visit(FormSection, "\xC1\xC2\xC3\xF8", s.Bounds.Left, Kind::Plain);                 // 좌측
    visit(FormSection, "\xB3\xCA\xBA\xF1", s.Bounds.Width, Kind::Size);                 // 너비
    visit(FormSection, "\xB3\xF4\xC0\xCC", s.Bounds.Height, Kind::Size);                // 높이
    visit(EnvSection, "\xC0\xCC\xC0\xFC\xB5\xA5\xC0\xCC\xC5\xB8\xC2\xFC\xC1\xB6", s.ShowPrevDetails, Kind::Plain);
    visit(ProgramsSection, "\xB1\xB3\xC0\xFB\xB0\xFC\xB8\xAE", s.MembershipProgram, Kind::Plain);  // 교적관리
    // LinkedPrograms has four slots, so the keys get the suffixes 1 to 4 from i + 1; the slot
    // count and the key numbers stay in step only through this loop.
    for (size_t i = 0; i < s.LinkedPrograms.size(); ++i)
        visit(ProgramsSection, LinkedProgramKey + std::to_string(i + 1), s.LinkedPrograms[i], Kind::Plain);
    visit(EnvSection, "\xB1\xE2\xBA\xBB\xB1\xDB\xB2\xC3", s.FontName, Kind::Plain);                 // 기본글꼴
    visit(EnvSection, "\xB1\xE2\xBA\xBB\xB1\xDB\xB2\xC3\xBB\xF6", s.FontColor, Kind::Plain);        // 기본글꼴색
    visit(EnvSection, "\xB1\xE2\xBA\xBB\xB9\xE8\xB0\xE6\xBB\xF6", s.BackColor, Kind::Plain);        // 기본배경색
    visit(EnvSection, "\xBC\xF6\xC0\xD4\xC7\xD7\xB8\xF1\xB9\xE8\xB0\xE6\xBB\xF6", s.IncomeColor, Kind::Plain);
    visit(EnvSection, "\xC1\xF6\xC3\xE2\xC7\xD7\xB8\xF1\xB9\xE8\xB0\xE6\xBB\xF6", s.OutcomeColor, Kind::Plain);
    visit(EnvSection, "\xC7\xD7\xB8\xF1\xC7\xD7\xB8\xF1\xB9\xE8\xB0\xE6\xBB\xF6", s.ItemColor, Kind::Plain);
    visit(EnvSection, "\xB0\xC7\xBC\xF6\xC7\xD7\xB8\xF1\xB9\xE8\xB0\xE6\xBB\xF6", s.CountColor, Kind::Plain);
    visit(EnvSection, "\xBA\xF1\xB0\xED\xC7\xD7\xB8\xF1\xB9\xE8\xB0\xE6\xBB\xF6", s.RemarkColor, Kind::Plain);
    visit(EnvSection, "\xC0\xCC\xC0\xFC\xC2\xFC\xC1\xB6\xBF\xB5\xBF\xAA\xC5\xA9\xB1\xE2", s.PrevDetailsHeight, Kind::Size);
    visit(EnvSection, "\xB9\xE9\xBE\xF7\xC8\xAD\xC0\xCF\xB8\xED", s.BackupFileName, Kind::Plain);  // 백업화일명
    visit(EnvSection, "\xBF\xB5\xC7\xD7\xB8\xF1\xC7\xA5\xBD\xC3", s.ShowZero, Kind::Plain);         // 영항목표시
    visit(RegisterSection, "\xBB\xE7\xBF\xEB\xB1\xB3\xC8\xB8", s.ChurchName, Kind::ReadOnly);       // 사용교회
    visit(RegisterSection, "\xBE\xCF\xC8\xA3", s.Password, Kind::Plain);                            // 암호
    visit(RegisterSection, "\xBE\xCF\xC8\xA3\xBB\xE7\xBF\xEB", s.PasswordOn, Kind::Plain);          // 암호사용
}

struct Reader {
    const ui::TIniFile& ini;

    void operator()(const std::string& section, const std::string& key, int& value, Kind kind) const {
        int read = ini.ReadInteger(section, key, value);
        // The field's current value is the read's default; a Size keeps it unless the file held a
        // positive number, so a stored width of 0 or -5 leaves the current window width.
        if (kind != Kind::Size || read > 0) value = read;
    }
    void operator()(const std::string& section, const std::string& key, bool& value, Kind) const {
        value = ini.ReadBool(section, key, value);
    }
    void operator()(const std::string& section, const std::string& key, std::string& value, Kind) const {
        value = ini.ReadString(section, key, value);
    }
};

struct Writer {
    ui::TIniFile& ini;

    void operator()(const std::string& section, const std::string& key, int value, Kind) const {
        ini.WriteInteger(section, key, value);
    }
    void operator()(const std::string& section, const std::string& key, bool value, Kind) const {
        ini.WriteBool(section, key, value);
    }
    void operator()(const std::string& section, const std::string& key, const std::string& value, Kind kind) const {
        // Only the string overload honours ReadOnly, and that is how the church name is skipped on
        // save.
        if (kind != Kind::ReadOnly) ini.WriteString(section, key, value);
    }
};

}  // namespace

// Plain concatenation, so programDir must already end in '/': "dir/" gives "dir/Config.Ini".
std::string ConfigFileName(const std::string& programDir) { return programDir + "Config.Ini"; }

TSettings DefaultSettings(const TWindowBounds& current, const std::string& programDir) {
    TSettings settings;
    settings.Bounds = current;
    settings.BackupFileName = programDir + "Backup.Zip";
    return settings;
}

TSettings LoadSettings(const std::string& fileName, const TWindowBounds& current, const std::string& programDir) {
    TSettings settings = DefaultSettings(current, programDir);
    // Held const, so only reads are made; each value comes from it through Reader, which falls
    // back to the field's current value.
    const ui::TIniFile ini(fileName);
    EachValue(settings, Reader{ini});
    return settings;
}

void SaveSettings(const std::string& fileName, const TSettings& settings) {
    ui::TIniFile ini(fileName);
    EachValue(settings, Writer{ini});
}

}  // namespace orrisel::app
