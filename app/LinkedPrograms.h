#pragma once
// Starting the programs the main window links to: the four linked programs,
// the membership program and the sibling programs Tessly and Quenby. An
// executable runs directly; any other file opens with the desktop's program
// for it (through the application's launch service). A file that is not
// there is told to the user and nothing starts; nothing here throws for it.
#include <optional>
#include <string>

#include "platform/ui/Dialogs.h"

namespace orrisel::app {

// An empty path does nothing; a missing file is told. True when the
// desktop took the request.
bool RunLinkedProgram(const std::string& path);

// The sibling program `name` ("Tessly", "Quenby"): program directory +
// name + ".exe", found in any letter case.
std::string SiblingProgramPath(const std::string& programDir, const std::string& name);
// Runs it, or tells the user that it is not installed and where it was looked for.
bool RunSiblingProgram(const std::string& programDir, const std::string& name);

// The open dialog programs are chosen with: "프로그램 설정", every file
// offered, opening in `folder`. The chosen file, or nothing on Cancel.
std::optional<std::string> ChooseProgram(ui::TFileDialogOptions& dialog, const std::string& folder);

// The folder a program's choice starts in: its own folder when it is set
// and there, else `fallback`.
std::string ProgramFolder(const std::string& path, const std::string& fallback);

// The text the user is shown for a sibling program that is not installed.
std::string SiblingMissingMessage(const std::string& name, const std::string& path);

}  // namespace orrisel::app
