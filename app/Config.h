#pragma once
// The settings window: display fonts and colours, zero display, linked
// programs, the start-up password, and the backup of the ledger's files
// into a zip archive. The window edits a copy of the settings; "확인" hands
// the copy to its host, which applies it at once; "취소" drops it.
//
// The backup is sound where a partial one would mislead: the archive is
// written fresh under a temporary name in its own folder and renamed over
// the old one only when every file went in; otherwise the old archive stays
// as it was and the files that failed are named. The restore is
// app/Restore.h's.
#include <QLabel>
#include <array>
#include <functional>
#include <string>
#include <vector>

#include "app/FormDialog.h"
#include "app/Settings.h"

class QCheckBox;
class QLineEdit;
class QPushButton;
class QTabWidget;

namespace orrisel::controls {
class TColorComboBox;
class TFilenameEdit;
class TFontComboBox;
class TUiSpeedButton;
}  // namespace orrisel::controls

namespace orrisel::app {

// What the settings window needs from the main window.
class TConfigHost {
public:
    virtual ~TConfigHost() = default;
    virtual TSettings& Settings() = 0;
    virtual const std::string& ProgramDir() const = 0;
    // The settings values to the open main window.
    virtual void ApplySettings() = 0;
    // The settings values to Config.Ini now.
    virtual void SaveSettings() = 0;
    // Config.Ini into the settings values, applied to the main window now.
    virtual void LoadSettings() = 0;
    virtual void CloseAllTables() = 0;
    virtual void OpenDataFiles() = 0;
};

// The caption of the settings window's information boxes, "알림".
inline constexpr const char* NoticeCaption = "\xBE\xCB\xB8\xB2";
// "백업 화일명이 없습니다."
inline constexpr const char* NoArchiveName =
    "\xB9\xE9\xBE\xF7 \xC8\xAD\xC0\xCF\xB8\xED\xC0\xCC \xBE\xF8\xBD\xC0\xB4\xCF\xB4\xD9.";

// The lines joined by `separator`.
std::string JoinedText(const std::vector<std::string>& lines, const std::string& separator);

// Runs `work` with every dataset of the data module closed and opens the
// data again whatever happened. Returns what kept the data from opening
// again, or empty.
std::string WithTablesClosed(TConfigHost& host, const std::function<void()>& work);

// The four backup check boxes: the ledger's data and memos, the sibling
// programs Tessly and Quenby, the settings file.
using TBackupTargets = std::array<bool, 4>;

// The archive's file list for the checked targets, in their order: full
// patterns under `programDir` (ending in '/'); wildcard patterns also
// search subfolders, matching ignores case.
std::vector<std::string> BackupPatterns(const TBackupTargets& targets, const std::string& programDir);

struct TBackupResult {
    bool written = false;              // the archive now holds this backup
    int files = 0;                     // files stored
    std::vector<std::string> failed;   // "name: reason" of files that could not be stored
    std::string error;                 // why the archive could not be written at all
};

// Writes a fresh archive of the targets' files at `archive`, stored under
// their paths relative to `programDir`. Fails and keeps the old archive
// when any file cannot be stored or the archive cannot be written.
TBackupResult BackupFiles(const std::string& archive, const std::string& programDir, const TBackupTargets& targets);

// The whole backup command: settings written, tables closed, the archive
// written, the tables opened again whatever happened, the user told the
// outcome. `busy` is called with true before and false after the writing.
TBackupResult RunBackup(TConfigHost& host, const std::string& archive, const TBackupTargets& targets,
                        const std::function<void(bool)>& busy = {});

class TConfigForm : public TFormDialog {
public:
    TConfigForm(TConfigHost& host, QWidget* parent = nullptr);

    // Caption, first page, every setting into its control.
    void FormCreate();
    // Every setting into its control.
    void ShowSettings();
    // "확인": every control into the settings, applied to the main window.
    void BitBtn1Click();
    void AddZipClick();
    // The restore; a restored Config.Ini shows in the controls at once.
    void ExtractZipClick();
    void BtnExplorerClick();
    TBackupTargets Targets() const;

    QTabWidget* PageControl1 = nullptr;
    QWidget* TabSheet4 = nullptr;  // 옵션
    QWidget* TabSheet1 = nullptr;  // 통계영역글꼴/색
    QWidget* TabSheet2 = nullptr;  // 연결프로그램
    QCheckBox* CheckPassword = nullptr;
    QLineEdit* EditPassword = nullptr;
    std::array<QCheckBox*, 4> BCheckBoxes{};  // BCheckBox1..4
    controls::TFilenameEdit* BackupFileNameEdit = nullptr;
    controls::TUiSpeedButton* AddZip = nullptr;
    controls::TUiSpeedButton* ExtractZip = nullptr;
    controls::TUiSpeedButton* BtnExplorer = nullptr;
    controls::TFontComboBox* FontComboBox1 = nullptr;
    controls::TColorComboBox* ColorComboBox1 = nullptr;  // 기본글꼴색
    controls::TColorComboBox* ColorComboBox2 = nullptr;  // 수입금액
    controls::TColorComboBox* ColorComboBox3 = nullptr;  // 지출금액
    controls::TColorComboBox* ItemColorComboBox = nullptr;
    controls::TColorComboBox* AccountColorComboBox = nullptr;
    controls::TColorComboBox* BigoColorComboBox = nullptr;
    controls::TColorComboBox* DefColorComboBox = nullptr;
    QCheckBox* ZeroViewCheck = nullptr;
    controls::TFilenameEdit* GyoJukFilenameEdit = nullptr;
    std::array<controls::TFilenameEdit*, 4> FilenameEdits{};  // FilenameEdit1..4
    QPushButton* BitBtn1 = nullptr;  // 확인(&O)
    QPushButton* BitBtn2 = nullptr;  // 취소(&C)

private:
    QWidget* BuildOptionsPage();
    QWidget* BuildColorsPage();
    QWidget* BuildProgramsPage();
    // Runs a backup or restore with the window's panel showing `caption`
    // and its controls disabled meanwhile.
    void WhileBusy(const std::string& caption, const std::function<void(const std::function<void(bool)>&)>& run);

    TConfigHost& host_;
    std::string shownFont_;  // what FontComboBox1 showed for the stored font
};

// Shows the settings window modally, centred over the main window.
int ShowConfigForm(TConfigHost& host);

}  // namespace orrisel::app
