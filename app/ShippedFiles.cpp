/*
 * Builds, in CP949, the list of folders where shipped files are sought: the executable's folder,
 * then the normalized ../share/orrisel beside it. A lookup then returns the resolved path from the
 * first folder holding the named file.
 */
#include "app/ShippedFiles.h"

#include <filesystem>

#include "platform/os/Cp949.h"
#include "platform/os/FileSystem.h"

namespace orrisel::app {

std::vector<std::string> ShippedFolders(const std::string& executableDir) {
    if (executableDir.empty()) return {};
    std::string folder;
    try {
        folder = os::Utf8ToCp949(executableDir);
    } catch (const os::EEncodingError&) {
        return {};
    }
    // The slash is added once so that both folder + name and the share path join cleanly.
    if (folder.back() != '/') folder += '/';
    // CP949 trail bytes never equal '/', so the bytes can be treated as a path.
    const std::string share = std::filesystem::path(folder + "../share/orrisel/").lexically_normal().string();
    return {folder, share};
}

std::optional<std::string> FindShippedFile(const std::vector<std::string>& folders, const std::string& name) {
    for (const std::string& folder : folders)
        if (os::FileExists(folder + name)) return os::ResolvePath(folder + name);
    return std::nullopt;
}

}  // namespace orrisel::app
