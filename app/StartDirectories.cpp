#include "app/StartDirectories.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string_view>
#include <system_error>

#include "platform/os/Cp949.h"
#include "platform/os/OsError.h"

namespace orrisel::app {

namespace {

namespace fs = std::filesystem;

// "장부 폴더의 이름에 쓸 수 없는 글자가 있습니다: "
const char* const UnfitNameText =
    "\xC0\xE5\xBA\xCE \xC6\xFA\xB4\xF5\xC0\xC7 \xC0\xCC\xB8\xA7\xBF\xA1 \xBE\xB5 \xBC\xF6 \xBE\xF8\xB4\xC2 "
    "\xB1\xDB\xC0\xDA\xB0\xA1 \xC0\xD6\xBD\xC0\xB4\xCF\xB4\xD9: ";
// "다른 폴더를 ORRISEL_HOME으로 지정해 주세요."
const char* const OtherFolderText =
    "\xB4\xD9\xB8\xA5 \xC6\xFA\xB4\xF5\xB8\xA6 ORRISEL_HOME\xC0\xB8\xB7\xCE \xC1\xF6\xC1\xA4\xC7\xD8 "
    "\xC1\xD6\xBC\xBC\xBF\xE4.";
// "장부를 둘 폴더를 정할 수 없습니다. HOME 또는 ORRISEL_HOME을 지정해 주세요."
const char* const NoFolderText =
    "\xC0\xE5\xBA\xCE\xB8\xA6 \xB5\xD1 \xC6\xFA\xB4\xF5\xB8\xA6 \xC1\xA4\xC7\xD2 \xBC\xF6 "
    "\xBE\xF8\xBD\xC0\xB4\xCF\xB4\xD9. HOME \xB6\xC7\xB4\xC2 ORRISEL_HOME\xC0\xBB \xC1\xF6\xC1\xA4\xC7\xD8 "
    "\xC1\xD6\xBC\xBC\xBF\xE4.";

std::optional<std::string> Variable(const char* name) {
    const char* value = std::getenv(name);
    if (!value || !*value) return std::nullopt;
    return std::string(value);
}

std::string WithSlash(std::string path) {
    if (path.empty() || path.back() != '/') path += '/';
    return path;
}

bool SameNameIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// A folder a ledger already lives in: it holds Config.Ini or Data/.
bool HoldsLedger(const std::string& folder) {
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, error)) {
        const std::string name = entry.path().filename().string();
        if (SameNameIgnoringCase(name, "Config.Ini") && entry.is_regular_file(error)) return true;
        if (SameNameIgnoringCase(name, "Data") && entry.is_directory(error)) return true;
    }
    return false;
}

std::string ChosenFolder(const TDirectoryEnvironment& environment) {
    if (environment.OrriselHome) return *environment.OrriselHome;
    const std::string& exe = environment.ExecutableDir;
    if (!exe.empty() && HoldsLedger(exe)) return exe;
    // A relative XDG_DATA_HOME is ignored, as the XDG base directory rules say.
    if (environment.XdgDataHome && fs::path(*environment.XdgDataHome).is_absolute())
        return WithSlash(*environment.XdgDataHome) + "Orrisel";
    if (!environment.Home) throw os::EOSError(os::OsErrorKind::PathNotFound, 0, NoFolderText);
    return WithSlash(*environment.Home) + ".local/share/Orrisel";
}

// The folder's name in CP949; none when it holds a character CP949 lacks
// or a backslash (which the ledger's paths read as a separator).
std::optional<std::string> Cp949Name(std::string_view utf8) {
    if (utf8.find('\\') != std::string_view::npos) return std::nullopt;
    try {
        return os::Utf8ToCp949(utf8);
    } catch (const os::EEncodingError&) {
        return std::nullopt;
    }
}

// The path for a message: characters CP949 lacks show as '?'.
std::string ShownPath(std::string_view utf8) {
    std::string shown;
    for (size_t i = 0; i < utf8.size();) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
        std::string_view character = utf8.substr(i, length);
        shown += Cp949Name(character).value_or("?");
        i += character.size();
    }
    return shown;
}

// Makes the folder and its parents; the system's error when it cannot.
void MakeFolder(const std::string& path) {
    std::error_code error;
    fs::create_directories(path, error);
    if (error) os::ThrowOsError(error.value(), "Cannot create directory", path);
    if (!fs::is_directory(path, error)) os::ThrowOsError(ENOTDIR, "Cannot create directory", path);
}

}  // namespace

TDirectoryEnvironment CurrentDirectoryEnvironment() {
    TDirectoryEnvironment environment;
    environment.OrriselHome = Variable("ORRISEL_HOME");
    environment.XdgDataHome = Variable("XDG_DATA_HOME");
    environment.Home = Variable("HOME");
    std::error_code error;
    fs::path exe = fs::read_symlink("/proc/self/exe", error);
    if (!error) environment.ExecutableDir = exe.parent_path().string();
    return environment;
}

std::string FindProgramDirectory(const TDirectoryEnvironment& environment) {
    const std::string folder = ChosenFolder(environment);
    // The ledger's paths are CP949: a folder it cannot name is refused before
    // anything is made there.
    const std::optional<std::string> name = Cp949Name(folder);
    if (!name)
        throw os::EOSError(os::OsErrorKind::InvalidName, 0,
                           UnfitNameText + ShownPath(folder) + "\n" + OtherFolderText);
    MakeFolder(folder);
    return WithSlash(*name);
}

TStartDirectories MakeStartDirectories(const std::string& programDir) {
    std::string program = WithSlash(programDir);
    return {program, program + "Data/", program + "Memo/"};
}

}  // namespace orrisel::app
