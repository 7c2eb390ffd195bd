#pragma once
// The ledger's settings as Config.Ini in the program directory holds them:
// window bounds, display font and colours, linked programs, backup file,
// church name and start-up password.
#include <array>
#include <string>

#include "platform/ui/Color.h"

namespace orrisel::app {

struct TWindowBounds {
    int Top = 0;
    int Left = 0;
    int Width = 0;
    int Height = 0;
    friend bool operator==(const TWindowBounds&, const TWindowBounds&) = default;
};

struct TSettings {
    TWindowBounds Bounds;                   // [폼] 위, 좌측, 너비, 높이
    bool ShowPrevDetails = false;           // [환경] 이전데이타참조: the recent-detail panel
    int PrevDetailsHeight = 210;            // [환경] 이전참조영역크기, in pixels
    std::string FontName = "\xB1\xBC\xB8\xB2\xC3\xBC";  // [환경] 기본글꼴, 굴림체
    ui::TColor FontColor = ui::clBlack;     // [환경] 기본글꼴색
    ui::TColor BackColor = ui::clWhite;     // [환경] 기본배경색
    // The grids paint the income colour behind outcome amounts and the
    // outcome colour behind income amounts, as the stored names were kept.
    ui::TColor IncomeColor = ui::clYellow;  // [환경] 수입항목배경색
    ui::TColor OutcomeColor = ui::clLime;   // [환경] 지출항목배경색
    ui::TColor ItemColor = ui::clWhite;     // [환경] 항목항목배경색
    ui::TColor CountColor = ui::clWhite;    // [환경] 건수항목배경색
    ui::TColor RemarkColor = ui::clWhite;   // [환경] 비고항목배경색
    bool ShowZero = false;                  // [환경] 영항목표시: false draws zeros in the background colour
    std::string BackupFileName;             // [환경] 백업화일명, default program directory + "Backup.Zip"
    std::string MembershipProgram;          // [응용프로그램] 교적관리
    std::array<std::string, 4> LinkedPrograms;  // [응용프로그램] 연결프로그램1..4
    std::string ChurchName;                 // [등록정보] 사용교회, only ever read
    std::string Password;                   // [등록정보] 암호, as typed
    bool PasswordOn = false;                // [등록정보] 암호사용

    friend bool operator==(const TSettings&, const TSettings&) = default;
};

// Program directory (ending in "/") + "Config.Ini".
std::string ConfigFileName(const std::string& programDir);

// The defaults: the given window bounds, the backup file in the program directory.
TSettings DefaultSettings(const TWindowBounds& current, const std::string& programDir);

// Missing keys, and values that are not numbers or not possible sizes, read
// as their defaults; a missing file reads as all defaults.
TSettings LoadSettings(const std::string& fileName, const TWindowBounds& current, const std::string& programDir);

// Writes every value but the church name, keeping the file's other lines.
void SaveSettings(const std::string& fileName, const TSettings& settings);

}  // namespace orrisel::app
