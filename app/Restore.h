#pragma once
// Restoring the ledger's files from a backup archive so that nothing is
// lost: the entries of the checked targets are extracted into a staging
// folder beside the data and verified (each entry's CRC-32 by the zip
// library, each table opened by the engine); then, after one question,
// every table's files (.Dat, .Idx, .Blb and the engine's journal) are
// replaced as a whole, the old files kept aside until all are in place and
// put back when anything fails. An archive holding a name that would reach
// outside the program folder is refused whole. The staging folder is
// removed whatever happens, unless old files could not be put back: then
// they stay in it and the user is told where.
#include <functional>
#include <string>
#include <vector>

#include "app/Config.h"

namespace orrisel::app {

struct TRestoreResult {
    bool restored = false;           // the files below now hold the archive's copies
    bool cancelled = false;          // the user kept the existing files
    bool settingsRestored = false;   // Config.Ini is among the restored files
    std::vector<std::string> files;      // restored, relative to the program directory
    std::vector<std::string> ignored;    // archive entries outside the checked targets
    std::vector<std::string> held;       // tables another program holds; nothing was changed
    std::vector<std::string> problems;   // "name: reason" of the entries or tables that stopped it
    std::vector<std::string> notPutBack; // old files left in `keptIn` when putting back failed
    std::string keptIn;
    std::string error;                   // why the archive could not be read or the files replaced
};

// Asked once, before existing files are replaced, with their names relative
// to the program directory; false keeps everything as it is.
using TConfirmReplace = std::function<bool(const std::vector<std::string>& existing)>;

// The restore itself, with the data module's tables already closed.
// `programDir` ends in '/'.
TRestoreResult RestoreFiles(const std::string& archive, const std::string& programDir, const TBackupTargets& targets,
                            const TConfirmReplace& confirm);

// The whole restore command: tables closed, the user warned about the
// sibling programs, the files restored, a restored Config.Ini loaded and
// applied, the tables opened again whatever happened, the user told what
// was restored and what was not. `busy` is called with true before and
// false after the work.
TRestoreResult RunRestore(TConfigHost& host, const std::string& archive, const TBackupTargets& targets,
                          const std::function<void(bool)>& busy = {});

}  // namespace orrisel::app
