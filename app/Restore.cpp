#include "app/Restore.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <filesystem>
#include <map>
#include <optional>
#include <system_error>
#include <utility>

#include "app/AddFunc.h"
#include "app/ZipMessages.h"
#include "engine/base/DbEngineError.h"
#include "engine/dataset/DbTable.h"
#include "platform/os/Cp949Map.h"
#include "platform/os/FileSystem.h"
#include "platform/os/OsError.h"
#include "platform/ui/Dialogs.h"
#include "zip/SafePath.h"
#include "zip/Unzipper.h"

namespace orrisel::app {

namespace {

// The files of one table; the journal is never backed up, but an old one
// must not outlive its table.
const std::array<const char*, 4> TableExtensions{"dat", "idx", "blb", "jnl"};

std::string Lower(const std::string& text) { return os::AsciiLowerCase(text); }

std::string ExtensionOf(const std::string& name) {
    const std::size_t dot = name.rfind('.');
    return dot == std::string::npos ? std::string() : Lower(name.substr(dot + 1));
}

std::string StemOf(const std::string& name) { return name.substr(0, name.rfind('.')); }

bool IsTableFile(const std::string& name) {
    const std::string extension = ExtensionOf(name);
    return std::any_of(TableExtensions.begin(), TableExtensions.end(),
                       [&](const char* e) { return extension == e; });
}

void MakeFolders(const std::string& path) {
    std::error_code failed;
    std::filesystem::create_directories(os::SystemPath(path), failed);
    if (failed) os::ThrowOsError(failed.value(), "Cannot create directory", path);
}

// A folder of its own beside the data (so the final renames stay on one
// file system), removed with its content when the restore ends.
class TStagingFolder {
public:
    explicit TStagingFolder(const std::string& programDir) {
        for (int n = 1;; ++n) {
            path_ = programDir + ".restore-" + std::to_string(n) + "/";
            if (::mkdir(os::SystemPath(path_).c_str(), 0700) == 0) break;
            if (errno != EEXIST) os::ThrowOsError(errno, "Cannot create directory", path_);
        }
    }
    ~TStagingFolder() {
        std::error_code ignored;
        if (!keep_) std::filesystem::remove_all(os::SystemPath(path_), ignored);
    }
    TStagingFolder(const TStagingFolder&) = delete;
    TStagingFolder& operator=(const TStagingFolder&) = delete;

