/*
 * Decides how a linked file starts, and tells the user why when it cannot. RunLinkedProgram checks
 * that the file exists, resolves the path, and passes an executable to the launch service's
 * RunProgram and anything else to OpenDocument. The sibling functions build the path from the
 * program directory and then use the same runner. ChooseProgram and ProgramFolder prepare the open
 * dialog used to pick a button's program.
 */
#include "app/LinkedPrograms.h"

#include <QFileInfo>

#include "app/AddFunc.h"
#include "platform/os/FileSystem.h"
#include "platform/ui/Application.h"

namespace orrisel::app {

namespace {

const char* const Notice = "\xBE\xCB\xB8\xB2";  // 알림

// An executable file: run, not opened. False for paths the system cannot name.
bool IsProgram(const std::string& path) {
    // Any std::exception while resolving or converting the path reads as not a program, so the
    // file is opened instead of run.
    try {
        const QFileInfo file(QString::fromStdString(os::SystemPath(os::ResolvePath(path))));
        return file.isFile() && file.isExecutable();
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace

bool RunLinkedProgram(const std::string& path) {
    if (path.empty()) return false;
    // The existence check runs on the path as given; resolving comes only after it passes.
    if (!os::FileExists(path)) {
        ShowInfo(ui::MissingProgramMessage(path), Notice);
        return false;
    }
    ui::TLaunchService& launcher = ui::Application().Launcher();
    const std::string file = os::ResolvePath(path);
    return IsProgram(file) ? launcher.RunProgram(file) : launcher.OpenDocument(file);
}

std::string SiblingProgramPath(const std::string& programDir, const std::string& name) {
    return os::ResolvePath(programDir + name + ".exe");
}

std::string SiblingMissingMessage(const std::string& name, const std::string& path) {
    // 프로그램이 설치되어 있지 않습니다. / 찾은 곳:
    return name + " \xC7\xC1\xB7\xCE\xB1\xD7\xB7\xA5\xC0\xCC \xBC\xB3\xC4\xA1\xB5\xC7\xBE\xEE \xC0\xD6\xC1\xF6 "
                  "\xBE\xCA\xBD\xC0\xB4\xCF\xB4\xD9.\n\xC3\xA3\xC0\xBA \xB0\xF7: " + path;
}

bool RunSiblingProgram(const std::string& programDir, const std::string& name) {
    const std::string path = SiblingProgramPath(programDir, name);
    if (!os::FileExists(path)) {
        ShowInfo(SiblingMissingMessage(name, path), Notice);
        return false;
    }
    return RunLinkedProgram(path);
}

std::optional<std::string> ChooseProgram(ui::TFileDialogOptions& dialog, const std::string& folder) {
    dialog.Title = "\xC7\xC1\xB7\xCE\xB1\xD7\xB7\xA5 \xBC\xB3\xC1\xA4";             // 프로그램 설정
    dialog.Filter = "\xB8\xF0\xB5\xE7 \xC8\xAD\xC0\xCF(*.*)|*.*";                       // 모든 화일(*.*)|*.*
    dialog.FilterIndex = 1;
    dialog.InitialDir = folder;
    // A name left from choosing another button's program would only mislead.
    dialog.FileName.clear();
    std::optional<std::string> chosen = ui::Application().Dialogs().OpenFileName(dialog);
    // An empty choice counts as Cancel.
    if (chosen && chosen->empty()) chosen.reset();
    return chosen;
}

std::string ProgramFolder(const std::string& path, const std::string& fallback) {
    const std::string file = os::NormalizeSeparators(path);
    const std::size_t slash = file.find_last_of('/');
    if (slash == std::string::npos) return fallback;
    // The folder keeps its trailing slash, so D:/Tools/calc.exe gives D:/Tools/. A path with no
    // slash, or one whose folder no longer exists, gives `fallback`.
    const std::string folder = file.substr(0, slash + 1);
    return os::DirectoryExists(folder) ? folder : fallback;
}

}  // namespace orrisel::app
