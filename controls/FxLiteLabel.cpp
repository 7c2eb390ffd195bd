/*
 * Switches the label's font colour to EnterColor while the pointer is over it and restores the
 * earlier colour on leave. A press of any button first calls OnMouseDown. When ExecuteLink is set,
 * Launch then starts LinkProg on LinkPath, or opens LinkPath with the desktop.
 */
#include "controls/FxLiteLabel.h"

#include <QDesktopServices>
#include <QProcess>
#include <QUrl>

#include "controls/UiUtils.h"
#include "platform/os/Cp949.h"
#include "platform/os/FileSystem.h"
#include "platform/ui/Application.h"
#include "platform/ui/Dialogs.h"

namespace orrisel::controls {

TFxLiteLabel::TFxLiteLabel(QWidget* parent) : ui::TLabel(parent) {}

std::string TFxLiteLabel::LinkPath() const {
    // The two strings are joined as they are, with no separator put between them.
    const std::string rooted = linkRoot_ + linkFile_;
    return os::FileExists(rooted) ? rooted : linkFile_;
}

// The colour saved here is the one MouseLeft puts back.
void TFxLiteLabel::MouseEntered() {
    ui::TFont font = Font();
    savedColor_ = font.Color();
    font.SetColor(enterColor_);
    SetFont(font);
}

void TFxLiteLabel::MouseLeft() {
    ui::TFont font = Font();
    font.SetColor(savedColor_);
    SetFont(font);
}

void TFxLiteLabel::Pressed(Qt::MouseButton button, QPoint at) {
    if (OnMouseDown) OnMouseDown(this, button, at);
    if (executeLink_) Launch(linkProg_, LinkPath());
}

namespace {

QString LocalName(const std::string& path) {
    return QString::fromStdString(os::SystemPath(os::ResolvePath(path)));
}

}  // namespace

void TFxLiteLabel::Launch(const std::string& program, const std::string& path) {
    bool started = false;
    std::string failed = program.empty() ? path : program;
    try {
        if (!program.empty()) {
            // The path is one argument even when it holds blanks.
            QStringList arguments;
            // Token 0 is the program and the other tokens become its arguments, converted from
            // CP949 to UTF-8, with the path added last.
            for (int i = 1; i < CountCommandTokens(program); ++i)
                arguments << QString::fromStdString(os::Cp949ToUtf8(GetCommandToken(program, i)));
            arguments << LocalName(path);
            started = QProcess::startDetached(LocalName(GetCommandToken(program, 0)), arguments);
        } else {
            started = QDesktopServices::openUrl(QUrl::fromLocalFile(LocalName(path)));
        }
    } catch (const std::exception&) {
        started = false;  // a name that is not CP949
    }
    // The message names the program when one was given, else the path.
    if (!started) ui::Application().MessageBox("Cannot open \"" + failed + "\".", "", ui::MB_OK | ui::MB_ICONSTOP);
}

}  // namespace orrisel::controls