    const std::string& Path() const { return path_; }
    std::string Files() const { return path_ + "files/"; }
    std::string Previous() const { return path_ + "previous/"; }
    void Keep() { keep_ = true; }

private:
    std::string path_;
    bool keep_ = false;
};

// One table of a folder, or the settings file: restored whole or not at all.
struct TRestoreUnit {
    std::string folder;                 // relative to the program directory, "" or ending in '/'
    bool table = true;
    std::vector<std::string> staged;    // names in the staging folder's `folder`
    std::vector<std::string> existing;  // names in the program directory's `folder`
};

// The name the restored file takes: the existing file's spelling of it when
// there is one (names ignore letter case for the ledger), else its own.
std::string FinalName(const TRestoreUnit& unit, const std::string& staged) {
    for (const std::string& name : unit.existing)
        if (unit.table ? ExtensionOf(name) == ExtensionOf(staged) : Lower(name) == Lower(staged)) return name;
    return staged;
}

// Renames that can be undone, last first.
class TMoves {
public:
    void Move(const std::string& from, const std::string& to) {
        os::RenameFile(from, to);
        done_.emplace_back(from, to);
    }
    // The files that could not be put back, as their original names.
    std::vector<std::string> Undo() noexcept {
        std::vector<std::string> failed;
        for (auto move = done_.rbegin(); move != done_.rend(); ++move) {
            try {
                os::RenameFile(move->second, move->first);
            } catch (const std::exception&) {
                failed.push_back(move->first);
            }
        }
        done_.clear();
        return failed;
    }

private:
    std::vector<std::pair<std::string, std::string>> done_;
};

// Files below root + folder, relative to root.
void ListFiles(const std::string& root, const std::string& folder, std::vector<std::string>& files) {
    for (const os::FoundFile& found : os::FindFiles(root + folder, "*")) {
        if (found.isDirectory) ListFiles(root, folder + found.name + "/", files);
        else files.push_back(folder + found.name);
    }
}

// A stored name as the user reads it, with '/' between folders.
std::string Shown(std::string stored) {
    std::replace(stored.begin(), stored.end(), '\\', '/');
    return stored;
}

// Extracts the entries of the checked targets into `into`; an unsafe name
// anywhere in the archive stops it before anything is written.
void Stage(const std::string& archive, const std::string& into, const std::string& programDir,
           const TBackupTargets& targets, TRestoreResult& result) {
    zip::TUnzipper unzip;
    unzip.RecreateDirs = true;
    unzip.SetZipName(archive);
    unzip.SetDestDir(into);
    unzip.SetRootDir(programDir);
    unzip.FilesList = BackupPatterns(targets, "");
    unzip.ReadZip();
    for (int i = 0; i < unzip.Count(); ++i) {
        const zip::TZipHeaderInfo& entry = unzip.Entry(i);
        std::string why = entry.nameHeldExactly ? zip::UnsafeNameReason(entry.FullName()).value_or("") : "not CP949";
        if (!why.empty())
            result.problems.push_back(Shown(entry.FullName()) + ": \xBE\xB5 \xBC\xF6 \xBE\xF8\xB4\xC2 \xC0\xCC\xB8\xA7 (" +
                                      why + ")");  // 쓸 수 없는 이름
    }
    if (!result.problems.empty()) return;
    unzip.UnZip();
    for (const zip::TUnzipFailure& failure : unzip.LastReport().failures)
        result.problems.push_back(Shown(failure.name) + ": \xBC\xD5\xBB\xF3\xB5\xC8 \xC7\xD7\xB8\xF1 (" + failure.message +
                                  ")");  // 손상된 항목
    for (int i = 0; i < unzip.Count(); ++i) {
        const zip::TZipHeaderInfo& entry = unzip.Entry(i);
        if (!entry.selected && !entry.FileName().empty()) result.ignored.push_back(Shown(entry.FullName()));
    }
}

// The staged files grouped by table (folder and name without extension).
std::vector<TRestoreUnit> GroupUnits(const std::string& staging) {
    std::vector<std::string> files;
    ListFiles(staging, "", files);
    std::map<std::string, TRestoreUnit> units;
    for (const std::string& path : files) {
        const std::size_t slash = path.rfind('/');
        const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
        const std::string name = path.substr(folder.size());
        const bool table = IsTableFile(name);
        TRestoreUnit& unit = units[Lower(folder + (table ? StemOf(name) : name))];
        unit.folder = folder;
        unit.table = table;
        unit.staged.push_back(name);
    }
    std::vector<TRestoreUnit> grouped;
    for (auto& [key, unit] : units) grouped.push_back(std::move(unit));
    return grouped;
}

// The unit as the user knows it: the table's data file when it has one.
std::string UnitName(const TRestoreUnit& unit) {
    for (const std::string& name : unit.staged)
        if (ExtensionOf(name) == "dat") return unit.folder + name;
    return unit.folder + unit.staged.front();
}

// Why the staged table cannot be restored as it is; empty when it can.
std::string TableProblem(const std::string& staging, const TRestoreUnit& unit) {
    std::map<std::string, int> count;
    std::string data;
    for (const std::string& name : unit.staged) {
        if (++count[ExtensionOf(name)] > 1) return "\xB0\xB0\xC0\xBA \xC0\xCC\xB8\xA7\xC0\xC7 \xC8\xAD\xC0\xCF\xC0\xCC \xBF\xA9\xB7\xB5 \xC0\xD6\xBD\xC0\xB4\xCF\xB4\xD9";  // 같은 이름의 화일이 여럿 있습니다
        if (ExtensionOf(name) == "dat") data = name;
    }
    if (data.empty()) return "\xB5\xA5\xC0\xCC\xC5\xB8 \xC8\xAD\xC0\xCF(.Dat)\xC0\xCC \xBE\xF8\xBD\xC0\xB4\xCF\xB4\xD9";  // 데이타 화일(.Dat)이 없습니다
    // Read-only and alone, so the check repairs and creates nothing.
    engine::TDbTable table;
    table.SetDatabaseName(staging + unit.folder);
    table.SetTableName(data);
    table.SetReadOnly(true);
    table.SetExclusive(true);
    try {
        table.Open();
        for (table.First(); !table.Eof(); table.Next()) {
        }
        table.Close();
    } catch (const std::exception& e) {
        return std::string("\xC5\xD7\xC0\xCC\xBA\xED\xC0\xBB \xBF\xAD \xBC\xF6 \xBE\xF8\xBD\xC0\xB4\xCF\xB4\xD9 (") + e.what() + ")";  // 테이블을 열 수 없습니다
    }
    return {};
}

// Whether another program has the table open, by the engine's own sharing:
// it cannot be opened alone. A table that does not open for another reason
// is about to be replaced and holds nothing up.
bool HeldElsewhere(const std::string& folder, const std::string& dataFile) {
    engine::TDbTable table;
    table.SetDatabaseName(folder);
    table.SetTableName(dataFile);
    table.SetExclusive(true);
    try {
        table.Open();
        table.Close();
    } catch (const engine::EDbEngineError& e) {
        return e.ErrorCode() == engine::status::AccessDenied;
    } catch (const std::exception&) {
    }
    return false;
}

void FindExisting(const std::string& programDir, TRestoreUnit& unit) {
    const std::string key = Lower(unit.table ? StemOf(unit.staged.front()) : unit.staged.front());
    for (const os::FoundFile& found : os::FindFiles(programDir + unit.folder, "*")) {
        if (found.isDirectory) continue;
        if (unit.table ? IsTableFile(found.name) && Lower(StemOf(found.name)) == key : Lower(found.name) == key)
            unit.existing.push_back(found.name);
    }
}

// Every unit's old files aside, the staged ones in their place; on any
// failure everything moved is put back.
void Replace(const std::string& programDir, TStagingFolder& staging, const std::vector<TRestoreUnit>& units,
             TRestoreResult& result) {
    TMoves moves;
    try {
        for (const TRestoreUnit& unit : units) {
            MakeFolders(programDir + unit.folder);
            MakeFolders(staging.Previous() + unit.folder);
            for (const std::string& name : unit.existing)
                moves.Move(programDir + unit.folder + name, staging.Previous() + unit.folder + name);
            for (const std::string& name : unit.staged)
                moves.Move(staging.Files() + unit.folder + name, programDir + unit.folder + FinalName(unit, name));
        }
    } catch (const std::exception& e) {
        result.error = e.what();
        result.notPutBack = moves.Undo();
        if (!result.notPutBack.empty()) {
            staging.Keep();
            result.keptIn = staging.Previous();
        }
        return;
    }
    for (const TRestoreUnit& unit : units)
        for (const std::string& name : unit.staged) {
            result.files.push_back(unit.folder + FinalName(unit, name));
            if (!unit.table) result.settingsRestored = true;
        }
    std::sort(result.files.begin(), result.files.end());
    result.restored = true;
}

// What the user is told: what was restored and what not, or why nothing was.
std::string RestoreMessage(const TRestoreResult& result) {
    std::string text;
    if (result.restored) {
        // 복원이 성공적으로 수행되었습니다.  복원한 화일:
        text = "\xBA\xB9\xBF\xF8\xC0\xCC \xBC\xBA\xB0\xF8\xC0\xFB\xC0\xB8\xB7\xCE \xBC\xF6\xC7\xE0\xB5\xC7\xBE\xFA\xBD\xC0\xB4\xCF\xB4\xD9.";
        if (!result.files.empty()) text += "\n\n\xBA\xB9\xBF\xF8\xC7\xD1 \xC8\xAD\xC0\xCF:\n" + JoinedText(result.files, "\n");
        if (!result.ignored.empty())
            // 복원 대상이 아닌 화일:
            text += "\n\n\xBA\xB9\xBF\xF8 \xB4\xEB\xBB\xF3\xC0\xCC \xBE\xC6\xB4\xD1 \xC8\xAD\xC0\xCF:\n" +
                    JoinedText(result.ignored, "\n");
    } else if (result.cancelled) {
        // 복원을 취소했습니다. 데이타는 그대로 있습니다.
        text = "\xBA\xB9\xBF\xF8\xC0\xBB \xC3\xEB\xBC\xD2\xC7\xDF\xBD\xC0\xB4\xCF\xB4\xD9. \xB5\xA5\xC0\xCC\xC5\xB8\xB4\xC2 \xB1\xD7\xB4\xEB\xB7\xCE \xC0\xD6\xBD\xC0\xB4\xCF\xB4\xD9.";
    } else if (!result.notPutBack.empty()) {
        // 복원하지 못했습니다. 이전 화일을 되돌리지 못했습니다. 이전 화일은 이 폴더에 있습니다:
        text = "\xBA\xB9\xBF\xF8\xC7\xCF\xC1\xF6 \xB8\xF8\xC7\xDF\xBD\xC0\xB4\xCF\xB4\xD9. " + result.error +
               "\n\xC0\xCC\xC0\xFC \xC8\xAD\xC0\xCF\xC0\xBB \xB5\xC7\xB5\xB9\xB8\xAE\xC1\xF6 \xB8\xF8\xC7\xDF\xBD\xC0\xB4\xCF\xB4\xD9. "
               "\xC0\xCC\xC0\xFC \xC8\xAD\xC0\xCF\xC0\xBA \xC0\xCC \xC6\xFA\xB4\xF5\xBF\xA1 \xC0\xD6\xBD\xC0\xB4\xCF\xB4\xD9: " +
               result.keptIn + "\n" + JoinedText(result.notPutBack, "\n");
    } else {
        // 복원하지 못했습니다. 데이타는 그대로 있습니다.
        text = "\xBA\xB9\xBF\xF8\xC7\xCF\xC1\xF6 \xB8\xF8\xC7\xDF\xBD\xC0\xB4\xCF\xB4\xD9. \xB5\xA5\xC0\xCC\xC5\xB8\xB4\xC2 \xB1\xD7\xB4\xEB\xB7\xCE \xC0\xD6\xBD\xC0\xB4\xCF\xB4\xD9.";
        if (!result.error.empty()) text += "\n" + result.error;
        if (!result.held.empty())
            // 다른 프로그램이 사용 중인 테이블이 있습니다. 그 프로그램을 종료한 뒤 다시 복원해 주세요:
            text += "\n\xB4\xD9\xB8\xA5 \xC7\xC1\xB7\xCE\xB1\xD7\xB7\xA5\xC0\xCC \xBB\xE7\xBF\xEB \xC1\xDF\xC0\xCE \xC5\xD7\xC0\xCC\xBA\xED\xC0\xCC "
                    "\xC0\xD6\xBD\xC0\xB4\xCF\xB4\xD9. \xB1\xD7 \xC7\xC1\xB7\xCE\xB1\xD7\xB7\xA5\xC0\xBB \xC1\xBE\xB7\xE1\xC7\xD1 \xB5\xDA \xB4\xD9\xBD\xC3 "
                    "\xBA\xB9\xBF\xF8\xC7\xD8 \xC1\xD6\xBC\xBC\xBF\xE4:\n" + JoinedText(result.held, "\n");
        if (!result.problems.empty()) text += "\n\n" + JoinedText(result.problems, "\n");
    }
    return text;
}

}  // namespace

TRestoreResult RestoreFiles(const std::string& archive, const std::string& programDir, const TBackupTargets& targets,
                            const TConfirmReplace& confirm) {
    TRestoreResult result;
    try {
        TStagingFolder staging(programDir);
        MakeFolders(staging.Files());
        try {
            Stage(archive, staging.Files(), programDir, targets, result);
        } catch (const std::exception& e) {
            // 백업 화일을 읽을 수 없습니다
            result.error = std::string("\xB9\xE9\xBE\xF7 \xC8\xAD\xC0\xCF\xC0\xBB \xC0\xD0\xC0\xBB \xBC\xF6 \xBE\xF8\xBD\xC0\xB4\xCF\xB4\xD9: ") + e.what();
            return result;
        }
        if (!result.problems.empty()) return result;
        std::vector<TRestoreUnit> units = GroupUnits(staging.Files());
        std::vector<std::string> existing;
        for (TRestoreUnit& unit : units) {
            if (unit.table)
                if (std::string problem = TableProblem(staging.Files(), unit); !problem.empty())
                    result.problems.push_back(UnitName(unit) + ": " + problem);
            FindExisting(programDir, unit);
            for (const std::string& name : unit.existing) {
                existing.push_back(unit.folder + name);
                if (unit.table && ExtensionOf(name) == "dat" && HeldElsewhere(programDir + unit.folder, name))
                    result.held.push_back(unit.folder + name);
            }
        }
        if (!result.problems.empty() || !result.held.empty()) return result;
        if (!existing.empty() && confirm && !confirm(existing)) {
            result.cancelled = true;
            return result;
        }
        Replace(programDir, staging, units, result);
    } catch (const std::exception& e) {
        result.error = e.what();
    }
    return result;
}

TRestoreResult RunRestore(TConfigHost& host, const std::string& archive, const TBackupTargets& targets,
                          const std::function<void(bool)>& busy) {
    if (archive.empty()) {
        TRestoreResult refused;
        refused.error = NoArchiveName;
        ShowInfo(refused.error, NoticeCaption);
        return refused;
    }
    TRestoreResult result;
    const std::string reopenError = WithTablesClosed(host, [&] {
        // 복원하기 전에 Tessly과 Quenby 프로그램이 실행중이면 종료해 주세요.
        ShowInfo("\xBA\xB9\xBF\xF8\xC7\xCF\xB1\xE2 \xC0\xFC\xBF\xA1 Tessly\xB0\xFA Quenby \xC7\xC1\xB7\xCE\xB1\xD7\xB7\xA5\xC0\xCC "
                 "\xBD\xC7\xC7\xE0\xC1\xDF\xC0\xCC\xB8\xE9 \xC1\xBE\xB7\xE1\xC7\xD8 \xC1\xD6\xBC\xBC\xBF\xE4.",
                 NoticeCaption);
        TLedgerZipMessages messages;
        if (busy) busy(true);
        result = RestoreFiles(archive, host.ProgramDir(), targets, [](const std::vector<std::string>& existing) {
            return AskYesNo("Replace existing file " + JoinedText(existing, ", ") + "?", "File Exists Alert") == ui::IDYES;
        });
        if (busy) busy(false);
        // The restored settings count from now on, and are what closing writes.
        if (result.settingsRestored) host.LoadSettings();
    });
    std::string text = RestoreMessage(result);
    if (!reopenError.empty()) text += "\n\n" + reopenError;
    ShowInfo(text, NoticeCaption);
    return result;
}

}  // namespace orrisel::app
