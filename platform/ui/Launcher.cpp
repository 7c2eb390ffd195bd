/*
 * Implements the desktop launch service and builds its Korean messages. Each call turns the CP949
 * name into a system path with LocalPath and checks that the target exists. A miss goes to Refuse,
 * which shows a warning box and returns false; only a name that passes is handed to
 * QDesktopServices or QProcess.
 */
#include "platform/ui/Launcher.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>
#include <QUrl>
#include <optional>

#include "platform/os/Cp949.h"
#include "platform/os/FileSystem.h"
#include "platform/ui/Application.h"

namespace orrisel::ui {
namespace {

const char* const kCaption = "\xBE\xCB\xB8\xB2";  // 알림

// Returning false lets each caller end with return Refuse(...).
bool Refuse(const std::string& message) {
    Application().MessageBox(message, kCaption, MB_OK | MB_ICONWARNING);
    return false;
}

// The path in the system's encoding; nothing when the bytes are not CP949.
std::optional<QString> LocalPath(const std::string& path) {
    // Any std::exception from resolving or converting the path makes the name count as not found.
    // The result is read as UTF-8 by QString::fromStdString.
    try {
        return QString::fromStdString(os::SystemPath(os::ResolvePath(path)));
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

bool OpenLocal(const std::string& name, const QString& path) {
    // A URL the desktop refuses gives the not-started message rather than the missing one.
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(path))) return Refuse(NotStartedMessage(name));
    return true;
}

}  // namespace

std::string MissingFileMessage(const std::string& fileName) {
    // 파일을 찾을 수 없습니다.
    return "\"" + fileName + "\" \xC6\xC4\xC0\xCF\xC0\xBB \xC3\xA3\xC0\xBB \xBC\xF6 \xBE\xF8\xBD\xC0\xB4\xCF\xB4\xD9.";
}

std::string MissingFolderMessage(const std::string& folder) {
    // 폴더를 찾을 수 없습니다.
    return "\"" + folder + "\" \xC6\xFA\xB4\xF5\xB8\xA6 \xC3\xA3\xC0\xBB \xBC\xF6 \xBE\xF8\xBD\xC0\xB4\xCF\xB4\xD9.";
}

std::string MissingProgramMessage(const std::string& program) {
    // 프로그램을 찾을 수 없습니다. 설정에서 프로그램의 위치를 확인해 주세요.
    return "\"" + program + "\" \xC7\xC1\xB7\xCE\xB1\xD7\xB7\xA5\xC0\xBB \xC3\xA3\xC0\xBB \xBC\xF6 \xBE\xF8\xBD\xC0\xB4\xCF\xB4\xD9. "
           "\xBC\xB3\xC1\xA4\xBF\xA1\xBC\xAD \xC7\xC1\xB7\xCE\xB1\xD7\xB7\xA5\xC0\xC7 \xC0\xA7\xC4\xA1\xB8\xA6 \xC8\xAE\xC0\xCE\xC7\xD8 \xC1\xD6\xBC\xBC\xBF\xE4.";
}

std::string NotStartedMessage(const std::string& name) {
    // 을(를) 실행할 수 없습니다.
    return "\"" + name + "\" \xC0\xBB(\xB8\xA6) \xBD\xC7\xC7\xE0\xC7\xD2 \xBC\xF6 \xBE\xF8\xBD\xC0\xB4\xCF\xB4\xD9.";
}

bool TQtLaunchService::OpenDocument(const std::string& fileName) {
    auto path = LocalPath(fileName);
    // An empty name, a name that cannot be converted and a path that is not a regular file all
    // give the missing-file message.
    if (fileName.empty() || !path || !QFileInfo(*path).isFile()) return Refuse(MissingFileMessage(fileName));
    return OpenLocal(fileName, *path);
}

bool TQtLaunchService::OpenFolder(const std::string& folder) {
    auto path = LocalPath(folder);
    if (folder.empty() || !path || !QFileInfo(*path).isDir()) return Refuse(MissingFolderMessage(folder));
    return OpenLocal(folder, *path);
}

bool TQtLaunchService::RunProgram(const std::string& program, const std::vector<std::string>& arguments) {
    auto path = LocalPath(program);
    QString executable;
    if (path && !path->isEmpty()) {
        QFileInfo info(*path);
        // A program containing '/' is taken as a path and must be an executable regular file; a
        // bare name is looked up on PATH. Either failure leaves executable empty.
        executable = path->contains(QLatin1Char('/')) ? (info.isFile() && info.isExecutable() ? *path : QString())
                                                      : QStandardPaths::findExecutable(*path);
    }
    if (executable.isEmpty()) return Refuse(MissingProgramMessage(program));
    QStringList qtArguments;
    // Arguments are converted with Cp949ToUtf16Lenient and are not checked the way the program
    // path is.
    for (const auto& argument : arguments) qtArguments << QString::fromStdU16String(os::Cp949ToUtf16Lenient(argument));
    // startDetached does not wait for the program; false here means it could not be started at
    // all.
    if (!QProcess::startDetached(executable, qtArguments)) return Refuse(NotStartedMessage(program));
    return true;
}

}  // namespace orrisel::ui
