#pragma once
// The component messages of the program's string table, by id, and the
// database error raised with one of them; the version every component
// reports.
#include <string>
#include <string_view>

namespace orrisel::engine {

// EngineVersion of sessions, databases, tables and queries alike.
inline constexpr const char* kEngineVersion = "1.18";

namespace msg {
inline constexpr int OpenDatabase = 65024;
inline constexpr int ActiveSession = 65025;
inline constexpr int ActiveAutoSession = 65026;
inline constexpr int OnlyActiveAutoSession = 65027;
inline constexpr int AutoSessionExists = 65028;
inline constexpr int HandleError = 65029;
inline constexpr int UnknownFieldType = 65030;
inline constexpr int UnsupportedFieldType = 65031;
inline constexpr int EmptySQLStatement = 65032;
inline constexpr int NoParameterValue = 65033;
inline constexpr int NoTableName = 65034;
inline constexpr int DuplicateDatabaseName = 65050;
inline constexpr int DuplicateSessionName = 65051;
inline constexpr int InvalidSessionName = 65052;
inline constexpr int DatabaseNameMissing = 65053;
inline constexpr int InvalidDatabaseName = 65054;
inline constexpr int SessionNameMissing = 65055;
}  // namespace msg

// The text of a component message; empty for an id the table does not hold.
std::string_view ComponentMessage(int id);

// The message with its "%s" filled with `name`.
std::string FormatComponentMessage(int id, std::string_view name = {});

// Raises the platform's database error with the message.
[[noreturn]] void ComponentError(int id, std::string_view name = {});

}  // namespace orrisel::engine
