#pragma once
// The three directories the ledger keeps for the life of the process: the
// program directory (Config.Ini lives there), its Data/ and its Memo/.
// Paths are CP949 and end with "/".
#include <optional>
#include <string>

namespace orrisel::app {

struct TStartDirectories {
    std::string ProgramDir;
    std::string DataDir;  // ProgramDir + "Data/"
    std::string MemoDir;  // ProgramDir + "Memo/"
};

// What the choice of the program directory depends on (system encoding).
struct TDirectoryEnvironment {
    std::optional<std::string> OrriselHome;  // $ORRISEL_HOME
    std::string ExecutableDir;               // the running program's folder
    std::optional<std::string> XdgDataHome;  // $XDG_DATA_HOME
    std::optional<std::string> Home;         // $HOME
};

// The environment of this process; empty variables count as unset.
TDirectoryEnvironment CurrentDirectoryEnvironment();

// $ORRISEL_HOME when set; else the executable's folder when it already holds
// a Config.Ini or a Data/ (names in any letter case: a copied program folder);
// else $XDG_DATA_HOME/Orrisel, ~/.local/share/Orrisel when that is unset or
// not absolute. So a build folder never keeps a user's ledger.
// The chosen folder is made when missing. Returned as CP949 with "/".
// EOSError with a message for the user (CP949, Korean) when no folder can be
// chosen or its name holds characters CP949 lacks (InvalidName); EOSError
// when it cannot be made.
std::string FindProgramDirectory(const TDirectoryEnvironment& environment);

TStartDirectories MakeStartDirectories(const std::string& programDir);

}  // namespace orrisel::app
