#pragma once
// Path, date and file services under the zip drivers. Names are CP949 text
// with '\' (or '/') between directories.
#include "platform/os/Money.h"

#include <cstdint>
#include <string>

namespace orrisel::zip {

// part x 100 / total, halves to even, at most 100; 0 for a total below 1.
int Percentage(std::int64_t total, std::int64_t part) noexcept;
int Percentage64(std::int64_t part, std::int64_t total) noexcept;

void BackslashToSlash(std::string& text) noexcept;
void SlashToBackslash(std::string& text) noexcept;

// Fields beyond their range are pulled back in (hour 23, minute 59, seconds
// 58, year 2099, month 1..12, day at least 1); a valid value comes back bit
// for bit.
std::uint32_t ClampDosDateTime(std::uint32_t dosDateTime) noexcept;
// 0 when the (clamped) value names no real day, such as 31 February.
TDateTime DosDateTimeToDateTime(std::uint32_t dosDateTime) noexcept;
// Dates before 1980 become 1980-01-01 00:00; times go down to even seconds.
std::uint32_t DateTimeToDosDateTime(TDateTime value) noexcept;

// The file's last change in DOS precision, clamped; 0 when there is no file.
TDateTime GetFileDateTime(const std::string& name);
// Creates the directory and its missing parents; false when that failed.
bool ForceDirectoryTree(const std::string& path);
bool DoesFileExist(const std::string& name);
bool DoesDirectoryExist(const std::string& name);
// Copies the whole file; every failure is an exception (a partial copy is
// never passed off as done).
void CopyFileByStream(const std::string& source, const std::string& destination);
// Keeps only what an archive name can carry: every byte sequence that is
// not a CP949 character becomes '?'.
void OemRoundTrip(std::string& text);
// A new empty file "QVT<n>.TMP" in the directory; returns its name.
std::string MakeTempFileName(const std::string& directory);

}  // namespace orrisel::zip
