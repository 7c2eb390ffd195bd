#include "app/StartDirectories.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "platform/os/Cp949.h"
#include "platform/os/OsError.h"

namespace orrisel::app {

namespace {

std::optional<std::string> Variable(const char* name) {
    const char* value = std::getenv(name);
    if (!value || !*value) return std::nullopt;
    return std::string(value);
}

std::string WithSlash(std::string path) {
    if (path.empty() || path.back() != '/') path += '/';
    return path;
}

// Makes the folder and its parents; the system's error when it cannot.
void MakeFolder(const std::string& path) {
    std::error_code error;
    std::filesystem::create_directories(path, error);
    if (error) os::ThrowOsError(error.value(), "Cannot create directory", path);
    if (!std::filesystem::is_directory(path, error)) os::ThrowOsError(ENOTDIR, "Cannot create directory", path);
}

std::string ChosenFolder(const TDirectoryEnvironment& environment) {
    if (environment.OrriselHome) return *environment.OrriselHome;
    const std::string& exe = environment.ExecutableDir;
    if (!exe.empty() && ::access(exe.c_str(), W_OK) == 0) return exe;
    if (environment.XdgDataHome) return WithSlash(*environment.XdgDataHome) + "Orrisel";
    if (!environment.Home) throw os::EOSError(os::OsErrorKind::PathNotFound, 0, "No folder for the ledger's files: HOME is not set");
    return WithSlash(*environment.Home) + ".local/share/Orrisel";
}

}  // namespace

TDirectoryEnvironment CurrentDirectoryEnvironment() {
    TDirectoryEnvironment environment;
    environment.OrriselHome = Variable("ORRISEL_HOME");
    environment.XdgDataHome = Variable("XDG_DATA_HOME");
    environment.Home = Variable("HOME");
    std::error_code error;
    std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
    if (!error) environment.ExecutableDir = exe.parent_path().string();
    return environment;
}

std::string FindProgramDirectory(const TDirectoryEnvironment& environment) {
    std::string folder = ChosenFolder(environment);
    // The ledger's paths are CP949: a folder whose name it cannot hold is refused.
    std::string cp949 = os::Utf8ToCp949(folder);
    MakeFolder(folder);
    return WithSlash(cp949);
}

TStartDirectories MakeStartDirectories(const std::string& programDir) {
    std::string program = WithSlash(programDir);
    return {program, program + "Data/", program + "Memo/"};
}

}  // namespace orrisel::app
