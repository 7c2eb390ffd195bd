/*
 * Small services for the zip code: percentages rounded half to even, and packing, clamping and
 * converting of DOS date-time words. It also creates directory trees, copies files through
 * streams, filters names to CP949 characters and makes temporary file names. The DOS helpers share
 * Split and Pack, which map the 32-bit word to six fields and back.
 */
#include "zip/FileUtils.h"

#include "platform/os/Calendar.h"
#include "platform/os/Cp949.h"
#include "platform/os/FileSystem.h"
#include "platform/os/TempNames.h"
#include "zip/BufferStream.h"
#include "zip/ZipErrors.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace orrisel::zip {

namespace {

int RoundedPercent(std::int64_t part, std::int64_t total) noexcept {
    if (total < 1 || part <= 0) return 0;
    // The 128-bit product keeps part x 100 from overflowing for large 64-bit sizes.
    const __int128 scaled = static_cast<__int128>(part) * 100;
    __int128 q = scaled / total;
    const __int128 twiceRest = (scaled % total) * 2;
    // Exact halves go to the even quotient. For total 8, part 1 gives 12.5 → 12, and part 3 gives
    // 37.5 → 38.
    if (twiceRest > total || (twiceRest == total && (q & 1) != 0)) ++q;
    return static_cast<int>(std::min<__int128>(q, 100));
}

struct DosFields {
    unsigned hour, minute, twoSeconds, year, month, day;
};

DosFields Split(std::uint32_t v) noexcept {
    // The high half is the date (years since 1980 in 7 bits, month 4, day 5). The low half is the
    // time (hour 5, minute 6, seconds/2 in 5).
    return {(v >> 11) & 31, (v >> 5) & 63, v & 31, (v >> 25) & 127, (v >> 21) & 15, (v >> 16) & 31};
}

std::uint32_t Pack(const DosFields& f) noexcept {
    return f.year << 25 | f.month << 21 | f.day << 16 | f.hour << 11 | f.minute << 5 | f.twoSeconds;
}

}  // namespace

// The two entry points take their arguments in opposite orders and both reorder them for
// RoundedPercent.
int Percentage(std::int64_t total, std::int64_t part) noexcept { return RoundedPercent(part, total); }
int Percentage64(std::int64_t part, std::int64_t total) noexcept { return RoundedPercent(part, total); }

void BackslashToSlash(std::string& text) noexcept { std::replace(text.begin(), text.end(), '\\', '/'); }
void SlashToBackslash(std::string& text) noexcept { std::replace(text.begin(), text.end(), '/', '\\'); }

std::uint32_t ClampDosDateTime(std::uint32_t dosDateTime) noexcept {
    DosFields f = Split(dosDateTime);
    const DosFields before = f;
    f.hour = std::min(f.hour, 23u);
    f.minute = std::min(f.minute, 59u);
    f.twoSeconds = std::min(f.twoSeconds, 29u);
    // 2099 - 1980 = 119 is the largest year kept.
    f.year = std::min(f.year, 2099u - 1980u);
    f.month = std::clamp(f.month, 1u, 12u);
    // Five bits cannot exceed 31, so only the lower bound is needed. Days invalid for the month
    // are left for DosDateTimeToDateTime.
    f.day = std::max(f.day, 1u);
    const bool changed = f.hour != before.hour || f.minute != before.minute || f.twoSeconds != before.twoSeconds ||
                         f.year != before.year || f.month != before.month || f.day != before.day;
    return changed ? Pack(f) : dosDateTime;
}

TDateTime DosDateTimeToDateTime(std::uint32_t dosDateTime) noexcept {
    const DosFields f = Split(ClampDosDateTime(dosDateTime));
    TDateTime date = 0;
    TDateTime time = 0;
    // An impossible date such as 31 February makes the whole result 0.
    if (!os::TryEncodeDate(static_cast<int>(f.year + 1980), static_cast<int>(f.month), static_cast<int>(f.day), date))
        return 0;
    // After clamping, hour, minute and seconds are all within range.
    os::TryEncodeTime(static_cast<int>(f.hour), static_cast<int>(f.minute), static_cast<int>(f.twoSeconds * 2), 0,
                      time);
    return date + time;
}

std::uint32_t DateTimeToDosDateTime(TDateTime value) noexcept {
    const os::DateParts d = os::DecodeDate(value);
    // This packs 1980-01-01 00:00, the earliest DOS value.
    if (d.year < 1980) return Pack({0, 0, 0, 0, 1, 1});
    const os::TimeParts t = os::DecodeTime(value);
    return Pack({static_cast<unsigned>(t.hour), static_cast<unsigned>(t.minute), static_cast<unsigned>(t.second / 2),
                 static_cast<unsigned>(std::min(d.year, 2107) - 1980), static_cast<unsigned>(d.month),
                 static_cast<unsigned>(d.day)});
}

TDateTime GetFileDateTime(const std::string& name) {
    const auto modified = os::FileModified(name);
    // Passing through the DOS form gives the same two-second, clamped value an archive entry would
    // store.
    return modified ? DosDateTimeToDateTime(DateTimeToDosDateTime(*modified)) : 0;
}

bool ForceDirectoryTree(const std::string& path) {
    if (path.empty()) return false;
    std::error_code error;
    const std::string system = os::SystemPath(path);
    // The error_code overloads do not throw. Success is judged by is_directory afterwards, so a
    // directory that already exists counts as success.
    std::filesystem::create_directories(system, error);
    return std::filesystem::is_directory(system, error);
}

bool DoesFileExist(const std::string& name) { return os::FileExists(name); }
bool DoesDirectoryExist(const std::string& name) { return os::DirectoryExists(name); }

void CopyFileByStream(const std::string& source, const std::string& destination) {
    TLFNFileStream in(source, TFileMode::OpenRead);
    TLFNFileStream out(destination, TFileMode::Create);
    const std::int64_t size = in.Size();
    out.CopyFrom(in, static_cast<std::uint64_t>(size));
    // A failed final flush turns into an exception, so a partial copy is never reported as done.
    if (!out.FlushBuffer())
        throw EStreamError("Could not copy from " + source + " -> " + destination);
}

void OemRoundTrip(std::string& text) {
    std::string kept;
    for (std::size_t i = 0; i < text.size();) {
        // A lead byte starts a two-byte character.
        const std::size_t length = os::IsCp949LeadByte(static_cast<unsigned char>(text[i])) ? 2 : 1;
        const std::string character = text.substr(i, length);
        try {
            // The conversion serves only as a validity test, and its result is discarded.
            os::Cp949ToUtf8(character);
            kept += character;
        } catch (const os::EEncodingError&) {
            kept += '?';
        }
        i += length;
    }
    text = kept;
}

std::string MakeTempFileName(const std::string& directory) {
    return os::CreateUniqueFile(directory, "QVT", ".TMP", 0).path;
}

}  // namespace orrisel::zip
